// papyrion-cli find, run as the real executable: the pages, counts, texts and rectangles it
// prints (rectangles where pdftotext -bbox puts the words), its options, and its failures.
#include "cli_run.h"
#include "file_bytes.h"
#include "markup_fixtures.h"
#include "pdf_checks.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion::test;

namespace {

// pdftotext -bbox's boxes of the words of one page (1-based) that read `word`: points from the
// top-left corner of the crop box, in reading order.
QList<QRectF> pdftotextBoxes(const QString &path, int page, const QString &word)
{
    // The same number goes to both -f and -l, so only that one page is read.
    const QString number = QString::number(page);
    // -cropbox makes the coordinates count from the crop box's corner, and "-" sends the result to
    // standard output.
    const ToolRun run = runTool(QStringLiteral("pdftotext"),
        {QStringLiteral("-bbox"), QStringLiteral("-cropbox"), QStringLiteral("-f"), number,
            QStringLiteral("-l"), number, path, QStringLiteral("-")});
    // Captures xMin, yMin, xMax, yMax and the word's text. The pattern is static, so it is
    // compiled once.
    static const QRegularExpression pattern(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<QRectF> boxes;
    for (const auto &m : pattern.globalMatch(QString::fromUtf8(run.out))) {
        // The comparison is exact and case-sensitive, so "Harbour" and "harbour" find different
        // words.
        if (m.captured(5) == word) {
            // The first two captures give the top-left corner and the last two the bottom-right.
            boxes.append(QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
        }
    }
    return boxes;
}

// Missing keys read as 0.
QRectF rectOf(const QJsonValue &value)
{
    const QJsonObject rect = value.toObject();
    return QRectF(rect.value("x").toDouble(), rect.value("y").toDouble(),
        rect.value("width").toDouble(), rect.value("height").toDouble());
}

bool near(const QRectF &a, const QRectF &b)
{
    // Each edge may differ by strictly less than one point.
    const auto close = [](double x, double y) { return std::abs(x - y) < 1.0; };
    return close(a.left(), b.left()) && close(a.right(), b.right()) && close(a.top(), b.top())
        && close(a.bottom(), b.bottom());
}

QString describe(const QRectF &r)
{
    // Used only in failure messages.
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestCliFind : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // The report's path, set in initTestCase and used by every test.
    QString report;

private Q_SLOTS:
    void initTestCase()
    {
        // Page 3 is cropped: its rectangles count from the crop box's corner, not the media box's.
        report = dir.filePath("report.pdf");
        // Page 2 has no "harbour" and page 4 has none either, so the default search finds three
        // matches, two on page 1 and one on page 3.
        writeAll(report,
            textDocument({TextPage {.lines = {"Harbour report for", "the harbour master"}},
                TextPage {.lines = {"nothing to see"}},
                TextPage {.cropOffset = QPointF(50, 80), .lines = {"ships in HARBOUR"}},
                TextPage {.lines = {"the end"}}}));
    }

    void rectanglesWherePdftotextPutsTheWords()
    {
        // The search ignores case by default, so "harbour" also finds "Harbour" and "HARBOUR".
        const CliRun run = runCli({"find", report, "harbour"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        QJsonParseError error;
        const QJsonObject root = QJsonDocument::fromJson(run.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(root.value("matchCount").toInt(), 3);
        const QJsonArray pages = root.value("pages").toArray();
        // Only pages with a match are listed, so pages 2 and 4 are absent.
        QCOMPARE(pages.size(), 2);

        const QList<int> numbers {1, 3};
        // Each match's text is reported as printed on the page, not in the query's case.
        const QList<QStringList> texts {{"Harbour", "harbour"}, {"HARBOUR"}};
        for (int p = 0; p < 2; ++p) {
            const QJsonObject page = pages.at(p).toObject();
            QCOMPARE(page.value("page").toInt(), numbers.at(p));
            QCOMPARE(page.value("count").toInt(), texts.at(p).size());
            const QJsonArray matches = page.value("matches").toArray();
            QCOMPARE(matches.size(), texts.at(p).size());
            for (int m = 0; m < matches.size(); ++m) {
                const QJsonObject match = matches.at(m).toObject();
                QCOMPARE(match.value("text").toString(), texts.at(p).at(m));
                const QJsonArray rects = match.value("rects").toArray();
                // Each single-word match has exactly one rectangle.
                QCOMPARE(rects.size(), 1);
                const QList<QRectF> boxes
                    = pdftotextBoxes(report, numbers.at(p), texts.at(p).at(m));
                QVERIFY(!boxes.isEmpty());
                QVERIFY2(near(rectOf(rects.first()), boxes.first()),
                    qPrintable(QStringLiteral("page %1: ours %2, pdftotext %3")
                                   .arg(numbers.at(p))
                                   .arg(describe(rectOf(rects.first())), describe(boxes.first()))));
            }
        }
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QList<int>>("rectsOfFirst"); // rectangles of each page's first match

        // With case kept, only the lower-case "harbour" on page 1 matches.
        QTest::newRow("case kept") << QStringList {"harbour", "--case-sensitive"} << QList<int> {1}
                                   << QList<int> {1} << QList<int> {1};
        // --first stops at the first match in the document, on page 1.
        QTest::newRow("first match only") << QStringList {"harbour", "--first"} << QList<int> {1}
                                          << QList<int> {1} << QList<int> {1};
        QTest::newRow("across a line break, white space folded")
            << QStringList {"FOR \t the"} << QList<int> {1} << QList<int> {1} << QList<int> {2};
        // No match still exits 0, with no pages.
        QTest::newRow("every page but none")
            << QStringList {"zebra"} << QList<int> {} << QList<int> {} << QList<int> {};
    }

    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<int>, pages);
        QFETCH(QList<int>, counts);
        QFETCH(QList<int>, rectsOfFirst);
        const CliRun run = runCli(QStringList {"find", report} + arguments);
        QCOMPARE(run.exitCode, 0);
        const QJsonObject root = QJsonDocument::fromJson(run.out).object();
        QList<int> foundPages, foundCounts, foundRects;
        int total = 0;
        for (const QJsonValue &value : root.value("pages").toArray()) {
            const QJsonObject page = value.toObject();
            foundPages.append(page.value("page").toInt());
            foundCounts.append(page.value("count").toInt());
            total += page.value("count").toInt();
            const QJsonArray matches = page.value("matches").toArray();
            QCOMPARE(matches.size(), page.value("count").toInt());
            // The count comparison just above keeps first() from running on an empty list whenever
            // count is positive.
            foundRects.append(int(matches.first().toObject().value("rects").toArray().size()));
        }
        QCOMPARE(foundPages, pages);
        QCOMPARE(foundCounts, counts);
        QCOMPARE(foundRects, rectsOfFirst);
        // The default of −1 stops a missing matchCount from passing as 0 in the row with no
        // matches.
        QCOMPARE(root.value("matchCount").toInt(-1), total);
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        const QString usage("usage: papyrion-cli find IN TEXT [--case-sensitive] [--first]\n");
        QTest::newRow("no text to find") << QStringList {"find", "REPORT"} << 2 << usage;
        // A query made only of white space counts as no text.
        QTest::newRow("blank text") << QStringList {"find", "REPORT", " \t "} << 2 << usage;
        QTest::newRow("unknown switch")
            << QStringList {"find", "REPORT", "harbour", "--whole-words"} << 2 << usage;
        // BLANK has two pages with no text, a document failure with status 1.
        QTest::newRow("pages without text")
            << QStringList {"find", "BLANK", "harbour"} << 1
            << "No text to search in this document. If it is a scan, use OCR first.\n";
        QTest::newRow("not a PDF") << QStringList {"find", "JUNK", "harbour"} << 1
                                   << "The document's text could not be read.\n";
        // Only the start of the message is fixed.
        QTest::newRow("missing file")
            << QStringList {"find", "MISSING", "harbour"} << 1 << "Could not read ";
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        const QString blank = dir.filePath("blank.pdf");
        const QString junk = dir.filePath("junk.pdf");
        writeAll(blank, textDocument({TextPage {}, TextPage {}}));
        writeAll(junk, "not a PDF at all");
        // The placeholders become real paths for each row.
        arguments.replaceInStrings("REPORT", report);
        arguments.replaceInStrings("BLANK", blank);
        arguments.replaceInStrings("JUNK", junk);
        arguments.replaceInStrings("MISSING", dir.filePath("missing.pdf"));
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        // Standard error must begin with the expected text; anything after it is allowed.
        QVERIFY2(run.err.startsWith(err), qPrintable(run.err));
        // A failure prints nothing on standard output.
        QCOMPARE(run.out, QByteArray());
    }
};

QTEST_MAIN(TestCliFind)
#include "tst_cli_find.moc"
