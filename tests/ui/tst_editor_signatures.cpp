// The signatures of an opened document in the editor: the bar's summary, the panel's rows, the
// certificate details and the signed version; and edits of a signed document, which ask first,
// are appended after the signed bytes on save and keep the seal valid for pdfsig.

#include "editor_host.h"
#include "form_fixtures.h"
#include "markup_fixtures.h"
#include "pdf_fixtures.h"
#include "pdf_tool_checks.h"
#include "signing_fixtures.h"
#include "task_outcome.h"

#include "screens/document_commands.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_core.h"
#include "screens/verification_commands.h"
#include "services/certificate_service.h"
#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "services/signature_service.h"
#include "widgets/app_toast.h"
#include "widgets/form_dialog.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_view.h"
#include "widgets/signatures_bar.h"
#include "widgets/signatures_panel.h"
#include "widgets/signed_edit_dialog.h"
#include "widgets/signed_version_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

// Lets QList<SignatureReport> serve as a data column in summary_data.
Q_DECLARE_METATYPE(papyrion::SignatureReport)

namespace {

// Protects the identity made in initTestCase. The same passphrase is needed to sign with it and to
// export its certificate with openssl.
const QString passphrase = QStringLiteral("editor passphrase");

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs pdfsig over the bytes and returns its standard output as text. -no-ocsp skips the online
// revocation check.
QString pdfsig(const QByteArray &bytes)
{
    return QString::fromUtf8(runOnPdf(
        QStringLiteral("pdfsig"), {QStringLiteral("-no-ocsp"), QStringLiteral("{pdf}")}, bytes)
                                 .out);
}

// Saves a picture of the widget when PAPYRION_SCREENSHOTS names a folder.
void screenshot(QWidget *widget, const QString &name)
{
    // An unset or empty variable means no screenshots are saved.
    if (!qEnvironmentVariableIsEmpty("PAPYRION_SCREENSHOTS"))
        widget->grab().save(qEnvironmentVariable("PAPYRION_SCREENSHOTS") + QLatin1Char('/') + name);
}

// Sets only the verdict and signer name. Every other report field keeps its default, which is all
// SignaturesBar::summaryOf needs in these rows.
SignatureReport reportOf(SignatureVerdict verdict, const QString &signer)
{
    SignatureReport report;
    report.verdict = verdict;
    report.signerName = signer;
    return report;
}

} // namespace

// initTestCase makes one self-signed identity in _identity for every test. init gives each test a
// fresh _files folder for the documents it opens and saves.
class TestEditorSignatures : public QObject
{
    Q_OBJECT

    QTemporaryDir _identity;
    QByteArray _p12;
    std::unique_ptr<QTemporaryDir> _files;

    // Signs the first page with the test identity and returns the sealed bytes. It returns an
    // empty array if signing produced none, which callers check with isEmpty.
    QByteArray seal(const QByteArray &pdf)
    {
        const auto sealed = awaitTask(SignatureService::signWithCertificate(pdf, PageIndex(0),
            signaturePng(),
            SignatureDetails {QStringLiteral("Ada Lovelace"), QStringLiteral("Approved"), {}, {}},
            _p12, passphrase, SignaturePlacement {0.5, 0.85, 0.3}));
        return sealed.value.value_or(QByteArray());
    }

    // Opens bytes as a file in the temporary folder and waits for its signatures to be verified.
    void openDocument(EditorHost &host, const QByteArray &bytes)
    {
        const QString path = _files->filePath(QStringLiteral("signed.pdf"));
        QFile file(path);
        // The file is written so the document has a real file behind its path, which a later Save
        // overwrites.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QVERIFY(awaitDone(
            host.editor->documents().loadBytes(bytes, QStringLiteral("signed.pdf"), path)));
        QVERIFY(host.editor->document().hasDocument());
        // Verification runs after loading. The test waits for it to finish so the bar and panel
        // show final results.
        QTRY_VERIFY(!host.editor->core().verification().isVerifying());
        AppToast::dismissAll();
    }

    // Answers the signed-edit question that an edit asks, with its sentence.
    QString answerSignedEdit(EditorScreen &editor, const char *button)
    {
        auto *dialog = openedDialog<SignedEditDialog>(editor);
        // A missing question returns this text instead of failing here, so the caller's QCOMPARE
        // reports it.
        if (!dialog)
            return QStringLiteral("no question");
        const QString sentence = dialog->findChild<QLabel *>(QStringLiteral("message"))->text();
        press(dialog, button);
        return sentence;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        const QString p12Path = _identity.filePath(QStringLiteral("id.p12"));
        // The identity is created once for the whole test case, and every test reads its bytes
        // from _p12.
        QVERIFY(makeSelfSignedIdentity(
            p12Path, QStringLiteral("/CN=Ada Lovelace"), passphrase.toUtf8()));
        _p12 = readBytes(p12Path);
    }

    void init()
    {
        AppToast::dismissAll();
        _files = std::make_unique<QTemporaryDir>();
    }

    void cleanup() { AppToast::dismissAll(); }

    void summary_data()
    {
        QTest::addColumn<QList<SignatureReport>>("reports");
        QTest::addColumn<QString>("summary");

        const QString ada = QStringLiteral("Ada Lovelace");
        // With no reports the summary is an empty string.
        QTest::newRow("none") << QList<SignatureReport> {} << QString();
        QTest::newRow("one valid")
            << QList {reportOf(SignatureVerdict::valid, ada)} << "Signed by Ada Lovelace · valid";
        QTest::newRow("one changed, no signer named")
            << QList {reportOf(SignatureVerdict::changed, {})} << "Signed · changed after signing";
        QTest::newRow("one invalid") << QList {reportOf(SignatureVerdict::invalid, ada)}
                                     << "Signed by Ada Lovelace · invalid";
        QTest::newRow("two, one invalid") << QList {reportOf(SignatureVerdict::valid, ada),
            reportOf(SignatureVerdict::invalid, ada)}
                                          << "2 signatures · 1 invalid";
        // With two signatures, a first one changed only in allowed ways and a later valid one give
        // the changed-allowed wording rather than a plain "valid".
        QTest::newRow("two, the first followed by the second")
            << QList {reportOf(SignatureVerdict::changedAllowed, ada),
                   reportOf(SignatureVerdict::valid, ada)}
            << "2 signatures · valid, with annotations or form fields added after signing";
    }

    void summary()
    {
        QFETCH(QList<SignatureReport>, reports);
        QFETCH(QString, summary);
        QCOMPARE(SignaturesBar::summaryOf(reports), summary);
    }

    void documentWithoutSignaturesShowsNoBar()
    {
        EditorHost host;
        openDocument(host, makePdf(2));
        QVERIFY(host.editor->core().verification().reports().isEmpty());
        QVERIFY(host.editor->signaturesBar()->isHidden());
    }

    // A sealed document with a page added after the seal: the bar, the panel's row, the
    // certificate, the field on its page and the two-page version that was signed.
    void barPanelCertificateAndSignedVersion()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        const QByteArray sealed = seal(makePdf(2));
        QVERIFY(!sealed.isEmpty());
        // The blank page is appended after the sealed bytes, so the signature still covers its
        // original range and the verdict becomes "changed after signing".
        const QByteArray grown = PdfService::insertBlankPage(sealed, PageIndex(1));
        QVERIFY(grown.startsWith(sealed));
        openDocument(host, grown);

        SignaturesBar *bar = editor.signaturesBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->summary(), QStringLiteral("Signed by Ada Lovelace · changed after signing"));
        screenshot(&host.window, QStringLiteral("signatures_bar.png"));

        SignaturesPanel *panel = editor.core().verification().showPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QCOMPARE(panel->rowCount(), 1);
        const QStringList lines = panel->rowLines(0);
        QCOMPARE(lines.at(0), QStringLiteral("Ada Lovelace"));
        QCOMPARE(lines.at(1),
            QStringLiteral("The signature is valid for its version, but the document was changed "
                           "after it was signed."));
        QVERIFY(lines.contains(QStringLiteral("Reason: Approved")));
        QVERIFY(lines.contains(QStringLiteral("Covers the document as it was signed")));
        QVERIFY(lines.contains(
            QStringLiteral("Changed after signing: pages or their content changed")));
        QVERIFY(lines.contains(QStringLiteral("Signer: not trusted (self-signed)")));
        screenshot(panel, QStringLiteral("signatures_panel.png"));

        QDialog *certificate = panel->showCertificate(0);
        QVERIFY(certificate);
        const auto rows = CertificateDetailsDialog::rows(
            editor.core().verification().reports().at(0).certificate,
            editor.core().verification().reports().at(0).trust);
        QCOMPARE(rows.at(0).second, QStringLiteral("CN=Ada Lovelace"));
        // 32 hex pairs joined by ':' give 32 × 2 + 31 = 95 characters.
        QCOMPARE(rows.at(4).second.size(), 32 * 3 - 1); // 32 hex pairs joined by ':'
        QCOMPARE(rows.at(5).second, QStringLiteral("not trusted (self-signed)"));
        screenshot(certificate, QStringLiteral("certificate_dialog.png"));
        certificate->close();

        // The seal's field is on the first page, near its foot.
        editor.viewerController().jumpToPage(PageIndex(2));
        QVERIFY(awaitDone(editor.core().verification().showField(0)));
        QTRY_VERIFY(editor.viewerController().currentPage() == PageIndex(0));

        SignedVersionDialog *version = editor.core().verification().showSignedVersion(0);
        QVERIFY(version);
        QTRY_VERIFY(version->viewer()->isLoaded());
        // The signed version holds the two pages that were sealed, while the editor shows all
        // three.
        QCOMPARE(version->viewer()->pageCount(), 2);
        QCOMPARE(editor.viewer()->pageCount(), 3);
        screenshot(version, QStringLiteral("signed_version.png"));
        version->close();
        panel->close();
    }

    // A seal made with one of the user's own certificates is recognised as theirs.
    void ownSealIsRecognised()
    {
        const QTemporaryDir data;
        // XDG_DATA_HOME is pointed at a temporary folder so the certificate store folder is
        // created inside it. The scope guard restores the old value even when a check fails.
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", oldData); });
        QVERIFY(QDir().mkpath(CertificateService::storeFolder()));
        // openssl pkcs12 -nokeys exports only the identity's certificate into the store, reading
        // the passphrase from standard input.
        QVERIFY(runOpenssl(
            {QStringLiteral("pkcs12"), QStringLiteral("-in"),
                _identity.filePath(QStringLiteral("id.p12")), QStringLiteral("-nokeys"),
                QStringLiteral("-passin"), QStringLiteral("stdin"), QStringLiteral("-out"),
                CertificateService::storeFolder() + QStringLiteral("/0123456789abcdef.crt")},
            passphrase.toUtf8() + '\n'));

        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, seal(makePdf(1)));
        SignaturesPanel *panel = editor.core().verification().showPanel();
        QVERIFY(panel->rowLines(0).contains(QStringLiteral("Signer: your certificate")));
        panel->close();
    }

    // Seal, edit in the editor, save: the question comes once, the saved file starts with the
    // sealed bytes, pdfsig still finds the seal valid, and the panel says what changed.
    void editsKeepTheSealAcrossSave_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("a highlight") << QStringLiteral("highlight");
        QTest::newRow("a filled form field") << QStringLiteral("form");
    }

    void editsKeepTheSealAcrossSave()
    {
        QFETCH(QString, edit);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        const bool form = edit == QLatin1String("form");
        // A form with one text field, or a page of text, is sealed so each edit kind starts from a
        // valid signature.
        const QByteArray sealed = seal(form
                ? makeForm({FieldSpec::text(QStringLiteral("name"))})
                : textDocument({{.lines = {QStringLiteral("Quarterly totals are final")}}}));
        QVERIFY(!sealed.isEmpty());
        openDocument(host, sealed);
        QCOMPARE(
            editor.signaturesBar()->summary(), QStringLiteral("Signed by Ada Lovelace · valid"));

        // The form edit starts at once and opens its dialog. The highlight path keeps an empty
        // task until text is selected.
        QCoro::Task<> editing = form ? editor.markup().fillForm() : QCoro::Task<>();
        if (form) {
            auto *dialog = openedDialog<FormDialog>(editor);
            QVERIFY(dialog);
            QTest::keyClicks(
                dialog->findChild<QLineEdit *>(QStringLiteral("name")), QStringLiteral("Ada"));
            press(dialog, "applyButton");
        } else {
            QVERIFY(selectText(editor, QStringLiteral("Quarterly totals"), PageIndex(0)));
            editing
                = editor.markup().markSelection(MarkupKind::highlight, QStringLiteral("Highlight"));
        }
        // The signed-document question appears before the edit is applied. Continuing lets the
        // edit commit a second version.
        QCOMPARE(answerSignedEdit(editor, "continueButton"), EditRunner::signedNotice());
        QVERIFY(awaitDone(std::move(editing)));
        QCOMPARE(editor.document().versionCount(), 2);
        if (!form) {
            // Said once: a second edit goes ahead without asking.
            QVERIFY(awaitDone(
                editor.markup().markSelection(MarkupKind::underline, QStringLiteral("Underline"))));
            QCOMPARE(editor.document().versionCount(), 3);
        }

        bool savedOk = false;
        // Save is awaited inside a coroutine so awaitDone can drive it. Editor and result are
        // parameters, not captures, so they stay valid while the task runs.
        QVERIFY(awaitDone([](EditorScreen &editor, bool &savedOk) -> QCoro::Task<> {
            QCoro::Task<bool> saving = editor.documents().save();
            savedOk = co_await saving;
        }(editor, savedOk)));
        QVERIFY(savedOk);
        const QByteArray saved = readBytes(*editor.document().filePath());
        QVERIFY(saved.size() > sealed.size());
        // The save appends to the sealed bytes instead of rewriting them, which is what keeps
        // pdfsig's verdict valid.
        QVERIFY(saved.startsWith(sealed));
        const QString report = pdfsig(saved);
        QVERIFY2(report.contains(QLatin1String("Signature is Valid.")), qPrintable(report));

        // Verified again from the saved bytes.
        QTRY_COMPARE(editor.core().verification().verifiedBytes().size(), saved.size());
        QTRY_VERIFY(!editor.core().verification().isVerifying());
        const QList<SignatureReport> reports = editor.core().verification().reports();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().verdict, SignatureVerdict::changedAllowed);
        QVERIFY2(reports.first().status.contains(
                     QLatin1String("changed after signing: annotations or form fields only")),
            qPrintable(reports.first().status));
    }

    void certifiedDocumentAsksBeforeAForbiddenEdit()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // The document is signed as a certification. The same number is passed to
        // certificationSentence below, so the question names that permission.
        const QByteArray certified = appendSignature(
            textDocument({{.lines = {QStringLiteral("Quarterly totals are final")}}}),
            identitySigner(_p12, passphrase), QStringLiteral("Certification"), 1);
        QVERIFY(!certified.isEmpty());
        openDocument(host, certified);

        QVERIFY(selectText(editor, QStringLiteral("Quarterly totals"), PageIndex(0)));
        QCoro::Task<> marking
            = editor.markup().markSelection(MarkupKind::highlight, QStringLiteral("Highlight"));
        QCOMPARE(answerSignedEdit(editor, "cancelButton"), EditRunner::certificationSentence(1));
        QVERIFY(awaitDone(std::move(marking)));
        // Cancelling leaves only the loaded version, and the runner is not left busy.
        QCOMPARE(editor.document().versionCount(), 1);
        QVERIFY(!editor.runner().isBusy());
    }
};

QTEST_MAIN(TestEditorSignatures)
#include "tst_editor_signatures.moc"
