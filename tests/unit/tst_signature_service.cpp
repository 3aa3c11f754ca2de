// The digital seal: sealed documents verify with pdfsig and openssl, earlier signatures survive a
// second seal, the field lands where the placement says (upright on rotated pages), and every
// failure has its sentence. The identity is a self-signed PKCS#12 made with the real openssl.

#include "markup_fixtures.h"
#include "pdf_fixtures.h"
#include "pdf_tool_checks.h"
#include "signing_fixtures.h"
#include "task_outcome.h"
#include "test_paths.h"

#include "pdf/pdf_document.h"
#include "services/platform_words.h"
#include "services/signature_service.h"
#include "services/signing_identity.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDFWriter.hh>

// Tests sealing through SignatureService::signWithCertificate. Each case builds or loads a PDF and
// seals it through the seal or sealed helpers. It then checks the output with qpdf, pdfsig,
// openssl cms, a page render, or by reading the signature fields back through signatureFields. All
// sealing uses the PKCS#12 bytes that initTestCase stores in _p12 and the shared passphrase, so
// that slot must run first, which QTest does. Q_DECLARE_METATYPE lets SignaturePlacement be a
// QFETCH column in the data-driven slots.
Q_DECLARE_METATYPE(papyrion::SignaturePlacement)

using namespace papyrion;
using namespace papyrion::test;

namespace {

const QString passphrase = QStringLiteral("correct horse ✓");

// Gives an empty array when the file cannot be opened, so a missing fixture shows up as an isEmpty
// check failing.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opens and every byte is written; a short write counts as a failure.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The same document written without stream compression, so its page text is in plain sight.
QByteArray uncompressed(const QByteArray &bytes)
{
    PdfDocument document = PdfDocument::load(bytes);
    // With compression off and a generalized decode level, filtered content streams are stored
    // decoded. This makes text operators such as "(Page 1) Tj" findable as plain bytes.
    return document.save([](QPDFWriter &writer) {
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_generalized);
    });
}

// Generating object streams makes qpdf write a cross-reference stream instead of a table.
// sealedDocumentVerifies uses this to check that the appended update follows the same form.
QByteArray withObjectStreams(const QByteArray &bytes)
{
    PdfDocument document = PdfDocument::load(bytes);
    return document.save([](QPDFWriter &writer) { writer.setObjectStreamMode(qpdf_o_generate); });
}

// A one-page document whose form has text fields with these names.
QByteArray withTextFields(const QStringList &names)
{
    PdfDocument document = PdfDocument::load(makePdf(1));
    QPDF &qpdf = document.qpdf();
    auto page = document.page(0).getObjectHandle();
    auto fields = QPDFObjectHandle::newArray();
    auto annots = QPDFObjectHandle::newArray();
    // Fields are stacked 40 points apart, each 200 × 20. The first is at [50 700 250 720] and the
    // second at [50 660 250 680].
    double y = 700;
    for (const QString &name : names) {
        // Each dictionary is both the field and its own widget, so the same handle goes into
        // /Fields and into the page's /Annots.
        auto field = qpdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /Rect [50 "
                + std::to_string(y) + " 250 " + std::to_string(y + 20) + "] >>"));
        field.replaceKey("/T", QPDFObjectHandle::newUnicodeString(name.toStdString()));
        field.replaceKey("/P", page);
        fields.appendItem(field);
        annots.appendItem(field);
        y -= 40;
    }
    // The page's /Annots is replaced outright, so its annotations are exactly these widgets.
    page.replaceKey("/Annots", annots);
    auto form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", fields);
    // The form dictionary is made indirect and set as the catalog's /AcroForm, replacing any
    // earlier one.
    qpdf.getRoot().replaceKey("/AcroForm", qpdf.makeIndirectObject(form));
    return document.save();
}

// A signature field as read back from a saved document, used to check naming, placement and
// rotation.
struct SealedField
{
    QString name;
    QRectF rect; // PDF user space: x, y of the lower-left corner
    QList<double> matrix; // the appearance's /Matrix; empty when it has none
};

// The signature fields of a document, in the order of /Fields.
QList<SealedField> signatureFields(const QByteArray &bytes)
{
    PdfDocument document = PdfDocument::load(bytes);
    QList<SealedField> found;
    auto fields = document.qpdf().getRoot().getKey("/AcroForm").getKey("/Fields");
    for (auto field : fields.aitems()) {
        // Only fields whose /FT is the name /Sig count, so the text fields from withTextFields are
        // skipped and their order among the signatures is kept.
        if (field.getKey("/FT").isName() && field.getKey("/FT").getName() == "/Sig") {
            // /Rect becomes a QRectF whose y still runs up from the page bottom. For example, [50
            // 700 250 720] gives x 50, y 700, width 200 and height 20.
            const auto r = field.getKey("/Rect").getArrayAsRectangle();
            SealedField sealed {QString::fromStdString(field.getKey("/T").getUTF8Value()),
                QRectF(r.llx, r.lly, r.urx - r.llx, r.ury - r.lly), {}};
            // The matrix is taken from the normal appearance stream's dictionary. fieldBounds
            // expects none, and rotatedPageShowsTheFieldUpright expects a quarter turn.
            auto matrix = field.getKey("/AP").getKey("/N").getDict().getKey("/Matrix");
            for (auto value : matrix.aitems())
                sealed.matrix.append(value.getNumericValue());
            found.append(sealed);
        }
    }
    return found;
}

// Runs pdfsig with OCSP revocation checks off, so verification needs no network. Only its standard
// output is returned.
QString pdfsig(const QByteArray &bytes)
{
    return QString::fromUtf8(runOnPdf(
        QStringLiteral("pdfsig"), {QStringLiteral("-no-ocsp"), QStringLiteral("{pdf}")}, bytes)
                                 .out);
}

// Compares each edge and size within 0.01 points, so rounding in the written /Rect numbers does
// not fail a case. QFAIL returns from this helper only; the calling slot is marked failed but
// keeps running.
void compareRects(const QRectF &actual, const QRectF &expected)
{
    const double tolerance = 0.01;
    if (std::abs(actual.left() - expected.left()) > tolerance
        || std::abs(actual.top() - expected.top()) > tolerance
        || std::abs(actual.width() - expected.width()) > tolerance
        || std::abs(actual.height() - expected.height()) > tolerance) {
        qWarning() << "actual" << actual << "expected" << expected;
        QFAIL("the rectangles differ");
    }
}

} // namespace

// Each slot seals fresh bytes. Only _folder and _p12 are shared, and both are filled by
// initTestCase.
class TestSignatureService : public QObject
{
    Q_OBJECT

private:
    // Holds the generated identity file; the directory and its contents go away when the test
    // object is destroyed.
    QTemporaryDir _folder;
    // The PKCS#12 bytes handed to every seal; empty until initTestCase has run.
    QByteArray _p12;

    // Blocks on the asynchronous service through awaitTask. The defaults seal page 0 with the
    // default placement and the stock signature image, and fill three of the four SignatureDetails
    // members.
    TaskOutcome<QByteArray> seal(const QByteArray &bytes, int page = 0,
        SignaturePlacement placement = {}, const QByteArray &image = signaturePng(),
        const SignatureDetails &details = {QStringLiteral("Test Signer"),
            QStringLiteral("Approved"), {}, QStringLiteral("signer@example.org")})
    {
        return awaitTask(SignatureService::signWithCertificate(
            bytes, PageIndex(page), image, details, _p12, passphrase, placement));
    }

    // Seals, and fails the test when sealing fails.
    QByteArray sealed(const QByteArray &bytes, SignaturePlacement placement = {},
        const QByteArray &image = signaturePng())
    {
        // On failure the error is logged and an empty array is returned, so the caller's next
        // check fails rather than this helper. The page is always 0.
        auto outcome = seal(bytes, 0, placement, image);
        if (outcome.failed())
            qWarning().noquote() << outcome.error;
        return outcome.value.value_or(QByteArray());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_folder.isValid());
        const QString p12 = _folder.filePath(QStringLiteral("identity.p12"));
        // The passphrase reaches openssl here as UTF-8 bytes but reaches the service as a QString,
        // so both must agree on its encoding for the non-ASCII character to match.
        QVERIFY(makeSelfSignedIdentity(
            p12, QStringLiteral("/CN=Test Signer/O=Papyrion Tests"), passphrase.toUtf8()));
        _p12 = readAll(p12);
        QVERIFY(!_p12.isEmpty());
    }

    void sealedDocumentVerifies_data()
    {
        // The rows cover a classic cross-reference table, a cross-reference stream, a form that
        // already has fields, and a file with bytes before its header. xrefStream says which
        // trailer form the appended update must use.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("xrefStream");
        QTest::newRow("classic cross-reference table") << makePdf(2) << false;
        QTest::newRow("cross-reference stream") << withObjectStreams(makePdf(2)) << true;
        QTest::newRow("form with fields")
            << readAll(realWorldFixture(QStringLiteral("form_lo_text_radio_check_combo.pdf")))
            << false;
        QTest::newRow("earlier update, bytes before the header")
            << readAll(realWorldFixture(QStringLiteral("pdf20_offset_start.pdf"))) << false;
    }

    void sealedDocumentVerifies()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, xrefStream);
        QVERIFY(!input.isEmpty());
        const QByteArray output = sealed(input);
        QVERIFY(!output.isEmpty());

        // The seal must be an incremental update: the input stays as an exact prefix, and update
        // is only what was appended.
        QVERIFY(output.startsWith(input));
        const QByteArray update = output.mid(input.size());
        // The update must match the input's cross-reference form: an /XRef stream after a stream,
        // or a plain "trailer" keyword after a table, never both.
        QCOMPARE(update.contains("/Type /XRef"), xrefStream);
        QCOMPARE(update.contains("\ntrailer\n"), !xrefStream);
        QCOMPARE(qpdfCheckProblems(output), QString());

        const QString report = pdfsig(output);
        QVERIFY2(report.contains(QLatin1String("Signature is Valid.")), qPrintable(report));
        QVERIFY2(report.contains(QLatin1String("Total document signed")), qPrintable(report));
        QVERIFY2(
            report.contains(QLatin1String("Signing Hash Algorithm: SHA-256")), qPrintable(report));
        QVERIFY(report.contains(QLatin1String("Signature Type: adbe.pkcs7.detached")));

        // openssl verifies the CMS over the bytes /ByteRange names, and finds the signed
        // attributes there.
        static const QRegularExpression range(
            QStringLiteral("/ByteRange\\s*\\[\\s*(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)\\s*\\]"));
        // The pattern is matched on the update alone, so a /ByteRange from an earlier signature in
        // the input is not picked up.
        const auto match = range.match(QString::fromLatin1(update));
        QVERIFY(match.hasMatch());
        // /ByteRange [0 a b c] signs bytes 0 to a−1 and b to b+c−1. For example, [0 1000 9194 806]
        // needs a file of 10000 bytes with '<' at 1000 and '>' at 9193. The hex value then lies in
        // bytes 1001 to 9192.
        const qsizetype a = match.captured(2).toLongLong();
        const qsizetype b = match.captured(3).toLongLong();
        const qsizetype c = match.captured(4).toLongLong();
        QCOMPARE(match.captured(1), QStringLiteral("0"));
        QCOMPARE(b + c, output.size());
        QCOMPARE(output.at(a), '<');
        QCOMPARE(output.at(b - 1), '>');
        const QByteArray signedBytes = output.left(a) + output.mid(b, c);
        const QByteArray der = QByteArray::fromHex(output.mid(a + 1, b - a - 2));
        QTemporaryDir work;
        const QString content = work.filePath(QStringLiteral("content"));
        const QString signature = work.filePath(QStringLiteral("signature.der"));
        QVERIFY(writeAll(content, signedBytes) && writeAll(signature, der));
        // -noverify skips the certificate chain, which a self-signed identity cannot pass, so only
        // the signature over the content is checked. -binary keeps the content bytes untranslated.
        QVERIFY(runOpenssl({QStringLiteral("cms"), QStringLiteral("-verify"),
            QStringLiteral("-noverify"), QStringLiteral("-binary"), QStringLiteral("-inform"),
            QStringLiteral("DER"), QStringLiteral("-in"), signature, QStringLiteral("-content"),
            content, QStringLiteral("-out"), work.filePath(QStringLiteral("out"))}));
        // Printing the CMS structure exposes its signed attributes: a signing time, the ESS
        // signing-certificate-v2 attribute binding the certificate by hash, and SHA-256 as the
        // digest.
        const ToolRun printed = runTool(QStringLiteral("openssl"),
            {QStringLiteral("cms"), QStringLiteral("-cmsout"), QStringLiteral("-print"),
                QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                signature});
        QVERIFY(printed.out.contains("signingTime"));
        QVERIFY(printed.out.contains("id-smime-aa-signingCertificateV2"));
        QVERIFY(printed.out.contains("sha256"));
    }

    void signatureDictionaryStatesOnlyWhatIsGiven()
    {
        // Only the first and third SignatureDetails members are filled. The dictionary must then
        // carry /Name and a /M time, and none of /Reason, /ContactInfo or /Location.
        auto outcome = seal(makePdf(1), 0, {}, signaturePng(),
            SignatureDetails {QStringLiteral("Ada Signer"), {}, QStringLiteral("Paris"), {}});
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        PdfDocument document = PdfDocument::load(*outcome.value);
        auto form = document.qpdf().getRoot().getKey("/AcroForm");
        // 3 sets both flag bits: signatures exist (1) and the file must be changed only by
        // appending (2).
        QCOMPARE(form.getKey("/SigFlags").getIntValue(), 3);
        // makePdf(1) has no form before sealing, so the first /Fields entry is the new signature
        // field and /V its signature dictionary.
        auto signature = form.getKey("/Fields").getArrayItem(0).getKey("/V");
        QCOMPARE(signature.getKey("/Filter").getName(), std::string("/Adobe.PPKLite"));
        QCOMPARE(signature.getKey("/SubFilter").getName(), std::string("/adbe.pkcs7.detached"));
        QCOMPARE(signature.getKey("/Name").getUTF8Value(), std::string("Ada Signer"));
        QVERIFY(signature.getKey("/M").isString());
        QVERIFY(!signature.hasKey("/Reason"));
        QVERIFY(!signature.hasKey("/ContactInfo"));
        QVERIFY(!signature.hasKey("/Location"));
    }

    void changedContentGivesDigestMismatch()
    {
        // The input is uncompressed so the page's text operator appears as bytes inside the first
        // signed span.
        QByteArray output = sealed(uncompressed(makePdf(1)));
        const qsizetype text = output.indexOf("(Page 1) Tj");
        QVERIFY(text > 0);
        // Checking validity before the edit shows that the later mismatch comes from the one
        // changed byte alone.
        QVERIFY(pdfsig(output).contains(QLatin1String("Signature is Valid.")));
        // The byte after the parenthesis is changed, turning "(Page 1)" into "(Qage 1)". The
        // length stays the same, so the structure and /ByteRange still hold and only the digest
        // differs.
        output[text + 1] = 'Q';
        const QString report = pdfsig(output);
        QVERIFY2(report.contains(QLatin1String("Digest Mismatch.")), qPrintable(report));
    }

    void secondSealKeepsTheFirstValid()
    {
        // The two placements sit in opposite corners so the fields do not overlap. Each placement
        // is a centre x, a centre y from the top, and a width, all as fractions of the page.
        const QByteArray once = sealed(makePdf(2), {0.25, 0.2, 0.3});
        const QByteArray twice = sealed(once, {0.75, 0.8, 0.3});
        QVERIFY(twice.startsWith(once));
        const QString report = pdfsig(twice);
        // The first signature still verifies because its byte span is untouched. Its coverage now
        // ends before the second update, so only the newer one covers the whole file.
        QCOMPARE(report.count(QLatin1String("Signature is Valid.")), 2);
        // Only the newer one covers the whole file now.
        QCOMPARE(report.count(QLatin1String("Total document signed")), 1);
        const auto fields = signatureFields(twice);
        QCOMPARE(fields.size(), 2);
        QCOMPARE(fields.at(0).name, QStringLiteral("Signature1"));
        // The second seal takes the next free name after the first.
        QCOMPARE(fields.at(1).name, QStringLiteral("Signature2"));
        QCOMPARE(qpdfCheckProblems(twice), QString());
    }

    void fieldNameIsTheFirstFree_data()
    {
        // The name is the lowest SignatureN not used by any field. In the gap row, Signature1 is
        // taken and Signature2 is free, so Signature2 is chosen even though Signature3 exists.
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no form") << QStringList() << QStringLiteral("Signature1");
        QTest::newRow("other names") << QStringList {QStringLiteral("name"),
            QStringLiteral("email")} << QStringLiteral("Signature1");
        QTest::newRow("a gap") << QStringList {QStringLiteral("Signature1"),
            QStringLiteral("Signature3")}
                               << QStringLiteral("Signature2");
    }

    void fieldNameIsTheFirstFree()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        // An empty list means a plain makePdf(1) with no /AcroForm at all, not an empty form.
        const QByteArray input = existing.isEmpty() ? makePdf(1) : withTextFields(existing);
        const auto fields = signatureFields(sealed(input));
        QCOMPARE(fields.size(), 1);
        QCOMPARE(fields.first().name, expected);
    }

    // Expected rectangles are in the page frame: from the top-left corner, y downward.
    void fieldBounds_data()
    {
        // For the centred row, the width is 0.5 × 612 = 306 and the height is 306 / 3 × 1.25 =
        // 127.5. The rectangle is centred on (306, 396), so its left edge is 153.
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<SignaturePlacement>("placement");
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QRectF>("expected");
        // A 300 × 100 image: height = width × 1/3 × 1.25.
        QTest::newRow("centred") << QSizeF(612, 792) << SignaturePlacement {0.5, 0.5, 0.5}
                                 << QSize(300, 100) << QRectF(153, 396 - 63.75, 306, 127.5);
        // The width is 0.34 × 612 = 208.08 and the height is 86.7. Centred on (30.6, 39.6), the
        // box would start at (−73.44, −3.75), so both edges are pulled to 0.
        QTest::newRow("top-left corner holds at 0")
            << QSizeF(612, 792) << SignaturePlacement {0.05, 0.05, 0.34} << QSize(300, 100)
            << QRectF(0, 0, 208.08, 86.7);
        // The same box centred on (581.4, 752.4) would pass the right and bottom edges, so it is
        // moved back to end exactly at 612 and 792.
        QTest::newRow("bottom-right corner holds at the page edge")
            << QSizeF(612, 792) << SignaturePlacement {0.95, 0.95, 0.34} << QSize(300, 100)
            << QRectF(612 - 208.08, 792 - 86.7, 208.08, 86.7);
        // 0.05 × 612 = 30.6 is raised to 60, which gives a height of 60 / 3 × 1.25 = 25. Centred
        // on x 306, the left edge is 276.
        QTest::newRow("60-point minimum width")
            << QSizeF(612, 792) << SignaturePlacement {0.5, 0.5, 0.05} << QSize(300, 100)
            << QRectF(276, 396 - 12.5, 60, 25);
        // A 100:1 image at 208.08 wide would be 2.6 tall, so the height is raised to 24 around
        // centre y 396, giving a top of 384.
        QTest::newRow("24-point minimum height for a very wide image")
            << QSizeF(612, 792) << SignaturePlacement {0.5, 0.5, 0.34} << QSize(2000, 20)
            << QRectF(306 - 104.04, 384, 208.08, 24);
        // The width is 0.9 × 300 = 270, and a 1:4 image would make it 1350 tall. The height is cut
        // to the page's 200 while the width stays at 270, and the top is pulled from 80 to 0.
        QTest::newRow("a tall image never passes the page")
            << QSizeF(300, 200) << SignaturePlacement {0.5, 0.9, 0.9} << QSize(100, 400)
            << QRectF(15, 0, 270, 200);
    }

    void fieldBounds()
    {
        QFETCH(QSizeF, page);
        QFETCH(SignaturePlacement, placement);
        QFETCH(QSize, image);
        QFETCH(QRectF, expected);
        // One page of the row's size. signaturePng(image) gives a PNG of the row's pixel size,
        // whose aspect sets the field's height.
        const QByteArray input = makePdf(QList<FixturePage> {{page.width(), page.height()}});
        const auto fields = signatureFields(sealed(input, placement, signaturePng(image)));
        QCOMPARE(fields.size(), 1);
        const QRectF rect = fields.first().rect;
        // Back to the frame from the top-left corner.
        compareRects(
            QRectF(rect.left(), page.height() - rect.bottom(), rect.width(), rect.height()),
            expected);
        // An unrotated page needs no appearance matrix.
        QVERIFY(fields.first().matrix.isEmpty());
    }

    // A page shown turned a quarter: the placement's fractions are of the page as shown, and the
    // appearance reads upright there (the caption below the signature, the badge top right).
    void rotatedPageShowsTheFieldUpright()
    {
        const QByteArray input = makePdf(QList<FixturePage> {{612, 792, 90}});
        const QByteArray output = sealed(input, {0.25, 0.2, 0.3});
        const auto fields = signatureFields(output);
        QCOMPARE(fields.size(), 1);
        // [0 1 −1 0 0 0] maps (x, y) to (−y, x), a quarter turn counterclockwise in user space.
        // This cancels the page's clockwise /Rotate 90 so the appearance reads upright.
        QCOMPARE(fields.first().matrix, (QList<double> {0, 1, -1, 0, 0, 0}));

        // As shown the page is 792 × 612; the field is 237.6 × 99 points there.
        const QRectF shown(0.25 * 792 - 118.8, 0.2 * 612 - 49.5, 237.6, 99);
        // Unrotated, the shown frame's (x, y) is (y, 792 - x) in user space from the bottom.
        const QRectF rect = fields.first().rect;
        // Here shown is (79.2, 72.9) with size 237.6 × 99, so the /Rect must start at x 72.9 and y
        // 79.2, and be 99 wide and 237.6 tall.
        compareRects(rect, QRectF(shown.top(), shown.left(), shown.height(), shown.width()));

        // At 72 dpi one pixel is one point, so the image is the page as shown, 792 × 612, and
        // shown-frame rectangles index pixels directly.
        const QImage image = renderPage(output, 0, 72);
        QCOMPARE(image.size(), QSize(792, 612));
        // Counts clearly blue pixels, those whose blue exceeds red by more than 80, inside the
        // area clipped to the image.
        auto blue = [&](const QRectF &area) {
            int count = 0;
            const QRect pixels = area.toAlignedRect().intersected(image.rect());
            for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                for (int x = pixels.left(); x <= pixels.right(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    count += qBlue(p) > qRed(p) + 80 ? 1 : 0;
                }
            }
            return count;
        };
        const double w = shown.width();
        const double h = shown.height();
        // The badge is expected in the field's top-right corner, 0.42 h wide and half as tall as
        // the field.
        const QRectF badge(shown.left() + w - 0.42 * h, shown.top(), 0.42 * h, 0.5 * h);
        const QRectF caption(shown.left(), shown.top() + 0.76 * h, 0.5 * w, 0.24 * h);
        const QRectF drawing(shown.left(), shown.top(), 0.6 * w, 0.72 * h);
        QVERIFY(blue(badge) > 50);
        // The bottom-left square of the same size must have no blue, where a badge would land if
        // the appearance were turned the wrong way.
        QCOMPARE(blue(QRectF(shown.left(), shown.top() + 0.5 * h, 0.42 * h, 0.5 * h)), 0);
        QVERIFY(darkPixels(image, caption.toAlignedRect()) > 0);
        QVERIFY(darkPixels(image, drawing.toAlignedRect()) > 100);
        // The same-sized area 250 points lower, from y 322.9 to 421.9, must be blank, so nothing
        // is drawn away from the placed field.
        QCOMPARE(darkPixels(image, shown.translated(0, 250).toAlignedRect()), 0);
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("page");
        QTest::addColumn<QByteArray>("p12");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        // Built with passphraseStoreWord so the expected sentence matches the platform the test
        // runs on.
        const QString certificate = QStringLiteral("The certificate could not be opened. It may be "
                                                   "damaged, or the passphrase in the ")
            + passphraseStoreWord() + QStringLiteral(" no longer matches it.");
        // Pages are counted from 0 but named from 1, so index 6 of five pages is reported as "Page
        // 7" and −1 as "Page 0".
        QTest::newRow("page past the end")
            << makePdf(5) << 6 << QByteArray() << passphrase
            << QStringLiteral("Page 7 does not exist (the document has 5).");
        QTest::newRow("negative page")
            << makePdf(2) << -1 << QByteArray() << passphrase
            << QStringLiteral("Page 0 does not exist (the document has 2).");
        // An empty p12 column means the real identity is used. A wrong passphrase and bytes that
        // are not PKCS#12 both give the same certificate sentence.
        QTest::newRow("wrong passphrase")
            << makePdf(1) << 0 << QByteArray() << QStringLiteral("wrong") << certificate;
        QTest::newRow("not a PKCS#12 file")
            << makePdf(1) << 0 << QByteArray("not a certificate") << passphrase << certificate;
        QTest::newRow("password-protected document")
            << readAll(realWorldFixture(QStringLiteral("enc_rc4_owner_only_nocopy.pdf"))) << 0
            << QByteArray() << passphrase
            << QStringLiteral("Sealing a password-protected PDF is not supported. Seal it first, "
                              "then protect it.");
    }

    void failures()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, page);
        QFETCH(QByteArray, p12);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        const auto outcome = awaitTask(SignatureService::signWithCertificate(
            input, PageIndex(page), signaturePng(), {}, p12.isEmpty() ? _p12 : p12, password, {}));
        QVERIFY(outcome.failed());
        QCOMPARE(outcome.error, expected);
    }

    void certificateSentenceNamesThePlatformsStore()
    {
        // The platform is passed in explicitly, so both wordings are checked on any host.
        QVERIFY(
            SigningIdentity::unreadableSentence(Platform::macOS)
                .endsWith(QLatin1String("the passphrase in the Keychain no longer matches it.")));
        QVERIFY(
            SigningIdentity::unreadableSentence(Platform::gnuLinux)
                .endsWith(QLatin1String("the passphrase in the keyring no longer matches it.")));
    }
};

// The .moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSignatureService)
#include "tst_signature_service.moc"
