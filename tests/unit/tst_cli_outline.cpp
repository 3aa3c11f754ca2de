// Bookmarks, links, named destinations and page labels through every page operation of
// papyrion-cli, read back with `papyrion-cli outline` / `labels` and cross-checked with qpdf.
#include "cli_run.h"
#include "file_bytes.h"
#include "outline_fixtures.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "test_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// `papyrion-cli outline` in the lines of qpdfOutline.
void flatten(const QJsonArray &items, int depth, QStringList &lines)
{
    // Each item is a JSON object with "title", "page" and "children"; a null page, as for
    // "Website", prints as "none" so the lines match what qpdfOutline gives for the same file.
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QJsonValue page = item.value("page");
        // Two spaces per level: a child of a top-level item is at depth 1, so Section 1.1 on page
        // 4 becomes "  Section 1.1: 4".
        lines.append(QString(depth * 2, ' ') + item.value("title").toString() + ": "
            + (page.isNull() ? QStringLiteral("none") : QString::number(page.toInt())));
        // An item without "children" yields an empty array, which ends the recursion.
        flatten(item.value("children").toArray(), depth + 1, lines);
    }
}

// If the command fails or prints no JSON array, the parsed document's array is empty and so is the
// result; exit codes are checked separately where they matter.
QStringList cliOutline(const QString &path)
{
    const CliRun run = runCli({"outline", path});
    QStringList lines;
    flatten(QJsonDocument::fromJson(run.out).array(), 0, lines);
    return lines;
}

// One label string per page, in page order, from the JSON array that `labels` prints.
QStringList cliLabels(const QString &path)
{
    QStringList labels;
    for (const QJsonValue &label : QJsonDocument::fromJson(runCli({"labels", path}).out).array())
        labels.append(label.toString());
    return labels;
}

// Where the pages of a document went: for each page of the original (1-based, from index 1), the
// page it became or 0 when it is gone.
using PageMoves = QList<int>;

// What a page operation should make of outline lines or links, for a document too long to write
// out by hand: pages follow `moves`, an entry whose page is gone is left out and its children move
// up a level; a link on a page that is gone goes with it, one to a page that is gone too.
QStringList followPages(const QStringList &outline, const PageMoves &moves)
{
    // Group 1 is the indentation, group 2 the title, and group 3 the page number or "none" for an
    // entry that leads to no page.
    static const QRegularExpression line(QStringLiteral("^( *)(.*): (\\d+|none)$"));
    QStringList result;
    // Depths of the dropped entries whose children may still follow; each one lifts its
    // descendants by one level.
    QList<int> droppedDepths;
    for (const QString &text : outline) {
        const auto match = line.match(text);
        const int depth = int(match.captured(1).size() / 2);
        // A sibling or a shallower entry closes the dropped entries at its depth or deeper, so
        // their lift ends.
        while (!droppedDepths.isEmpty() && droppedDepths.last() >= depth)
            droppedDepths.removeLast();
        QString page = match.captured(3);
        if (page != "none") {
            // QList::value gives 0 for an index outside moves, so a page beyond the table counts
            // as gone. Entries with "none" keep their place and depth.
            const int moved = moves.value(page.toInt());
            if (moved == 0) {
                // Deleting page 3 of the fixture: "Chapter 1: 3" is dropped at depth 0, then "
                // Section 1.1: 4" at depth 1 is written at depth 0 as "Section 1.1: 3", and
                // "Chapter 2: 6" pops the 0 again.
                droppedDepths.append(depth);
                continue;
            }
            page = QString::number(moved);
        }
        // Indentation is the depth minus the number of dropped ancestors still open.
        result.append(
            QString((depth - droppedDepths.size()) * 2, ' ') + match.captured(2) + ": " + page);
    }
    return result;
}

// Each link is "from>to" in original page numbers; both ends are mapped, and the link is kept only
// if both pages survive. The result is sorted because the test compares it with
// sorted(qpdfLinks(...)).
QStringList followLinks(const QStringList &links, const PageMoves &moves)
{
    QStringList result;
    for (const QString &link : links) {
        const QStringList ends = link.split('>');
        const int from = moves.value(ends[0].toInt());
        const int to = moves.value(ends[1].toInt());
        if (from != 0 && to != 0)
            result.append(QStringLiteral("%1>%2").arg(from).arg(to));
    }
    std::sort(result.begin(), result.end());
    return result;
}

// Takes the list by value and sorts the copy, so the caller's list is left in its order.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// All inputs and the single out.pdf live in dir; in() turns a bare file name into a path inside
// it.
class TestCliOutline : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString in(const QString &name) const { return dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        writeAll(in("outlined.pdf"), makeOutlinedPdf());
        // The second outlined copy has every title prefixed with "B ", so its entries can be told
        // apart after a merge.
        writeAll(in("other.pdf"), makeOutlinedPdf(QStringLiteral("B ")));
        writeAll(in("plain.pdf"), makePdf(3));
        QFile::copy(realWorldFixture("linearized_117p_links.pdf"), in("real.pdf"));
    }

    // The fixture as written, so the table below starts from what it claims.
    void readsOutlineAndLabels()
    {
        // The fixture's first two pages carry roman labels and the remaining four arabic ones
        // starting at 1.
        const QStringList outline {"Cover: 1", "Preface: 2", "Chapter 1: 3", "  Section 1.1: 4",
            "  Section 1.2: 5", "Chapter 2: 6", "Website: none"};
        QCOMPARE(cliOutline(in("outlined.pdf")), outline);
        QCOMPARE(qpdfOutline(readAll(in("outlined.pdf"))), outline);
        QCOMPARE(cliLabels(in("outlined.pdf")), (QStringList {"i", "ii", "1", "2", "3", "4"}));
        QCOMPARE(cliOutline(in("plain.pdf")), QStringList());
        QCOMPARE(cliLabels(in("plain.pdf")), (QStringList {"1", "2", "3"}));
        // A missing file is a runtime failure (exit 1); a missing argument is a usage error (exit
        // 2).
        QCOMPARE(runCli({"outline", in("missing.pdf")}).exitCode, 1);
        QCOMPARE(runCli({"labels"}).exitCode, 2);
    }

    void pageOperationsKeepStructure_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("outline");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("links");

        const QStringList outlined {"Cover: 1", "Preface: 2", "Chapter 1: 3", "  Section 1.1: 4",
            "  Section 1.2: 5", "Chapter 2: 6", "Website: none"};
        const QStringList labels {"i", "ii", "1", "2", "3", "4"};
        // The fixture's links are "1>3" and "1>5": deleting page 3 drops the first and renumbers
        // the second to "1>4"; labels keep the arabic range's values, so it now starts at "2".
        QTest::newRow("delete a chapter's page: its sections move up")
            << QStringList {"delete", "outlined.pdf", "3"}
            << QStringList {"Cover: 1", "Preface: 2", "Section 1.1: 3", "Section 1.2: 4",
                   "Chapter 2: 5", "Website: none"}
            << QStringList {"i", "ii", "2", "3", "4"} << QStringList {"1>4"};
        QTest::newRow("delete a roman page")
            << QStringList {"delete", "outlined.pdf", "2"}
            << QStringList {"Cover: 1", "Chapter 1: 2", "  Section 1.1: 3", "  Section 1.2: 4",
                   "Chapter 2: 5", "Website: none"}
            << QStringList {"i", "1", "2", "3", "4"} << QStringList {"1>2", "1>4"};
        QTest::newRow("extract a chapter with one section")
            << QStringList {"extract", "outlined.pdf", "3-4"}
            << QStringList {"Chapter 1: 1", "  Section 1.1: 2", "Website: none"}
            << QStringList {"1", "2"} << QStringList {};
        QTest::newRow("extract keeps the links between kept pages")
            << QStringList {"extract", "outlined.pdf", "1,3"}
            << QStringList {"Cover: 1", "Chapter 1: 2", "Website: none"} << QStringList {"i", "1"}
            << QStringList {"1>2"};
        // Labels follow their pages too, so the moved last page keeps "4" at the front.
        QTest::newRow("reorder: bookmarks follow their pages")
            << QStringList {"reorder", "outlined.pdf", "6,1,2,3,4,5"}
            << QStringList {"Cover: 2", "Preface: 3", "Chapter 1: 4", "  Section 1.1: 5",
                   "  Section 1.2: 6", "Chapter 2: 1", "Website: none"}
            << QStringList {"4", "i", "ii", "1", "2", "3"} << QStringList {"2>4", "2>6"};
        QTest::newRow("reorder leaving pages out")
            << QStringList {"reorder", "outlined.pdf", "1,6,3"}
            << QStringList {"Cover: 1", "Chapter 1: 3", "Chapter 2: 2", "Website: none"}
            << QStringList {"i", "4", "1"} << QStringList {"1>3"};
        // Page 3 appears twice; its bookmark points only at the first copy, and every later page
        // shifts by one.
        QTest::newRow("duplicate: one entry, for the first copy")
            << QStringList {"reorder", "outlined.pdf", "1,2,3,3,4,5,6"}
            << QStringList {"Cover: 1", "Preface: 2", "Chapter 1: 3", "  Section 1.1: 5",
                   "  Section 1.2: 6", "Chapter 2: 7", "Website: none"}
            << QStringList {"i", "ii", "1", "1", "2", "3", "4"} << QStringList {"1>3", "1>6"};
        // The blank goes after the given page and takes the next label of that page's range: after
        // page 3 (label "1") it is page 4, labelled "2".
        QTest::newRow("blank page continues its range")
            << QStringList {"insert-blank", "outlined.pdf", "3"}
            << QStringList {"Cover: 1", "Preface: 2", "Chapter 1: 3", "  Section 1.1: 5",
                   "  Section 1.2: 6", "Chapter 2: 7", "Website: none"}
            << QStringList {"i", "ii", "1", "2", "3", "4", "5"} << QStringList {"1>3", "1>6"};
        // After page 2 the blank continues the roman range as "iii", and Chapter 1 moves to page
        // 4.
        QTest::newRow("blank page after the roman pages")
            << QStringList {"insert-blank", "outlined.pdf", "2"}
            << QStringList {"Cover: 1", "Preface: 2", "Chapter 1: 4", "  Section 1.1: 5",
                   "  Section 1.2: 6", "Chapter 2: 7", "Website: none"}
            << QStringList {"i", "ii", "iii", "1", "2", "3", "4"} << QStringList {"1>4", "1>6"};

        // The second document's pages follow the first's six, so its bookmarks start at page 7.
        const QStringList other {"B Cover: 7", "B Preface: 8", "B Chapter 1: 9",
            "  B Section 1.1: 10", "  B Section 1.2: 11", "B Chapter 2: 12", "B Website: none"};
        // The expected links are in string order, which puts "7>11" before "7>9".
        QTest::newRow("merge: both outlines in document order")
            << QStringList {"merge", "outlined.pdf", "other.pdf"} << (outlined + other)
            << (labels + labels) << QStringList {"1>3", "1>5", "7>11", "7>9"};
        // The three pages of plain.pdf come first, so every numbered page moves up by 3; "Website:
        // none" does not match and is kept as it is.
        QStringList shifted;
        for (const QString &line : outlined) {
            const auto match = QRegularExpression("^(.*: )(\\d+)$").match(line);
            shifted.append(match.hasMatch()
                    ? match.captured(1) + QString::number(match.captured(2).toInt() + 3)
                    : line);
        }
        QTest::newRow("merge after a document without labels")
            << QStringList {"merge", "plain.pdf", "outlined.pdf"} << shifted
            << (QStringList {"1", "2", "3"} + labels) << QStringList {"4>6", "4>8"};
        QTest::newRow("merge before a document without labels")
            << QStringList {"merge", "outlined.pdf", "plain.pdf"} << outlined
            << (labels + QStringList {"1", "2", "3"}) << QStringList {"1>3", "1>5"};

        // The real book: 117 pages labelled i-iii, 1-114; chapters and sections lead to named
        // destinations through GoTo actions, and 509 links cross its pages.
        const QByteArray real = readAll(in("real.pdf"));
        // The expected values for the real book come from qpdf's own reading of the input; the
        // size check keeps an empty reading from turning these rows into trivial passes.
        const QStringList realOutline = qpdfOutline(real);
        const QStringList realLinks = qpdfLinks(real);
        QVERIFY(realOutline.size() > 30 && realLinks.size() > 400);
        QStringList realLabels {"i", "ii", "iii"};
        for (int page = 1; page <= 114; ++page)
            realLabels.append(QString::number(page));

        // Indexed by original page 1 to 117, so 118 entries with index 0 unused: pages 1-9 stay,
        // 10-40 map to 0, and 41 becomes 10 (41 - 31).
        PageMoves deleted(118, 0);
        for (int page = 1; page <= 117; ++page)
            deleted[page] = page < 10 ? page : page > 40 ? page - 31 : 0;
        // Indices 0-8 are the labels of pages 1-9 and index 40 is the label of page 41.
        QTest::newRow("real book: delete pages 10-40")
            << QStringList {"delete", "real.pdf", "10-40"} << followPages(realOutline, deleted)
            << (realLabels.mid(0, 9) + realLabels.mid(40)) << followLinks(realLinks, deleted);
        // Pages 20 to 60 become 1 to 41; all others stay 0. Their labels start at index 19, 41 of
        // them.
        PageMoves extracted(118, 0);
        for (int page = 20; page <= 60; ++page)
            extracted[page] = page - 19;
        QTest::newRow("real book: extract pages 20-60")
            << QStringList {"extract", "real.pdf", "20-60"} << followPages(realOutline, extracted)
            << realLabels.mid(19, 41) << followLinks(realLinks, extracted);
    }

    // Every bookmark's page, every page's label and every link read back two ways; no bookmark,
    // link or named destination leads to no page, and qpdf finds the file clean.
    void pageOperationsKeepStructure()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, outline);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, links);
        // Removed first so that a file left by an earlier row cannot stand in for this run's
        // output.
        const QString out = in("out.pdf");
        QFile::remove(out);
        // Arguments ending in ".pdf" are resolved in the temporary directory; page specifications
        // pass through unchanged.
        QStringList command {arguments.first()};
        for (const QString &argument : arguments.mid(1))
            command.append(argument.endsWith(".pdf") ? in(argument) : argument);
        // merge takes its output last ("merge a.pdf b.pdf out.pdf"); every other command takes it
        // before the page specification ("delete in.pdf out.pdf 3").
        command.insert(command.size() - (arguments.first() == "merge" ? 0 : 1), out);
        const CliRun run = runCli(command);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);

        const QByteArray bytes = readAll(out);
        QCOMPARE(qpdfCheckProblems(bytes), QString());
        QCOMPARE(cliOutline(out), outline);
        QCOMPARE(qpdfOutline(bytes), outline);
        QCOMPARE(cliLabels(out), labels);
        QCOMPARE(qpdfPageLabels(bytes), labels);
        // The expected links are already sorted, by followLinks or by hand.
        QCOMPARE(sorted(qpdfLinks(bytes)), links);
        // A named destination whose line ends in ">none" resolves to no page.
        for (const QString &name : qpdfNamedDestinations(bytes))
            QVERIFY2(!name.endsWith(">none"), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestCliOutline)
#include "tst_cli_outline.moc"
