/*
 * Checks the page operations of PdfService: inspect, password detection, extract, delete,
 * blank-page insertion, rotation, merge and compress. Inputs are generated fixture documents or
 * real-world files read from disk. Most data-driven tests follow one path: build the input, keep a
 * deep copy of its bytes, run the operation inside failureOf, and compare the caught message with
 * the row's expected failure. When the row expects success, checkRewrite confirms the input is
 * unchanged and qpdf reports no problems, and then shape strings, page texts, outlines or labels
 * are compared. The anonymous-namespace helpers reduce results to comparable strings or counts so
 * that a mismatch prints readably.
 */
#include "outline_fixtures.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "test_paths.h"

#include "pdf/pdf_document.h"
#include "pdf/user_error.h"
#include "services/pdf_service.h"

#include <QFile>
#include <QTest>

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// Loads a whole real-world fixture into memory; a missing or unreadable file stops the entire run
// through qFatal instead of failing a single row.
QByteArray readFixture(const QString &name)
{
    QFile file(realWorldFixture(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// "612x792@0 842x595@90 ...", sizes rounded to 0.1 pt, so lists compare with a small tolerance
// and a mismatch prints readably.
QString shape(const QList<PageInfo> &pages)
{
    QStringList parts;
    for (const PageInfo &page : pages) {
        // One token per page, e.g. a 612 by 792 page with rotation 90 gives "612.0x792.0@90"; the
        // rotation is printed exactly as PageInfo holds it.
        parts.append(QStringLiteral("%1x%2@%3")
                         .arg(page.width, 0, 'f', 1)
                         .arg(page.height, 0, 'f', 1)
                         .arg(page.rotation));
    }
    return parts.join(QLatin1Char(' '));
}

// Uses the service's own inspect, so unreadable bytes throw a UserError here; only the page list
// is compared, not the annotation count.
QString shapeOf(const QByteArray &pdf)
{
    return shape(PdfService::inspect(pdf).pages);
}

// The message of the UserError work throws; empty when it succeeds.
QString failureOf(const std::function<void()> &work)
{
    // Only UserError is caught; any other exception leaves this helper and fails the calling test.
    try {
        work();
    } catch (const UserError &error) {
        return error.message();
    }
    // The empty result stands for success, so rows that expect success list an empty QString as
    // their expected failure.
    return {};
}

// Every page's words in sorted order: the same marks on a page give the same words, even where a
// damaged content stream makes pdftotext read them in another order.
QStringList sortedWords(const QStringList &pages)
{
    QStringList result;
    for (const QString &page : pages) {
        // Words are split only at spaces, with runs of spaces dropped, e.g. "b  a" becomes "a b"
        // after the sort.
        QStringList words = page.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        words.sort();
        result.append(words.join(QLatin1Char(' ')));
    }
    return result;
}

// Maps 1-based page numbers to the "Page n" text each generated fixture page carries; 0 maps to an
// empty string, the text of a blank page.
QStringList pageLabels(const QList<int> &numbers)
{
    QStringList labels;
    for (int n : numbers)
        labels.append(n == 0 ? QString() : QStringLiteral("Page %1").arg(n));
    return labels;
}

// Opens the bytes with qpdf directly rather than through PdfService, so field counts do not depend
// on the code under test; an unreadable buffer makes qpdf throw.
int formFieldCount(const QByteArray &pdf)
{
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    qpdf.processMemoryFile("fields", pdf.constData(), size_t(pdf.size()));
    return int(QPDFAcroFormDocumentHelper(qpdf).getFormFields().size());
}

// One page drawing a 64 x 64 RGB image whose data is stored without a filter (stripes, which
// compress well), with an unfiltered content stream; written as it is.
QByteArray rawImagePage()
{
    QPDF pdf;
    pdf.emptyPDF();
    std::string pixels;
    // Each 64-pixel row is 32 red then 32 blue pixels at 3 bytes each, 12288 bytes in all; the
    // explicit length 3 keeps the zero bytes that would otherwise end the literal.
    for (int i = 0; i < 64 * 64; ++i)
        pixels += i % 64 < 32 ? std::string("\xff\0\0", 3) : std::string("\0\0\xff", 3);
    // The stream gets no /Filter key, so its data is stored exactly as the pixel string above.
    auto image = QPDFObjectHandle::newStream(&pdf, pixels);
    image.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(64));
    image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(64));
    image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    image.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    page.replaceKey("/Resources", QPDFObjectHandle::parse("<< /XObject << >> >>"));
    // pageStreams looks the image up under this same /Im1 name, directly in the page's own
    // /Resources.
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Im1", image);
    std::string content;
    // The image is drawn 50 times at 200 by 200 points, giving a repetitive content stream that
    // compresses well.
    for (int i = 0; i < 50; ++i)
        content += "q 200 0 0 200 72 400 cm /Im1 Do Q\n";
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // Both settings together keep every stream as written, so the input starts with no filter on
    // either stream.
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return QByteArray(
        reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// The page's image and content streams: filter (empty for none) and encoded bytes.
struct PageStreams
{
    // imageData holds the encoded bytes as stored; an empty filter means the stream has no /Filter
    // name.
    QByteArray imageFilter, imageData, contentFilter;
};

// Only works on pages built like rawImagePage: page 0 must carry /Resources /XObject /Im1 itself
// and a single /Contents stream.
PageStreams pageStreams(const QByteArray &bytes)
{
    auto document = PdfDocument::load(bytes);
    auto page = document.page(0);
    auto image = page.getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im1");
    auto content = page.getObjectHandle().getKey("/Contents");
    // Returns the filter only when /Filter is a single name; an absent key or a filter array gives
    // an empty result.
    const auto filter = [](QPDFObjectHandle stream) {
        auto name = stream.getDict().getKey("/Filter");
        return name.isName() ? QByteArray::fromStdString(name.getName()) : QByteArray();
    };
    // Raw data is taken without decoding, so a test can tell whether the stored bytes themselves
    // were kept or re-encoded.
    const auto raw = image.getRawStreamData();
    return {filter(image),
        QByteArray(reinterpret_cast<const char *>(raw->getBuffer()), qsizetype(raw->getSize())),
        filter(content)};
}

// A default-size page with only the rotation set; nullopt writes no /Rotate, so the page takes
// whatever rotation the page tree gives it.
FixturePage letter(std::optional<int> rotation = std::nullopt)
{
    return FixturePage {.rotation = rotation};
}

} // namespace

class TestPdfServicePages : public QObject
{
    Q_OBJECT

private:
    // A result every page operation must meet: a clean file and untouched input.
    void checkRewrite(const QByteArray &input, const QByteArray &before, const QByteArray &output)
    {
        // before is a deep copy made ahead of the call, so equality shows the operation left the
        // caller's buffer unchanged.
        QCOMPARE(input, before);
        QVERIFY(!output.isEmpty());
        // An empty string from qpdfCheckProblems means the output passes qpdf's check without
        // problems.
        QCOMPARE(qpdfCheckProblems(output), QString());
    }

private Q_SLOTS:
    // Each row gives a FixtureDocument (its pages and an optional rotation inherited from the page
    // tree), the expected shape string, and the total annotation count.
    void inspect_data()
    {
        QTest::addColumn<FixtureDocument>("document");
        QTest::addColumn<QString>("expectedShape");
        QTest::addColumn<int>("expectedAnnotations");

        // Annotation counts add up across pages: 3 on the first and 2 on the second give 5.
        QTest::newRow("sizes and annotations 3 + 2")
            << FixtureDocument {{FixturePage {.annotations = 3},
                                    FixturePage {.width = 842, .height = 595, .annotations = 2}},
                   std::nullopt}
            << "612.0x792.0@0 842.0x595.0@0" << 5;
        // The raw /Rotate values are reported turned into 0 to 270: 360 gives 0, -90 gives 270,
        // 450 gives 90 and -270 gives 90.
        QTest::newRow("rotations written unnormalised")
            << FixtureDocument {{letter(90), letter(180), letter(270), letter(360), letter(-90),
                                    letter(450), letter(-270)},
                   std::nullopt}
            << "612.0x792.0@90 612.0x792.0@180 612.0x792.0@270 612.0x792.0@0 612.0x792.0@270 "
               "612.0x792.0@90 612.0x792.0@90"
            << 0;
        // A page without /Rotate takes the tree's 90, while an explicit 0 or 180 overrides it.
        QTest::newRow("rotation inherited from the page tree")
            << FixtureDocument {{letter(), letter(0), letter(180)}, 90}
            << "612.0x792.0@90 612.0x792.0@0 612.0x792.0@180" << 0;
        // The reported size is the crop box's width and height, and a 90 rotation does not swap
        // them: 396 by 648 stays "396.0x648.0@90".
        QTest::newRow("crop box offset")
            << FixtureDocument {{FixturePage {.cropBox = QRectF(37, 37, 538, 718)},
                                    FixturePage {
                                        .rotation = 90, .cropBox = QRectF(108, 72, 396, 648)}},
                   std::nullopt}
            << "538.0x718.0@0 396.0x648.0@90" << 0;
        // On the second page the box spans x 100 to 350 and y 50 to 350; clipped to the 300 by 400
        // media box it measures 200 by 300.
        QTest::newRow("crop box beyond the media box is clipped") << FixtureDocument {
            {FixturePage {.width = 300, .height = 400, .cropBox = QRectF(-50, 100, 500, 500)},
                FixturePage {.width = 300, .height = 400, .cropBox = QRectF(100, 50, 250, 300)}},
            std::nullopt} << "300.0x400.0@0 200.0x300.0@0" << 0;
    }

    void inspect()
    {
        QFETCH(FixtureDocument, document);
        QFETCH(QString, expectedShape);
        QFETCH(int, expectedAnnotations);

        const QByteArray pdf = makePdf(document);
        const DocumentInfo info = PdfService::inspect(pdf);
        // pageCount and the page list must both match the number of fixture pages.
        QCOMPARE(info.pageCount, document.pages.size());
        QCOMPARE(info.pages.size(), document.pages.size());
        QCOMPARE(shape(info.pages), expectedShape);
        QCOMPARE(info.annotationCount, expectedAnnotations);

        // poppler reads the same shape.
        QTemporaryDir dir;
        // The external reader takes a path, so the bytes go to a file in a temporary directory
        // that is removed when dir goes out of scope.
        const QString path = dir.filePath(QStringLiteral("inspect.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        file.close();
        QCOMPARE(shape(pdfinfoPages(path, 1, info.pageCount)), expectedShape);
    }

    // Sets a real /Rotate through qpdf on a loaded document and saves it, bypassing the fixture
    // writer.
    void inspectRoundsRealRotation()
    {
        const QByteArray pdf = makePdf(1);
        auto document = PdfDocument::load(pdf);
        document.page(0).getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newReal("89.9"));
        // 89.9 comes out as 90, so a real rotation is rounded rather than truncated to 89.
        QCOMPARE(shapeOf(document.save()), QStringLiteral("612.0x792.0@90"));
    }

    // Only a required user password counts: owner-only files open without one, and damaged,
    // foreign or empty bytes give false rather than an exception.
    void isPasswordProtected_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("expected");

        QTest::newRow("plain") << makePdf(1) << false;
        QTest::newRow("rc4 user password") << readFixture("enc_rc4_user_openpassword.pdf") << true;
        QTest::newRow("aes-256 user password")
            << readFixture("enc_aes256_r6_unicode_pw.pdf") << true;
        QTest::newRow("owner password only")
            << readFixture("enc_aes128_owner_only_noprint.pdf") << false;
        // Keeps only the first 300 bytes of a two-page file.
        QTest::newRow("damaged beyond repair") << makePdf(2).left(300) << false;
        QTest::newRow("not a pdf") << QByteArray("hello, world\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void isPasswordProtected()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, expected);

        // The test fails if isPasswordProtected throws, so every row, empty bytes included, must
        // come back as a plain bool.
        QCOMPARE(PdfService::isPasswordProtected(bytes), expected);
        // Whatever cannot be loaded fails to inspect: for want of a password with that sentence,
        // else with a sentence from the PDF library.
        const QString failure = failureOf([&] { PdfService::inspect(bytes); });
        // Rows that load, such as plain and owner-only files, have no failure message to check.
        if (failure.isEmpty())
            return;
        if (expected) {
            QCOMPARE(failure, QStringLiteral("The document is protected with a password."));
            return;
        }
        // Any other load failure must carry the read prefix and end with a full stop, whatever the
        // library's own sentence.
        QVERIFY2(failure.startsWith(QLatin1String("The document could not be read: ")),
            qPrintable(failure));
        QVERIFY(failure.endsWith(QLatin1Char('.')));
    }

    void unreadableInputFailsEveryOperation()
    {
        // Begins like a PDF but holds no readable structure.
        const QByteArray garbage("%PDF-1.7\nnot really\n");
        const QList<std::function<void()>> operations {
            [&] { PdfService::inspect(garbage); },
            [&] {
                // A valid first part does not rescue the merge: the unreadable second part must
                // still produce the read failure.
                PdfService::mergeBytes({makePdf(1), garbage});
            },
            [&] { PdfService::extractPages(garbage, {PageIndex(0)}); },
            [&] { PdfService::deletePages(garbage, {PageIndex(0)}); },
            [&] { PdfService::insertBlankPage(garbage, PageIndex(0)); },
            [&] { PdfService::rotatePage(garbage, PageIndex(0)); },
            [&] { PdfService::rotateAllPages(garbage); },
            [&] { PdfService::rotatePages(garbage, {PageIndex(0)}, true); },
        };
        for (const auto &operation : operations) {
            const QString failure = failureOf(operation);
            QVERIFY2(failure.startsWith(QLatin1String("The document could not be read: ")),
                qPrintable(failure));
        }
    }

    void extractPages_data()
    {
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<QList<int>>("expectedPages"); // 1-based numbers of the kept pages
        QTest::addColumn<QString>("expectedFailure");

        // Output follows document order whatever the request order, and a repeated index yields
        // its page once: 0-based {2, 0, 2} keeps pages 1 and 3.
        QTest::newRow("document order, repeats once")
            << QList<int> {2, 0, 2} << QList<int> {1, 3} << QString();
        QTest::newRow("last page") << QList<int> {4} << QList<int> {5} << QString();
        QTest::newRow("every page")
            << QList<int> {4, 3, 2, 1, 0} << QList<int> {1, 2, 3, 4, 5} << QString();
        QTest::newRow("nothing") << QList<int> {} << QList<int> {}
                                 << "Select at least one page to extract.";
        // Index 5 equals the page count of 5; the message shows it 1-based as page 6, and the
        // earlier valid indexes do not produce partial output.
        QTest::newRow("index == count after valid ones") << QList<int> {
            0, 1, 5} << QList<int> {} << "Page 6 does not exist (the document has 5).";
        // -1 is reported as page 0 because the message adds one to the index.
        QTest::newRow("negative") << QList<int> {-1} << QList<int> {}
                                  << "Page 0 does not exist (the document has 5).";
    }

    void extractPages()
    {
        QFETCH(QList<int>, indexes);
        QFETCH(QList<int>, expectedPages);
        QFETCH(QString, expectedFailure);

        const QByteArray input = makePdf(5);
        // Deep copy for checkRewrite, so a change made through shared data would still show.
        const QByteArray before(input.constData(), input.size());
        QByteArray output;
        // output is assigned only when the call returns, so it stays empty on failure.
        QCOMPARE(failureOf([&] { output = PdfService::extractPages(input, pageIndexes(indexes)); }),
            expectedFailure);
        if (!expectedFailure.isEmpty())
            return;
        checkRewrite(input, before, output);
        QCOMPARE(pageTexts(output), pageLabels(expectedPages));
    }

    void deletePages_data()
    {
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<QList<int>>("expectedPages"); // 1-based numbers of the pages left
        QTest::addColumn<QString>("expectedFailure");

        const QString keepOne = QStringLiteral("A document must keep at least one page.");
        // Removing 0-based 3 and 1 takes out pages 4 and 2, leaving 1, 3 and 5.
        QTest::newRow("some, any order") << QList<int> {3, 1} << QList<int> {1, 3, 5} << QString();
        QTest::newRow("all but one") << QList<int> {0, 1, 2, 4} << QList<int> {4} << QString();
        // Unlike extraction, an empty list is accepted and returns every page.
        QTest::newRow("nothing") << QList<int> {} << QList<int> {1, 2, 3, 4, 5} << QString();
        QTest::newRow("every page") << QList<int> {0, 1, 2, 3, 4} << QList<int> {} << keepOne;
        // Repeated indexes still cover all five pages, so the request is refused just like the
        // plain full list.
        QTest::newRow("every page with repeats")
            << QList<int> {4, 0, 1, 1, 2, 3, 4} << QList<int> {} << keepOne;
        QTest::newRow("index == count")
            << QList<int> {5} << QList<int> {} << "Page 6 does not exist (the document has 5).";
    }

    void deletePages()
    {
        QFETCH(QList<int>, indexes);
        QFETCH(QList<int>, expectedPages);
        QFETCH(QString, expectedFailure);

        const QByteArray input = makePdf(5);
        const QByteArray before(input.constData(), input.size());
        QByteArray output;
        QCOMPARE(failureOf([&] { output = PdfService::deletePages(input, pageIndexes(indexes)); }),
            expectedFailure);
        if (!expectedFailure.isEmpty())
            return;
        checkRewrite(input, before, output);
        QCOMPARE(pageTexts(output), pageLabels(expectedPages));
    }

    void removingPagesDropsTheirFormFields_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<int>("expectedFields");

        // The two fields sit on page 2.
        QTest::newRow("delete the fields' page") << true << QList<int> {1} << 0;
        QTest::newRow("delete another page") << true << QList<int> {2} << 2;
        QTest::newRow("extract the fields' page") << false << QList<int> {1} << 2;
        // Extracting pages 1 and 3 leaves page 2 behind, and its fields with it.
        QTest::newRow("extract other pages") << false << QList<int> {0, 2} << 0;
    }

    void removingPagesDropsTheirFormFields()
    {
        QFETCH(bool, deleting);
        QFETCH(QList<int>, indexes);
        QFETCH(int, expectedFields);

        const QByteArray input = readFixture("webcapture_links_fields_3p.pdf");
        // Precondition on the fixture itself, so a changed file cannot make the rows pass by
        // accident.
        QCOMPARE(formFieldCount(input), 2);
        const QByteArray output = deleting ? PdfService::deletePages(input, pageIndexes(indexes))
                                           : PdfService::extractPages(input, pageIndexes(indexes));
        QCOMPARE(formFieldCount(output), expectedFields);
        QCOMPARE(qpdfCheckProblems(output), QString());
    }

    void insertBlankPage_data()
    {
        QTest::addColumn<FixtureDocument>("document");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expectedShape");
        QTest::addColumn<QStringList>("expectedTexts");
        QTest::addColumn<QString>("expectedFailure");

        // The third page's crop box makes its visible size 800 by 500 inside an 842 by 595 media
        // box.
        const FixtureDocument mixed {
            {letter(), FixturePage {.width = 400, .height = 300, .rotation = 90},
                FixturePage {.width = 842, .height = 595, .cropBox = QRectF(21, 0, 800, 500)}}};
        // The index names the page after which the blank page goes; after a letter page the new
        // page is also 612 by 792 and unrotated.
        QTest::newRow("after the first")
            << mixed << 0 << "612.0x792.0@0 612.0x792.0@0 400.0x300.0@90 800.0x500.0@0"
            << QStringList {"Page 1", "", "Page 2", "Page 3"} << QString();
        // The blank page copies the previous page's 400 by 300 size but not its 90 rotation.
        QTest::newRow("after a rotated page: unrotated")
            << mixed << 1 << "612.0x792.0@0 400.0x300.0@90 400.0x300.0@0 800.0x500.0@0"
            << QStringList {"Page 1", "Page 2", "", "Page 3"} << QString();
        // The size copied is the crop box's 800 by 500, not the 842 by 595 media box.
        QTest::newRow("after the last: the visible size of the last")
            << mixed << 2 << "612.0x792.0@0 400.0x300.0@90 800.0x500.0@0 800.0x500.0@0"
            << QStringList {"Page 1", "Page 2", "Page 3", ""} << QString();
        // With 90 inherited from the tree, the neighbours keep 90 while the blank page is
        // explicitly 0.
        QTest::newRow("rotation inherited by the others only")
            << FixtureDocument {{letter(), letter()}, 90} << 0
            << "612.0x792.0@90 612.0x792.0@0 612.0x792.0@90" << QStringList {"Page 1", "", "Page 2"}
            << QString();
        // Inserting after index 3 of a 3-page document is refused with the 1-based page 4.
        QTest::newRow("index == count") << mixed << 3 << QString() << QStringList()
                                        << "Page 4 does not exist (the document has 3).";
        QTest::newRow("negative") << mixed << -1 << QString() << QStringList()
                                  << "Page 0 does not exist (the document has 3).";
    }

    void insertBlankPage()
    {
        QFETCH(FixtureDocument, document);
        QFETCH(int, index);
        QFETCH(QString, expectedShape);
        QFETCH(QStringList, expectedTexts);
        QFETCH(QString, expectedFailure);

        const QByteArray input = makePdf(document);
        const QByteArray before(input.constData(), input.size());
        QByteArray output;
        QCOMPARE(failureOf([&] { output = PdfService::insertBlankPage(input, PageIndex(index)); }),
            expectedFailure);
        if (!expectedFailure.isEmpty())
            return;
        checkRewrite(input, before, output);
        QCOMPARE(shapeOf(output), expectedShape);
        // The blank page contributes an empty text at its position.
        QCOMPARE(pageTexts(output), expectedTexts);
    }

    void rotatePageFourTimesReturns_data()
    {
        QTest::addColumn<FixtureDocument>("document");
        QTest::addColumn<QList<int>>("expectedSteps"); // rotation of page 2 after each call

        // Each list gives page 2's rotation after one, two, three and four clockwise turns.
        QTest::newRow("from 0") << FixtureDocument {{letter(), letter(), letter()}, std::nullopt}
                                << QList<int> {90, 180, 270, 0};
        QTest::newRow("from 360") << FixtureDocument {{letter(), letter(360), letter()},
            std::nullopt} << QList<int> {90, 180, 270, 0};
        // -90 counts as 270, so the first turn wraps to 0.
        QTest::newRow("from -90") << FixtureDocument {{letter(), letter(-90), letter()},
            std::nullopt} << QList<int> {0, 90, 180, 270};
        // The inherited 180 is the starting point for the turned page, so its first turn gives
        // 270.
        QTest::newRow("from inherited 180") << FixtureDocument {{letter(), letter(), letter()}, 180}
                                            << QList<int> {270, 0, 90, 180};
    }

    void rotatePageFourTimesReturns()
    {
        QFETCH(FixtureDocument, document);
        QFETCH(QList<int>, expectedSteps);

        const QByteArray input = makePdf(document);
        const DocumentInfo start = PdfService::inspect(input);
        QByteArray current = input;
        for (int expected : expectedSteps) {
            // Each step feeds the previous output back in, so every call works on an already
            // rewritten file.
            current = PdfService::rotatePage(current, PageIndex(1));
            const DocumentInfo info = PdfService::inspect(current);
            QCOMPARE(info.pages.at(1).rotation, expected);
            // The neighbouring pages must be equal to their starting PageInfo after every turn,
            // not just at the end.
            QCOMPARE(info.pages.at(0), start.pages.at(0));
            QCOMPARE(info.pages.at(2), start.pages.at(2));
        }
        // Four turns bring the whole document back to its starting shape.
        QCOMPARE(shapeOf(current), shape(start.pages));
        QCOMPARE(qpdfCheckProblems(current), QString());
        QCOMPARE(pageTexts(current), pageLabels({1, 2, 3}));
        // Uses the original input; index 3 of a three-page document is reported as page 4.
        QCOMPARE(failureOf([&] { PdfService::rotatePage(input, PageIndex(3)); }),
            QStringLiteral("Page 4 does not exist (the document has 3)."));
    }

    void rotateAllPages()
    {
        // The tree gives 180 to the page without /Rotate, and each listed value is turned one step
        // clockwise.
        const QByteArray input = makePdf(FixtureDocument {
            {letter(), letter(90), letter(270), letter(360), letter(-90), letter(0)}, 180});
        const QByteArray before(input.constData(), input.size());
        const QByteArray output = PdfService::rotateAllPages(input);
        checkRewrite(input, before, output);
        QList<int> rotations;
        for (const PageInfo &page : PdfService::inspect(output).pages)
            rotations.append(page.rotation);
        // Traced: inherited 180 to 270, 90 to 180, 270 to 0, 360 (0) to 90, -90 (270) to 0, and 0
        // to 90.
        QCOMPARE(rotations, (QList<int> {270, 180, 0, 90, 0, 90}));
    }

    void rotatePages_data()
    {
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<bool>("clockwise");
        QTest::addColumn<QList<int>>("expectedRotations");
        QTest::addColumn<QString>("expectedFailure");

        // The pages start at 0, 90, -90 (270) and inherited nothing.
        QTest::newRow("clockwise")
            << QList<int> {0, 1} << true << QList<int> {90, 180, 270} << QString();
        // Counter-clockwise from 0 wraps to 270.
        QTest::newRow("counter-clockwise from 0 is 270")
            << QList<int> {0} << false << QList<int> {270, 90, 270} << QString();
        QTest::newRow("counter-clockwise from -90 is 180")
            << QList<int> {2} << false << QList<int> {0, 90, 180} << QString();
        // Three mentions of page 3 turn it once, from 270 to 0.
        QTest::newRow("repeats turn once")
            << QList<int> {2, 2, 2} << true << QList<int> {0, 90, 0} << QString();
        QTest::newRow("nothing") << QList<int> {} << true << QList<int> {}
                                 << "Select at least one page to rotate.";
        // An invalid index after valid ones refuses the whole request rather than rotating the
        // valid pages.
        QTest::newRow("invalid after valid") << QList<int> {0, 1, 3} << true << QList<int> {}
                                             << "Page 4 does not exist (the document has 3).";
    }

    void rotatePages()
    {
        QFETCH(QList<int>, indexes);
        QFETCH(bool, clockwise);
        QFETCH(QList<int>, expectedRotations);
        QFETCH(QString, expectedFailure);

        // No tree rotation here, so each page starts from its own value.
        const QByteArray input = makePdf({letter(), letter(90), letter(-90)});
        const QByteArray before(input.constData(), input.size());
        QByteArray output;
        QCOMPARE(failureOf([&] {
            output = PdfService::rotatePages(input, pageIndexes(indexes), clockwise);
        }),
            expectedFailure);
        if (!expectedFailure.isEmpty())
            return;
        checkRewrite(input, before, output);
        QList<int> rotations;
        for (const PageInfo &page : PdfService::inspect(output).pages)
            rotations.append(page.rotation);
        QCOMPARE(rotations, expectedRotations);
    }

    void rotatePagesRefusesAnEmptyListBeforeLoading()
    {
        // The bytes are not a PDF, yet the selection message wins, so the empty list is checked
        // before any loading.
        QCOMPARE(failureOf([] { PdfService::rotatePages(QByteArray("not a pdf"), {}, false); }),
            QStringLiteral("Select at least one page to rotate."));
    }

    void nextRotation_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<bool>("clockwise");
        QTest::addColumn<int>("expected");

        QTest::newRow("0 cw") << 0 << true << 90;
        QTest::newRow("270 cw wraps") << 270 << true << 0;
        QTest::newRow("0 ccw wraps") << 0 << false << 270;
        QTest::newRow("90 ccw") << 90 << false << 0;
        // 360 counts as 0, so one clockwise step gives 90.
        QTest::newRow("360 cw") << 360 << true << 90;
        // -90 counts as 270, so one counter-clockwise step gives 180.
        QTest::newRow("-90 ccw") << -90 << false << 180;
    }

    void nextRotation()
    {
        QFETCH(int, rotation);
        QFETCH(bool, clockwise);
        QFETCH(int, expected);
        QCOMPARE(PdfService::nextRotation(rotation, clockwise), expected);
        // The one-argument form is compared only on clockwise rows, where it must give the same
        // result.
        if (clockwise)
            QCOMPARE(PdfService::nextRotation(rotation), expected);
    }

    void mergeKeepsEveryPageShape_data()
    {
        QTest::addColumn<QList<QByteArray>>("documents");

        // Five annotations over the first two pages, plus a narrow page turned 90.
        const QByteArray mixed = makePdf({FixturePage {.annotations = 3},
            FixturePage {.width = 842, .height = 595, .annotations = 2},
            FixturePage {.width = 200, .height = 700, .rotation = 90}});
        // Text placed relative to a far-off crop box is only visible if the box moves to 0, 0.
        const QByteArray cropped = makePdf(
            FixtureDocument {{FixturePage {.cropBox = QRectF(300, 400, 250, 300), .annotations = 1},
                                 FixturePage {.width = 595, .height = 842}},
                270});
        // Three parts of different origin; the plain one-page document comes last.
        QTest::newRow("generated sizes, rotations, crop boxes, annotations")
            << QList<QByteArray> {mixed, cropped, makePdf(1)};
        QTest::newRow("one document") << QList<QByteArray> {mixed};
        QTest::newRow("rotated 90 180 270 360")
            << QList<QByteArray> {readFixture("rotated_90_180_270_360_arabic.pdf"), mixed};
        QTest::newRow("rotated and cropped")
            << QList<QByteArray> {readFixture("rot90_cropbox_offset_53p.pdf")};
        QTest::newRow("crop box with offset, damaged streams")
            << QList<QByteArray> {readFixture("cropbox_offset_20p.pdf")};
        // An owner-only password does not stop a merge; the file opens without one.
        QTest::newRow("owner password only")
            << QList<QByteArray> {readFixture("enc_rc4_owner_only_nocopy.pdf"), makePdf(1)};
    }

    void mergeKeepsEveryPageShape()
    {
        QFETCH(QList<QByteArray>, documents);

        QList<QByteArray> before;
        QList<PageInfo> expectedPages;
        QStringList expectedTexts;
        for (const QByteArray &document : documents) {
            // Deep copies of each input, compared after the merge to show none was changed.
            before.append(QByteArray(document.constData(), document.size()));
            // The expected pages are every part's pages in input order, as the service reports
            // them before merging.
            expectedPages += PdfService::inspect(document).pages;
            // Words are sorted per page so a page whose text comes out in another reading order
            // still compares equal.
            expectedTexts += sortedWords(pageTexts(document));
        }

        const QByteArray merged = PdfService::mergeBytes(documents);
        QCOMPARE(documents, before);
        QCOMPARE(qpdfCheckProblems(merged), QString());
        const DocumentInfo info = PdfService::inspect(merged);
        QCOMPARE(info.pageCount, expectedPages.size());
        QCOMPARE(shape(info.pages), shape(expectedPages));
        // The merged file keeps no annotations, while the word check below shows their appearances
        // still show as page text.
        QCOMPARE(info.annotationCount, 0);
        // Same words on every page, annotation appearances included.
        QCOMPARE(sortedWords(pageTexts(merged)), expectedTexts);
    }

    // Redrawn pages keep their bookmarks and labels: each part's, on its pages, in order.
    void mergeKeepsBookmarksAndLabels()
    {
        // Part A fills pages 1 to 6, the plain page is 7 and part B fills 8 to 13.
        const QByteArray merged
            = PdfService::mergeBytes({makeOutlinedPdf("A "), makePdf(1), makeOutlinedPdf("B ")});
        QCOMPARE(qpdfCheckProblems(merged), QString());
        QStringList expected;
        // B's entries point 7 pages later than A's, past A's six pages and the plain page.
        for (const auto &[tag, offset] : {std::pair {"A ", 0}, std::pair {"B ", 7}}) {
            for (const auto &[title, page] :
                {std::pair {"Cover", 1}, {"Preface", 2}, {"Chapter 1", 3}, {"  Section 1.1", 4},
                    {"  Section 1.2", 5}, {"Chapter 2", 6}, {"Website", 0}}) {
                const QString name = QString::fromUtf8(title);
                // Titles written with leading spaces are children; the expected line keeps the
                // two-space indent before the tag, e.g. B's "  Section 1.1" on page 4 becomes "  B
                // Section 1.1: 11".
                const QString indent = name.startsWith(' ') ? QStringLiteral("  ") : QString();
                expected.append(indent + QString::fromUtf8(tag) + name.trimmed() + ": "
                    + (page ? QString::number(page + offset) : QStringLiteral("none")));
            }
        }
        QCOMPARE(qpdfOutline(merged), expected);
        // Each part keeps its own labels, and the plain page in the middle restarts numbering at
        // "1".
        QCOMPARE(qpdfPageLabels(merged),
            (QStringList {"i", "ii", "1", "2", "3", "4", "1", "i", "ii", "1", "2", "3", "4"}));
    }

    void mergeFlattensFormFields()
    {
        // The fixture form document has one page, so the merge gives two.
        const QByteArray form = readFixture("form_lo_text_radio_check_combo.pdf");
        const QByteArray merged = PdfService::mergeBytes({form, makePdf(1)});
        QCOMPARE(qpdfCheckProblems(merged), QString());
        // Fields are gone, and no annotation remains to hold them.
        QCOMPARE(formFieldCount(merged), 0);
        QCOMPARE(PdfService::inspect(merged).annotationCount, 0);
        // The field values were drawn from appearances that qpdf generated.
        const QStringList texts = pageTexts(merged);
        QCOMPARE(texts.size(), 2);
        // Both field values must now be ordinary page text on the form's page.
        QVERIFY2(texts.at(0).contains(QLatin1String("Alice")), qPrintable(texts.at(0)));
        QVERIFY2(texts.at(0).contains(QLatin1String("Bob")), qPrintable(texts.at(0)));
        QCOMPARE(texts.at(1), QStringLiteral("Page 1"));
    }

    // A page operation copies image data as it was stored, where compress packs it; other
    // unfiltered streams are compressed on every save.
    void pageOperationsCopyImageDataAsStored()
    {
        const QByteArray input = rawImagePage();
        const PageStreams before = pageStreams(input);
        // Precondition: rawImagePage stored the image with no filter.
        QCOMPARE(before.imageFilter, QByteArray());

        const QByteArray rotated = PdfService::rotatePage(input, PageIndex(0));
        QCOMPARE(qpdfCheckProblems(rotated), QString());
        const PageStreams after = pageStreams(rotated);
        // A rotation leaves the image unfiltered and byte-identical to the input.
        QCOMPARE(after.imageFilter, QByteArray());
        QCOMPARE(after.imageData, before.imageData);
        // The content stream, unfiltered in the input, comes back Flate-compressed.
        QCOMPARE(after.contentFilter, QByteArray("/FlateDecode"));

        const PageStreams compressed = pageStreams(PdfService::compress(input));
        QCOMPARE(compressed.imageFilter, QByteArray("/FlateDecode"));
        // The striped 12288-byte image must shrink to under a tenth of its size, below 1228 bytes.
        QVERIFY(compressed.imageData.size() < before.imageData.size() / 10);
    }

    void mergeFailsOnAProtectedInput()
    {
        // The second input requires a user password, so the merge cannot read it.
        const QString failure = failureOf([] {
            PdfService::mergeBytes({makePdf(2), readFixture("enc_rc4_user_openpassword.pdf")});
        });
        // Only the word "password" is required, not an exact sentence.
        QVERIFY2(failure.contains(QLatin1String("password")), qPrintable(failure));
    }
};

// Runs the tests without a GUI application; the moc include below is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestPdfServicePages)
#include "tst_pdf_service_pages.moc"
