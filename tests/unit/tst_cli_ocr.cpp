// papyrion-cli ocr, run as the real executable with the real tesseract (the pages are rendered
// in-process): the text on standard output, the progress on standard error, wrong usage, and the
// searchable copy checked with pdftotext, qpdf, poppler and tesseract's own word boxes.
#include "cli_run.h"
#include "file_bytes.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "pdf_tool_checks.h"
#include "scan_fixtures.h"

#include "pdf/page_images.h"
#include "pdf/page_index.h"
#include "pdf/poppler_file.h"
#include "services/pdf_service.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <poppler-qt6.h>

#include <optional>
#include <utility>

using namespace papyrion;
using namespace papyrion::test;

namespace {

constexpr double ocrDpi = 200; // papyrion-cli ocr's default

// Every page of document drawn as displayed at ocrDpi.
QList<QImage> renderPages(const QByteArray &document, const QByteArray &password)
{
    PopplerFile file = openPopplerFile({document, 1, password});
    QList<QImage> images;
    for (int index = 0; file.document && index < file.document->numPages(); ++index)
        images.append(renderPageImage(*file.document, index, ocrDpi));
    return images;
}

// Where tesseract's own hOCR puts word on image, and the line it is on, in points from the
// image's top-left corner. None when tesseract did not read it.
std::optional<std::pair<QRectF, QRectF>> tesseractBoxes(const QImage &image, const QString &word)
{
    QTemporaryDir dir;
    const QString png = dir.filePath("page.png");
    image.save(png);
    const ToolRun run = runTool(QStringLiteral("tesseract"),
        {png, dir.filePath("page"), "-l", "eng", "--dpi", QString::number(ocrDpi), "hocr"});
    QFile hocr(dir.filePath("page.hocr"));
    if (run.exitCode != 0 || !hocr.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString box = QStringLiteral("bbox (\\d+) (\\d+) (\\d+) (\\d+);");
    const QRegularExpression boxes(
        QStringLiteral("ocr_line'[^>]*%1(?:(?!ocr_line).)*?%1[^>]*>%2<").arg(box, word),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = boxes.match(QString::fromUtf8(hocr.readAll()));
    if (!match.hasMatch())
        return std::nullopt;
    const auto rect = [&](int first) {
        const auto points = [&](int n) { return match.captured(n).toDouble() * 72.0 / ocrDpi; };
        return QRectF(QPointF(points(first), points(first + 1)),
            QPointF(points(first + 2), points(first + 3)));
    };
    return std::pair(rect(5), rect(1));
}

// The first rectangle papyrion-cli find gives for word, in the page's unrotated frame.
QRectF foundBox(const QString &path, const QString &word, const QString &passwordFile)
{
    QStringList arguments {"find", path, word};
    if (!passwordFile.isEmpty())
        arguments += {"--password-file", passwordFile};
    const CliRun run = runCli(arguments);
    const QJsonObject rect = QJsonDocument::fromJson(run.out)
                                 .object()["pages"][0]["matches"][0]["rects"][0]
                                 .toObject();
    return QRectF(rect["x"].toDouble(), rect["y"].toDouble(), rect["width"].toDouble(),
        rect["height"].toDouble());
}

// box, given in the frame of a page turned clockwise by rotation, in its unrotated frame.
QRectF unrotated(const QRectF &box, int rotation, const QSizeF &unrotatedSize)
{
    if (rotation == 90)
        return QRectF(box.y(), unrotatedSize.height() - box.right(), box.height(), box.width());
    return box;
}

} // namespace

class TestCliOcr : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString scan;

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty())
            QSKIP("tesseract is not installed");
        scan = dir.filePath("scan.pdf");
        QFile file(scan);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(scannedPdf({"Harbour report", "Final summary"}));
    }

    void textOutProgressErr_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("defaults") << QStringList {};
        QTest::newRow("language and DPI") << QStringList {"--lang", "eng", "--dpi", "150"};
    }

    void textOutProgressErr()
    {
        QFETCH(QStringList, options);
        const CliRun run = runCli(QStringList {"ocr", scan} + options);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(
            run.outText(), "--- Page 1 ---\nHarbour report\n\n--- Page 2 ---\nFinal summary\n");
        QCOMPARE(run.err, "Read page 1 of 2\nRead page 2 of 2\n");
    }

    // The searchable copy: every page without text gets the words tesseract reads where they
    // are drawn; a page with text is left as it is; every page looks exactly as before; qpdf
    // finds nothing wrong; a protected document stays protected with its password.
    void searchable_data()
    {
        QTest::addColumn<int>("rotation"); // of the second scanned page
        QTest::addColumn<QByteArray>("password"); // empty = none
        QTest::newRow("upright") << 0 << QByteArray();
        QTest::newRow("page turned a quarter") << 90 << QByteArray();
        QTest::newRow("protected") << 0 << QByteArray("Quayside-4711");
    }

    void searchable()
    {
        QFETCH(int, rotation);
        QFETCH(QByteArray, password);
        QByteArray input = PdfService::mergeDocuments(
            {scannedPdf({"Harbour report"}), makePdf(1),
                scannedPdf({"Final summary\nSigned at the quay"})});
        if (rotation != 0)
            input = PdfService::rotatePages(input, {PageIndex(2)}, true);
        QString passwordFile;
        if (!password.isEmpty()) {
            input = PdfService::protectWithPassword(input, password, true, true);
            passwordFile = dir.filePath("password.txt");
            writeAll(passwordFile, password + "\n");
        }
        const QString in = dir.filePath("in.pdf");
        const QString out = dir.filePath("searchable.pdf");
        writeAll(in, input);
        QStringList arguments {"ocr", in, "--searchable", out};
        if (!passwordFile.isEmpty())
            arguments += {"--password-file", passwordFile};
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.endsWith("Made 2 pages searchable · 1 page already had text\n"),
            qPrintable(run.err));
        QCOMPARE(run.outText(), QString());

        const QByteArray output = readAll(out);
        QVERIFY(qpdfCheckPasses(output, QString::fromUtf8(password)));
        if (!password.isEmpty()) {
            QVERIFY(PdfService::readProtection(output, password).encrypted);
            QVERIFY(!qpdfCheckPasses(output, QString()));
        }
        const QByteArray plain
            = password.isEmpty() ? output : PdfService::decrypt(output, password);
        QCOMPARE(pageTexts(plain),
            (QStringList {"Harbour report", "Page 1", "Final summary Signed at the quay"}));

        const QList<QImage> before = renderPages(input, password);
        const QList<QImage> after = renderPages(output, password);
        QCOMPARE(after.size(), 3);
        for (int page = 0; page < 3; ++page)
            QVERIFY2(before.at(page) == after.at(page), qPrintable(QString::number(page + 1)));

        // The find bar's box of a word and tesseract's own on the picture, within 1.5 points: a
        // word with another after it on its line, whose letters must reach its end. Along the
        // line, the word's box; across it, the line's, as a find box spans the line whatever
        // the letters. On two cores or more, the last page is read in two bands, one line
        // each, which must both sit where their lines are drawn.
        const QSizeF pageSize(4 * 72, 2.5 * 72);
        for (const QString &text : {QStringLiteral("Final"), QStringLiteral("Signed")}) {
            const auto drawn = tesseractBoxes(before.at(2), text);
            QVERIFY(drawn);
            const QRectF word = unrotated(drawn->first, rotation, pageSize);
            const QRectF line = unrotated(drawn->second, rotation, pageSize);
            const QRectF expected(
                QPointF(word.left(), line.top()), QPointF(word.right(), line.bottom()));
            const QRectF found = foundBox(out, text, passwordFile);
            for (const auto &[ours, theirs] :
                {std::pair(found.left(), expected.left()), std::pair(found.top(), expected.top()),
                    std::pair(found.right(), expected.right()),
                    std::pair(found.bottom(), expected.bottom())})
                QVERIFY2(std::abs(ours - theirs) <= 1.5,
                    qPrintable(QStringLiteral("%1: found %2, drawn %3")
                                   .arg(text, rectText(found), rectText(expected))));
        }
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        const QString usage
            = "usage: papyrion-cli ocr IN [--searchable OUT] [--lang L] [--dpi N]\n";
        QTest::newRow("DPI not a number")
            << QStringList {"ocr", "IN", "--dpi", "high"} << 2 << usage;
        QTest::newRow("no input") << QStringList {"ocr"} << 2 << usage;
        QTest::newRow("searchable without a file")
            << QStringList {"ocr", "IN", "--searchable"} << 2 << usage;
        QTest::newRow("language not installed")
            << QStringList {"ocr", "IN", "--lang", "qqq"} << 1 << "tesseract failed: ";
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        arguments.replaceInStrings(QStringLiteral("IN"), scan);
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.startsWith(err), qPrintable(run.err));
        QCOMPARE(run.outText(), QString());
    }
};

QTEST_MAIN(TestCliOcr)
#include "tst_cli_ocr.moc"
