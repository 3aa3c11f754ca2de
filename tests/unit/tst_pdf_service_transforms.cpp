/*
 * Checks PdfService transforms other than re-encrypting an edit: protecting with a password and
 * its permissions, lossless compression measured against qpdf's strongest rewrite, watermarks
 * (opacity, font size, direction, centring, every page) and text extraction. Helpers build inputs
 * in memory through PdfDocument or qpdf directly: blank pages, a catalog holding one stream of
 * each kind, and megabyte-sized noisy streams. Results are read back through qpdf in process,
 * through the external qpdf and pdftotext tools via runOnPdf, and by rendering pages. Most test
 * functions are data-driven by a _data companion, and initTestCase must initialise the library
 * before any of them.
 */
#include "services/pdf_service.h"

#include "markup_fixtures.h"
#include "pdf/page_painter.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_library.h"
#include "pdf/user_error.h"
#include "pdf_tool_checks.h"
#include "test_paths.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <map>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// Only UserError is caught and turned into its message. qpdf exceptions or anything else escape
// and end the test, so a test expecting a message also proves the service reported the problem as
// a UserError.
QString failureOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const UserError &error) {
        return error.message();
    }
    return {};
}

// The lines of `qpdf --show-encryption` that say what is allowed, plus R and the methods.
QStringList encryptionReport(const QByteArray &bytes, const QString &password)
{
    const auto run = runOnPdf(QStringLiteral("qpdf"),
        {QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password,
            QStringLiteral("{pdf}")},
        bytes);
    QStringList kept;
    for (const auto &line : QString::fromUtf8(run.out).split(QLatin1Char('\n'))) {
        // Lines for refused permissions end differently and are dropped, so an expected list names
        // only what is allowed. The order is qpdf's output order, and the comparison depends on
        // it.
        if (line.startsWith(QStringLiteral("R = ")) || line.endsWith(QStringLiteral(": allowed"))
            || line.contains(QStringLiteral("encryption method")))
            kept << line;
    }
    return kept;
}

// The letters and digits of a text, sorted.
QString letters(const QString &text)
{
    // Sorting and dropping spaces and punctuation make text comparable whatever its order or
    // layout. For example, "b a1" becomes "1ab".
    QString kept;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            kept.append(c);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

// One blank page of the given size (points) and /Rotate.
QByteArray blankPage(double width, double height, int rotation = 0)
{
    // Width and height are in points, and rotation becomes the page's /Rotate.
    auto document = PdfDocument::createEmpty();
    document.insertBlankPage(0, width, height);
    document.setRotation(0, rotation);
    return document.save();
}

// The font sizes the first page's content sets, in order.
QList<double> fontSizes(const QByteArray &bytes)
{
    QPDF pdf;
    pdf.processMemoryFile("document", bytes.constData(), size_t(bytes.size()));
    Pl_Buffer buffer("contents");
    // pipeContents writes the page's content, decoded, into the buffer. Latin-1 maps each byte to
    // one character, so the operators can be matched as text.
    QPDFPageObjectHelper(pdf.getAllPages().front()).pipeContents(&buffer);
    const auto data = buffer.getBufferSharedPointer();
    const QString content = QString::fromLatin1(
        reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize()));
    // Captures the operand of each Tf operator; "/F1 72 Tf" gives 72. Only unsigned digits and
    // dots match.
    static const QRegularExpression setFont(QStringLiteral("/\\S+ ([0-9.]+) Tf"));
    QList<double> sizes;
    for (const auto &match : setFont.globalMatch(content))
        sizes << match.captured(1).toDouble();
    return sizes;
}

std::string deflated(const std::string &data)
{
    Pl_Buffer output("deflated");
    // Flate-compresses through a qpdf pipeline. finish flushes the compressor into output before
    // its buffer is taken.
    Pl_Flate flate("deflate", &output, Pl_Flate::a_deflate);
    flate.writeString(data);
    flate.finish();
    const auto buffer = output.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char *>(buffer->getBuffer()), buffer->getSize());
}

QByteArray bytesOf(const std::shared_ptr<Buffer> &buffer)
{
    return QByteArray(
        reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// A document whose /Kinds hold, uncompressed, a megabyte of noise, noise followed by a long run
// of repeated text, and the text alone; the raw data of each, by key.
QByteArray noisyStreams(std::map<std::string, std::string> &raw)
{
    // Fixed seed, so the megabyte (1 << 20 bytes) of noise is the same on every run. raw is filled
    // as an out-parameter, letting the caller compare decoded streams with the exact input.
    QRandomGenerator random(7);
    std::string noise(1 << 20, '\0');
    for (char &byte : noise)
        byte = char(random.bounded(256));
    std::string text;
    // Whole lines are appended until the text reaches at least 1 MiB, so it ends slightly past
    // that size.
    while (text.size() < (1 << 20))
        text += "BT /F1 12 Tf 72 700 Td (a line that repeats) Tj ET\n";
    raw = {
        {"/noise", noise}, {"/noiseThenText", noise.substr(0, 300 * 1024) + text}, {"/text", text}};
    QPDF pdf;
    pdf.emptyPDF();
    auto kinds = QPDFObjectHandle::newDictionary();
    for (const auto &[key, data] : raw) {
        auto made = QPDFObjectHandle::newStream(&pdf);
        // Null filter and parameters store the data unfiltered.
        made.replaceStreamData(data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        kinds.replaceKey(key, made);
    }
    pdf.getRoot().replaceKey("/Kinds", kinds);
    QPDFPageDocumentHelper(pdf).addPage(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"), false);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // The streams are written uncompressed, so compress starts from raw data.
    writer.setCompressStreams(false);
    writer.write();
    return bytesOf(writer.getBufferSharedPointer());
}

// A one-page document whose catalog holds, under /Kinds, one stream of every kind a rewrite
// treats differently, plus a stream nothing refers to.
QByteArray streamKinds()
{
    QPDF pdf;
    pdf.emptyPDF();
    // Takes a dictionary as PDF source. /Filter and /DecodeParms go to replaceStreamData, so the
    // raw bytes are stored as if already encoded with them, and any other keys are copied onto the
    // stream dictionary.
    const auto stream = [&](const std::string &raw, const std::string &dict) {
        auto made = QPDFObjectHandle::newStream(&pdf);
        auto parsed = QPDFObjectHandle::parse(dict);
        made.replaceStreamData(raw, parsed.getKey("/Filter"), parsed.getKey("/DecodeParms"));
        for (const auto &key : parsed.getKeys()) {
            if (key != "/Filter" && key != "/DecodeParms")
                made.getDict().replaceKey(key, parsed.getKey(key));
        }
        return made;
    };
    std::string text;
    for (int line = 0; line < 200; ++line)
        text += "BT /F1 12 Tf 72 700 Td (the same line again and again) Tj ET\n";
    // Rows of 4 bytes, each after a PNG "None" predictor byte.
    std::string rows;
    for (int row = 0; row < 64; ++row)
        rows += std::string {'\0', 'a', 'b', 'c', char('0' + row % 10)};
    auto kinds = QPDFObjectHandle::newDictionary();
    kinds.replaceKey("/plain", stream(text, "<< >>"));
    kinds.replaceKey("/hex", stream("48656c6c6f2048657821>", "<< /Filter /ASCIIHexDecode >>"));
    kinds.replaceKey("/predicted",
        stream(deflated(rows),
            "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>"));
    // Marked as DCT and Flate without valid data, these two streams cannot be decoded, so a
    // rewrite must keep their raw bytes.
    kinds.replaceKey("/lossy", stream("not really a JPEG", "<< /Filter /DCTDecode >>"));
    kinds.replaceKey("/broken", stream("not Flate data at all", "<< /Filter /FlateDecode >>"));
    kinds.replaceKey("/empty", stream("", "<< >>"));
    const auto shared = stream(text + "shared", "<< >>");
    kinds.replaceKey("/shared", shared);
    // One stream object under two keys, so the test can check that it stays a single object after
    // compress.
    kinds.replaceKey("/sharedAgain", shared);
    pdf.getRoot().replaceKey("/Kinds", kinds);
    pdf.getRoot().replaceKey("/Metadata",
        stream("<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='r'?>",
            "<< /Type /Metadata /Subtype /XML >>"));
    // Created but never attached anywhere.
    stream(text + "unreferenced", "<< >>");
    QPDFPageDocumentHelper(pdf).addPage(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"), false);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setCompressStreams(false);
    // qpdf_dl_none keeps every stream as encoded. Preserving unreferenced objects puts the orphan
    // stream into the input, so compress has one to drop.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setPreserveUnreferencedObjects(true);
    writer.write();
    return bytesOf(writer.getBufferSharedPointer());
}

int darkestGrey(const QImage &image)
{
    // Starts at white (255) and returns the lowest grey over all pixels, or 255 for a blank image.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    }
    return darkest;
}

} // namespace

class TestPdfServiceTransforms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initialisePdfLibrary(); }

    void passwordLength_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        // The limit is six characters: five is refused, six is accepted even when all are spaces
        // or accented letters.
        QTest::newRow("six") << "abc123" << true;
        QTest::newRow("five") << "abc12" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("six spaces") << "      " << true;
        // Characters, not UTF-16 units: five emoji are ten units but five characters.
        QTest::newRow("five emoji") << "😀😀😀😀😀" << false;
        QTest::newRow("six accented") << "éèêëēė" << true;
    }

    void passwordLength()
    {
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        const QByteArray document = readSharedFixture("pdf20_simple.pdf");
        // A refused password is refused before the bytes are read: these are not a PDF.
        const QByteArray bytes = accepted ? document : QByteArray("not a PDF at all");
        // Accepted rows use a real PDF, so success means no UserError at all.
        const QString failure = failureOf(
            [&] { PdfService::protectWithPassword(bytes, password.toUtf8(), true, true); });
        QCOMPARE(failure,
            accepted ? QString()
                     : QStringLiteral("The password must be at least 6 characters long."));
    }

    void permissions_data()
    {
        QTest::addColumn<bool>("copying");
        QTest::addColumn<bool>("printing");
        QTest::addColumn<QStringList>("allowed");
        const QString accessibility = "extract for accessibility: allowed";
        const QString copy = "extract for any purpose: allowed";
        const QStringList print {"print low resolution: allowed", "print high resolution: allowed"};
        // Extraction for accessibility is allowed in every row, even when nothing else is.
        QTest::newRow("nothing") << false << false << QStringList {accessibility};
        QTest::newRow("copy") << true << false << QStringList {accessibility, copy};
        QTest::newRow("print") << false << true << (QStringList {accessibility} + print);
        QTest::newRow("both") << true << true << (QStringList {accessibility, copy} + print);
    }

    void permissions()
    {
        QFETCH(bool, copying);
        QFETCH(bool, printing);
        QFETCH(QStringList, allowed);
        const QString password = QStringLiteral("s3cret pass");
        const QByteArray original = readSharedFixture("multicolumn_3p.pdf");
        const QByteArray locked
            = PdfService::protectWithPassword(original, password.toUtf8(), copying, printing);

        QStringList expected {"R = 6"};
        expected << allowed;
        for (const char *what : {"stream", "string", "file"})
            expected << QStringLiteral("%1 encryption method: AESv3").arg(what);
        QCOMPARE(encryptionReport(locked, password), expected);

        // It opens with the password only, and then reads as the original.
        QVERIFY(qpdfCheckPasses(locked, password));
        // qpdf exits with 2 when it cannot open the file. Here that happens both without a
        // password and with a wrong one, so the password is a user password.
        QCOMPARE(runOnPdf("qpdf", {"--check", "{pdf}"}, locked).exitCode, 2);
        QCOMPARE(
            runOnPdf("qpdf", {"--check", "--password=wrong pass", "{pdf}"}, locked).exitCode, 2);
        QCOMPARE(
            QString::fromUtf8(runOnPdf("pdftotext", {"-upw", password, "{pdf}", "-"}, locked).out),
            pdftotext(original));
        // The original's text includes "Lorem", so its absence shows the content streams are not
        // stored in clear.
        QVERIFY(!locked.contains("Lorem"));
    }

    void protectEncryptedDocumentFails()
    {
        const QString failure = failureOf([] {
            PdfService::protectWithPassword(
                readSharedFixture("enc_rc4_user_openpassword.pdf"), "abcdef", true, true);
        });
        // The input already carries a user password, and protecting it again must fail with a
        // message about the password.
        QVERIFY2(failure.contains("password"), qPrintable(failure));
    }

    // Lossless: the text reads the same, the pages stay, qpdf finds nothing new, and the result
    // is no larger than qpdf's own strongest lossless rewrite.
    void compress_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *file : {"multicolumn_3p.pdf", "xrefstream_objstm_4p.pdf",
                 "linearized_117p_links.pdf", "form_lo_text_radio_check_combo.pdf",
                 "image_only_300ppi_logo.pdf", "cropbox_offset_20p.pdf"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }

    void compress()
    {
        QFETCH(QString, file);
        const QByteArray original = readSharedFixture(file);
        const QByteArray compressed = PdfService::compress(original);

        QCOMPARE(newCheckProblems(original, compressed), QString());
        QCOMPARE(pdftotext(compressed), pdftotext(original));
        const auto reference = runOnPdf("qpdf",
            {"--object-streams=generate", "--recompress-flate", "--compression-level=9", "{pdf}",
                "-"},
            original);
        // qpdf exits with 3 when it finishes with warnings, which some inputs cause, so 3 is
        // accepted as a usable reference.
        QVERIFY(reference.exitCode == 0 || reference.exitCode == 3);
        QVERIFY2(compressed.size() <= reference.out.size(),
            qPrintable(QStringLiteral("%1 > %2").arg(compressed.size()).arg(reference.out.size())));
    }

    // Every stream is written as the library's writer would write it: decodable ones (empty ones
    // too) Flate-compressed at the best level, lossy and undecodable ones as they were, metadata
    // uncompressed, streams nothing refers to left out. So the result is exactly as large as
    // qpdf's own strongest rewrite.
    void compressTreatsEveryKindOfStream()
    {
        const QByteArray original = streamKinds();
        const QByteArray compressed = PdfService::compress(original);
        const auto reference = runOnPdf("qpdf",
            {"--object-streams=generate", "--recompress-flate", "--compression-level=9", "{pdf}",
                "-"},
            original);
        // Equal, not merely no larger, because this input holds exactly the cases the comment
        // above the function lists.
        QCOMPARE(compressed.size(), reference.out.size());
        // qpdf finds the same (the lossy and the broken stream cannot be decoded) in both.
        QCOMPARE(runOnPdf("qpdf", {"--check", "{pdf}"}, compressed).exitCode,
            runOnPdf("qpdf", {"--check", "{pdf}"}, reference.out).exitCode);

        QPDF before;
        before.processMemoryFile("before", original.constData(), size_t(original.size()));
        QPDF after;
        after.processMemoryFile("after", compressed.constData(), size_t(compressed.size()));
        const auto filterOf = [](QPDFObjectHandle stream) {
            auto filter = stream.getDict().getKey("/Filter");
            return filter.isName() ? QString::fromStdString(filter.getName()) : QString();
        };
        auto kinds = after.getRoot().getKey("/Kinds");
        for (const char *name :
            {"/plain", "/hex", "/predicted", "/lossy", "/broken", "/empty", "/shared"}) {
            auto was = before.getRoot().getKey("/Kinds").getKey(name);
            auto now = kinds.getKey(name);
            // For decodable streams the decoded data must match, since their encoding changes. Hex
            // and predicted streams decode through qpdf_dl_generalized. The lossy and broken
            // streams must keep their raw bytes and filter.
            const bool decodable = QByteArray(name) != "/lossy" && QByteArray(name) != "/broken";
            QCOMPARE(filterOf(now), decodable ? "/FlateDecode" : filterOf(was));
            if (decodable) {
                QCOMPARE(bytesOf(now.getStreamData(qpdf_dl_generalized)),
                    bytesOf(was.getStreamData(qpdf_dl_generalized)));
            } else {
                QCOMPARE(bytesOf(now.getRawStreamData()), bytesOf(was.getRawStreamData()));
            }
        }
        // The same object and generation, so the shared stream was not duplicated.
        QCOMPARE(kinds.getKey("/sharedAgain").getObjGen(), kinds.getKey("/shared").getObjGen());
        QCOMPARE(filterOf(after.getRoot().getKey("/Metadata")), QString());
        QVERIFY(!compressed.contains("unreferenced"));
    }

    // Noise is stored rather than searched at length, yet nothing gets larger than qpdf's own
    // strongest rewrite, and every stream reads back exactly.
    void compressStoresNoise()
    {
        std::map<std::string, std::string> raw;
        const QByteArray original = noisyStreams(raw);
        const QByteArray compressed = PdfService::compress(original);
        const auto reference = runOnPdf("qpdf",
            {"--object-streams=generate", "--recompress-flate", "--compression-level=9", "{pdf}",
                "-"},
            original);
        QCOMPARE(reference.exitCode, 0);
        QVERIFY2(compressed.size() <= reference.out.size(),
            qPrintable(QStringLiteral("%1 > %2").arg(compressed.size()).arg(reference.out.size())));
        QCOMPARE(newCheckProblems(original, compressed), QString());
        QPDF pdf;
        pdf.processMemoryFile("compressed", compressed.constData(), size_t(compressed.size()));
        auto kinds = pdf.getRoot().getKey("/Kinds");
        for (const auto &[key, data] : raw) {
            auto stream = kinds.getKey(key);
            // Even the noise stream carries /FlateDecode: it is stored within Flate data, not left
            // unfiltered.
            QVERIFY(stream.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
            const QByteArray read = bytesOf(stream.getStreamData(qpdf_dl_generalized));
            QVERIFY2(read == QByteArray::fromStdString(data), key.c_str());
        }
        // The text after the noise was compressed, not stored with it.
        QVERIFY(kinds.getKey("/noiseThenText").getRawStreamData()->getSize() < 400 * 1024);
    }

    // Damaged trailers without /Size: the cross-reference stream still gets one, so the result
    // reads without repair.
    void compressWithoutSizeInTheTrailer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("misspelt") << "bad9.pdf";
        QTest::newRow("direct root") << "bad-direct-root.pdf";
    }

    void compressWithoutSizeInTheTrailer()
    {
        QFETCH(QString, file);
        // These files come from the robustness directory, not the shared fixtures.
        QFile input(robustnessDir() + "/" + file);
        QVERIFY(input.open(QIODevice::ReadOnly));
        const QByteArray compressed = PdfService::compress(input.readAll());
        QCOMPARE(qpdfCheckProblems(compressed), QString());
    }

    void compressDamagedFails()
    {
        // A bare header with nothing after it must end in a UserError, not another exception or a
        // result.
        QVERIFY(!failureOf([] { PdfService::compress("%PDF-1.7\nnothing else"); }).isEmpty());
    }

    void fitFontSize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("expected"); // 0: smaller than the start, and as large as fits
        // sqrt(595² + 842²) = sqrt(1062989), about 1031. The start size is then min(0.7 × 1031,
        // 72) = 72.
        const double a4 = std::hypot(595.0, 842.0); // about 1031 points
        QTest::newRow("A4 keeps 72") << "CONFIDENTIAL" << a4 << 72.0;
        QTest::newRow("A4, too wide") << "CONFIDENTIAL - FOR INTERNAL REVIEW ONLY" << a4 << 0.0;
        // A base of 50 gives a start of 0.7 × 50 = 35, which is below 72, and a single letter fits
        // at that size.
        QTest::newRow("small base starts at 0.7 of it") << "A" << 50.0 << 35.0;
        // 300 W's cannot fit at any size, so the result is held at the 6-point floor.
        QTest::newRow("never below 6") << QString(300, QLatin1Char('W')) << 100.0 << 6.0;
    }

    void fitFontSize()
    {
        QFETCH(QString, text);
        QFETCH(double, base);
        QFETCH(double, expected);
        // The text may span at most 80% of the base. For A4 that is 0.8 × 1031 ≈ 825 points, the
        // bound used in watermarkFontSize.
        const double maxWidth = 0.8 * base;
        const double size = PdfService::fitFontSize(text, maxWidth, base);
        if (expected > 0) {
            QCOMPARE(size, expected);
            return;
        }
        QVERIFY(size < std::min(0.7 * base, 72.0));
        QVERIFY(PagePainter::textWidth(text, PdfFont::helveticaBold, size) <= maxWidth);
        // The size must fit while one point more does not, so the result is the largest fit to
        // within one point.
        QVERIFY(PagePainter::textWidth(text, PdfFont::helveticaBold, size + 1) > maxWidth);
    }

    // The grey (120) is drawn with alpha opacity × 255 / 100 after limiting opacity to 1 … 100:
    // over white, the darkest pixel is 255 − 135 × alpha / 255.
    void watermarkOpacity_data()
    {
        QTest::addColumn<int>("opacity");
        QTest::addColumn<int>("alpha");
        // Clamped to 1 %, this gives 255 / 100 = 2.55, truncated to alpha 2.
        QTest::newRow("0 % draws at 1 %") << 0 << 2;
        QTest::newRow("1 %") << 1 << 2;
        QTest::newRow("50 %") << 50 << 127;
        QTest::newRow("100 %") << 100 << 255;
        QTest::newRow("150 % draws at 100 %") << 150 << 255;
    }

    void watermarkOpacity()
    {
        QFETCH(int, opacity);
        QFETCH(int, alpha);
        const QByteArray marked
            = PdfService::addWatermark(blankPage(595, 842), "CONFIDENTIAL", opacity);
        // 135 is white minus the grey 120. For 50 %, alpha is 127 and the expected value is 255 −
        // qRound(135 × 127 / 255) = 255 − 67 = 188. Rendering may be off by up to 2 levels.
        const int expected = 255 - qRound(135.0 * alpha / 255);
        const int darkest = darkestGrey(renderPage(marked, 0));
        QVERIFY2(std::abs(darkest - expected) <= 2,
            qPrintable(QStringLiteral("%1, expected %2").arg(darkest).arg(expected)));
    }

    void watermarkFontSize()
    {
        // A4: the diagonal is about 1031 points, so a short text keeps 72 points.
        QCOMPARE(fontSizes(PdfService::addWatermark(blankPage(595, 842), "CONFIDENTIAL", 18)),
            QList<double> {72});
        const QString wide = "CONFIDENTIAL - FOR INTERNAL REVIEW ONLY";
        const QList<double> sizes
            = fontSizes(PdfService::addWatermark(blankPage(595, 842), wide, 18));
        QCOMPARE(sizes.size(), 1);
        // The wide text must come out smaller than 72 but still within 825 points, 80% of the A4
        // diagonal.
        QVERIFY(sizes.front() < 72);
        QVERIFY(PagePainter::textWidth(wide, PdfFont::helveticaBold, sizes.front()) <= 825);
    }

    // As shown, the text rises from the lower-left to the upper-right corner, whatever the
    // page's /Rotate: the rising diagonal is inked, the falling one is not.
    void watermarkRisesAsShown_data()
    {
        QTest::addColumn<int>("rotation");
        for (int rotation : {0, 90, 180, 270})
            QTest::newRow(qPrintable(QString::number(rotation))) << rotation;
    }

    void watermarkRisesAsShown()
    {
        QFETCH(int, rotation);
        const QByteArray marked
            = PdfService::addWatermark(blankPage(595, 842, rotation), "CONFIDENTIAL DOCUMENT", 100);
        const QImage shown = renderPage(marked, 0, 36);
        const int w = shown.width();
        const int h = shown.height();
        // Counts dark pixels in a patch one fifth of the image wide and high, centred at fractions
        // of the width and height. Image y grows downwards, so (0.3, 0.7) lies lower left and
        // (0.7, 0.3) upper right.
        const auto patch = [&](double fx, double fy) {
            return darkPixels(
                shown, QRect(int(fx * w - w / 10.0), int(fy * h - h / 10.0), w / 5, h / 5));
        };
        const int rising = patch(0.3, 0.7) + patch(0.7, 0.3);
        const int falling = patch(0.3, 0.3) + patch(0.7, 0.7);
        // More than 50 dark pixels on the rising diagonal, and none on the falling one.
        QVERIFY2(rising > 50 && falling == 0,
            qPrintable(QStringLiteral("rising %1, falling %2").arg(rising).arg(falling)));
    }

    void watermarkEveryPage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("4 pages, object streams") << "xrefstream_objstm_4p.pdf";
        QTest::newRow("turned, offset crop box") << "rot90_cropbox_offset_53p.pdf";
        QTest::newRow("form") << "form_lo_text_radio_check_combo.pdf";
    }

    void watermarkEveryPage()
    {
        QFETCH(QString, file);
        const QByteArray original = readSharedFixture(file);
        const QByteArray marked = PdfService::addWatermark(original, "Brouillon été", 30);
        QCOMPARE(newCheckProblems(original, marked), QString());
        const QStringList before = pageTexts(original);
        const QStringList after = pageTexts(marked);
        QCOMPARE(after.size(), before.size());
        // pdftotext reads diagonal text in pieces: compare the letters.
        for (qsizetype page = 0; page < after.size(); ++page)
            QCOMPARE(letters(after[page]), letters(before[page] + "Brouillon été"));
        // The form still works.
        QCOMPARE(PdfService::describeFormFields(marked), PdfService::describeFormFields(original));
    }

    // The watermark sits in the middle of what the page shows, wherever its crop box lies in
    // the media box and however the page is turned.
    void watermarkCentredOnTheVisiblePage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("offset crop box")
            << readSharedFixture(QStringLiteral("cropbox_offset_20p.pdf"));
        QTest::newRow("turned, offset crop box")
            << readSharedFixture(QStringLiteral("rot90_cropbox_offset_53p.pdf"));
        QTest::newRow("turned 270, small crop far from the origin")
            << textDocument({TextPage {400, 300, 270, QPointF(150, 90), {}}});
    }

    void watermarkCentredOnTheVisiblePage()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!bytes.isEmpty());
        const QByteArray marked = PdfService::addWatermark(bytes, "DRAFT", 100);
        const QImage before = renderPage(bytes, 0);
        const QImage after = renderPage(marked, 0);
        // changedArea bounds the pixels that differ. Its centre must lie within 5% of the image
        // size from the image's centre on each axis.
        const QRect changed = changedArea(before, after);
        QVERIFY(!changed.isNull());
        const QPointF offset = QRectF(changed).center() - QRectF(after.rect()).center();
        QVERIFY2(std::abs(offset.x()) < after.width() * 0.05
                && std::abs(offset.y()) < after.height() * 0.05,
            qPrintable(QStringLiteral("ink centred at %1,%2 of a %3 x %4 page")
                           .arg(offset.x())
                           .arg(offset.y())
                           .arg(after.width())
                           .arg(after.height())));
    }

    void extractText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("contains");
        QTest::addColumn<int>("pages");
        QTest::newRow("two columns") << "multicolumn_3p.pdf"
                                     << QStringList {"Two-Column Document with Lorem Ipsum",
                                            "Phasellus adipiscing semper elit."}
                                     << 3;
        QTest::newRow("CJK, PDF 2.0")
            << "unicode_cjk_pdf20.pdf" << QStringList {"令和", "㋿"} << 1;
        QTest::newRow("rotated pages")
            << "rotated_90_180_270_360_arabic.pdf" << QStringList {"habibi"} << 4;
        QTest::newRow("turned 90, offset crop box")
            << "rot90_cropbox_offset_53p.pdf" << QStringList {"Colon Cancer Treatment in the VA"}
            << 53;
        // For the damaged file and the owner-only file no words are required, only the page count
        // and agreement with pdftotext.
        QTest::newRow("one byte missing") << "damaged_one_byte_missing.pdf" << QStringList {} << 1;
        QTest::newRow("owner password only")
            << "enc_rc4_owner_only_nocopy.pdf" << QStringList {} << 1;
    }

    void extractText()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, contains);
        QFETCH(int, pages);
        const QString text = PdfService::extractText(readSharedFixture(file)).text;
        for (const auto &part : contains)
            QVERIFY2(text.contains(part), qPrintable(part));
        // Pages are separated by form feeds, so n pages give n − 1 of them.
        QCOMPARE(text.count(QLatin1Char('\f')), pages - 1);
        // The same characters as pdftotext reads, whatever the layout and hyphenation.
        QCOMPARE(letters(text), letters(pdftotext(readSharedFixture(file))));
    }

    void extractTextOfImagesIsBlank()
    {
        QVERIFY(PdfService::extractText(readSharedFixture("image_only_grayscale.pdf"))
                    .text.trimmed()
                    .isEmpty());
    }

    void extractTextFailures()
    {
        // A user password: the library's own words.
        const QString locked = failureOf(
            [] { PdfService::extractText(readSharedFixture("enc_rc4_user_openpassword.pdf")); });
        // A file with a user password must fail without a password, and the message must mention
        // the password.
        QVERIFY2(locked.contains("password"), qPrintable(locked));
        // Bytes that are not a PDF must fail with a UserError.
        QVERIFY(!failureOf([] { PdfService::extractText("not a PDF"); }).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPdfServiceTransforms)
#include "tst_pdf_service_transforms.moc"
