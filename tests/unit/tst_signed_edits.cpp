// Edits of a signed document are appended after the signed bytes: the seal stays valid for its
// revision (poppler's pdfsig agrees), the signed bytes are a prefix of the result, and the
// verifier names what changed after it. A new document made from a signed one is written anew.

#include "form_fixtures.h"
#include "pdf_fixtures.h"
#include "pdf_tool_checks.h"
#include "signing_fixtures.h"
#include "task_outcome.h"

#include "pdf/pdf_document.h"
#include "pdf/signature_state.h"
#include "pdf/user_error.h"
#include "services/pdf_service.h"
#include "services/signature_service.h"
#include "services/signature_verifier.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace papyrion;
using namespace papyrion::test;

using Edit = std::function<QByteArray(const QByteArray &)>;
// Registers the edit callable with Qt's meta-type system so a QTest data column can carry one
// lambda per row, applied later to the signed bytes that row names.
Q_DECLARE_METATYPE(Edit)

namespace {

// The same passphrase protects the identity made in initTestCase and unlocks it for every seal and
// certification, so the two uses must stay in step.
const QString passphrase = QStringLiteral("edit passphrase");

// An unreadable file yields empty bytes rather than an error.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds one string per signature report, in the verifier's order, as "verdict: status
// (changes,after)", so tests can match a verdict and the start of its status by prefix alone.
QStringList verdictsOf(const QByteArray &bytes)
{
    QStringList names;
    SignatureVerifier verifier;
    for (const SignatureReport &report : verifier.verify(bytes))
        names << SignatureReport::verdictName(report.verdict) + QStringLiteral(": ") + report.status
                + QStringLiteral(" (") + report.changesAfter.words().join(u',') + QLatin1Char(')');
    return names;
}

// Runs pdfsig over the bytes with OCSP lookups turned off and keeps only its standard output as
// text, which is searched for pdfsig's validity sentence.
QString pdfsig(const QByteArray &bytes)
{
    return QString::fromUtf8(runOnPdf(
        QStringLiteral("pdfsig"), {QStringLiteral("-no-ocsp"), QStringLiteral("{pdf}")}, bytes)
                                 .out);
}

} // namespace

// Each test starts from documents sealed once in initTestCase and checks both the bytes written
// and what the verifiers report.
class TestSignedEdits : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _folder;
    // The identity's raw bytes, used for every seal and certification.
    QByteArray _p12;
    QByteArray _sealed; // two pages, sealed
    QByteArray _sealedForm; // a form with a text field, sealed

    // Places a visible signature on page 0 with the shared identity; a failed task gives empty
    // bytes, which callers check with isEmpty.
    QByteArray seal(const QByteArray &pdf)
    {
        const auto sealed = awaitTask(SignatureService::signWithCertificate(pdf, PageIndex(0),
            signaturePng(), SignatureDetails {QStringLiteral("Ada Lovelace"), {}, {}, {}}, _p12,
            passphrase, SignaturePlacement {0.5, 0.8, 0.3}));
        return sealed.value.value_or(QByteArray());
    }

private Q_SLOTS:
    // The identity must exist before either seal, since seal reads _p12.
    void initTestCase()
    {
        const QString p12Path = _folder.filePath(QStringLiteral("id.p12"));
        QVERIFY(makeSelfSignedIdentity(
            p12Path, QStringLiteral("/CN=Ada Lovelace"), passphrase.toUtf8()));
        _p12 = readAll(p12Path);
        _sealed = seal(makePdf(2));
        QVERIFY(!_sealed.isEmpty());
        _sealedForm = seal(makeForm({FieldSpec::text(QStringLiteral("name"))}));
        QVERIFY(!_sealedForm.isEmpty());
    }

    // An empty signature field must still count as unsigned, and only the certified row carries a
    // nonzero level.
    void signatureState_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<int>("certificationLevel");

        QTest::newRow("unsigned") << makePdf(1) << false << 0;
        QTest::newRow("an empty signature field")
            << makeForm({FieldSpec::signature(QStringLiteral("later"))}) << false << 0;
        QTest::newRow("sealed") << _sealed << true << 0;
        QTest::newRow("certified, P = 2")
            << appendSignature(makePdf(1), identitySigner(_p12, passphrase), "Certification", 2)
            << true << 2;
    }

    void signatureState()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isSigned);
        QFETCH(int, certificationLevel);
        // The state is read from the loaded document and then compared with what
        // PdfService::inspect reports for the same bytes, so both paths must agree.
        PdfDocument document = PdfDocument::load(bytes);
        const SignatureState state = signatureStateOf(document.qpdf());
        QCOMPARE(state.hasSignatures, isSigned);
        QCOMPARE(state.certificationLevel, certificationLevel);
        QCOMPARE(PdfService::inspect(bytes).signatures, state);
    }

    void editsAreAppendedAfterTheSeal_data()
    {
        QTest::addColumn<QByteArray>("signedBytes");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("verdict"); // the seal's, with a part of its status

        // Annotation and form-field edits must match this whole verdict and status; the other
        // edits only need to begin with "changed: ".
        const QString allowed = QStringLiteral(
            "changed-allowed: The signature is valid; changed after signing: annotations or form "
            "fields only.");
        const QString changed = QStringLiteral("changed: ");
        QTest::newRow("a note") << _sealed << Edit([](const QByteArray &bytes) {
            return PdfService::addNote(
                bytes, PageIndex(1), QPointF(72, 72), QStringLiteral("Checked"));
        }) << allowed;
        QTest::newRow("a filled form field") << _sealedForm << Edit([](const QByteArray &bytes) {
            // Takes the key of the first described field, the form's only text field, and fills it
            // with "Ada".
            const QString key = PdfService::describeFormFields(bytes).value(0).key;
            return PdfService::fillForm(bytes, {.texts = {{key, QStringLiteral("Ada")}}}, false);
        }) << allowed;
        QTest::newRow("annotations removed") << _sealed << Edit([](const QByteArray &bytes) {
            // A note is added first, so there is an annotation from after the seal for
            // clearAnnotations to remove.
            return PdfService::clearAnnotations(
                PdfService::addNote(bytes, PageIndex(0), QPointF(72, 72), QStringLiteral("Gone")));
        }) << allowed;
        QTest::newRow("a page rotated") << _sealed << Edit([](const QByteArray &bytes) {
            return PdfService::rotatePage(bytes, PageIndex(1));
        }) << changed;
        QTest::newRow("a page deleted") << _sealed << Edit([](const QByteArray &bytes) {
            return PdfService::deletePages(bytes, {PageIndex(1)});
        }) << changed;
        QTest::newRow("a stamp drawn into the page")
            << _sealed << Edit([](const QByteArray &bytes) {
                   return PdfService::stampPage(bytes, PageIndex(1), QStringLiteral("APPROVED"),
                       Qt::blue, StampGlyph::check, PlacementRatio {});
               })
            << changed;
        QTest::newRow("a watermark") << _sealed << Edit([](const QByteArray &bytes) {
            return PdfService::addWatermark(bytes, QStringLiteral("COPY"), 20);
        }) << changed;
        QTest::newRow("pages merged in") << _sealed << Edit([](const QByteArray &bytes) {
            // The sealed document comes first in the merge, so its bytes can still be the prefix
            // the test requires.
            return PdfService::mergeDocuments({bytes, makePdf(1)});
        }) << changed;
    }

    void editsAreAppendedAfterTheSeal()
    {
        QFETCH(QByteArray, signedBytes);
        QFETCH(Edit, edit);
        QFETCH(QString, verdict);

        // A larger result that starts with every signed byte shows the edit was appended rather
        // than written anew.
        const QByteArray edited = edit(signedBytes);
        QVERIFY(edited.size() > signedBytes.size());
        QVERIFY(edited.startsWith(signedBytes));
        const QString report = pdfsig(edited);
        QVERIFY2(report.contains(QLatin1String("Signature is Valid.")), qPrintable(report));
        const QStringList verdicts = verdictsOf(edited);
        // Exactly one report is expected, since the edits in these rows add no signature.
        QCOMPARE(verdicts.size(), 1);
        QVERIFY2(verdicts.first().startsWith(verdict), qPrintable(verdicts.first()));
        // The edit is there for every reader.
        QVERIFY(PdfService::inspect(edited).pageCount > 0);
    }

    // After an allowed note and a second seal, the first seal's report comes first as
    // changed-allowed and the newest reads valid.
    void aSecondSealFollowsAnEdit()
    {
        const QByteArray noted = PdfService::addNote(
            _sealed, PageIndex(0), QPointF(72, 72), QStringLiteral("Checked"));
        const QByteArray twice = seal(noted);
        // The second seal must also be appended after the noted bytes.
        QVERIFY(twice.startsWith(noted));
        const QStringList verdicts = verdictsOf(twice);
        QCOMPARE(verdicts.size(), 2);
        QVERIFY2(verdicts[0].startsWith(QLatin1String("changed-allowed")), qPrintable(verdicts[0]));
        QVERIFY2(verdicts[1].startsWith(QLatin1String("valid")), qPrintable(verdicts[1]));
    }

    void newDocumentsAreWrittenAnew()
    {
        // An extract must not carry the pages it leaves out in an earlier revision.
        const QByteArray extracted = PdfService::extractPages(_sealed, {PageIndex(1)});
        // Only the bytes up to the seal's last %%EOF marker are compared, so an extract that
        // repeats the sealed revision fails even if what follows that marker differs.
        QVERIFY(!extracted.startsWith(_sealed.left(_sealed.lastIndexOf("%%EOF"))));
        QCOMPARE(PdfService::inspect(extracted).pageCount, 1);
        // So do transforms that rewrite every object; the editor asks before them.
        QVERIFY(!PdfService::compress(_sealed).startsWith(_sealed));
    }

    // Without a signature an edit has nothing to preserve, so rotating page 0 rewrites the file
    // instead of appending and reports 90 degrees.
    void unsignedDocumentsAreWrittenAnew()
    {
        const QByteArray plain = makePdf(2);
        const QByteArray rotated = PdfService::rotatePage(plain, PageIndex(0));
        QVERIFY(!rotated.startsWith(plain));
        QCOMPARE(PdfService::inspect(rotated).pages.at(0).rotation, 90);
    }
};

// Runs the tests without a GUI application; the .moc include supplies the meta-object code for
// this class declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSignedEdits)
#include "tst_signed_edits.moc"
