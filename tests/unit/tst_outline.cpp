// The outline as a tree: read, changed as a bookmarks panel changes it (rename, move, nest,
// delete, add), written and read back.
#include "outline_fixtures.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"

#include "pdf/outline.h"
#include "pdf/pdf_document.h"
#include "pdf/user_error.h"
#include "services/pdf_service.h"

#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// Title, 1-based page or "none", and "+" for an open entry; two spaces per level.
void flatten(const QList<OutlineItem> &items, int depth, QStringList &lines)
{
    // Walks the tree depth first, so each entry's line comes before its children's, which are
    // indented two more spaces: Chapter 1 at depth 0 gives "Chapter 1: 3", its first child at
    // depth 1 gives "  Section 1.1: 4".
    for (const OutlineItem &item : items) {
        lines.append(QString(depth * 2, ' ') + item.title + ": "
            + (item.page ? QString::number(item.page->number()) : QStringLiteral("none"))
            + (item.open ? "+" : ""));
        flatten(item.children, depth + 1, lines);
    }
}

// Flattens the whole tree from depth 0, so top entries carry no indent.
QStringList lines(const QList<OutlineItem> &items)
{
    QStringList result;
    flatten(items, 0, result);
    return result;
}

} // namespace

class TestOutline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editedOutlineReadsBack()
    {
        auto document = PdfDocument::load(makeOutlinedPdf());
        QList<OutlineItem> items = readOutline(document);
        QCOMPARE(lines(items),
            (QStringList {"Cover: 1", "Preface: 2", "Chapter 1: 3", "  Section 1.1: 4",
                "  Section 1.2: 5", "Chapter 2: 6", "Website: none"}));

        // These index edits use the list as read: items[2] is Chapter 1 and items[3] is Chapter 2.
        // They must come before removeAt(1), which shifts both down by one.
        items[3].title = QStringLiteral("Chapter Two — Ünïcode"); // rename
        items[3].children.append(items[2].children.takeLast()); // Section 1.2 into Chapter 2
        items[3].open = true;
        // PageIndex counts from zero, so PageIndex(1) shows as page 2, and PageIndex(5) below as
        // page 6.
        items[2].page = PageIndex(1); // Chapter 1 now starts on page 2
        items.removeAt(1); // delete Preface
        OutlineItem added;
        added.title = QStringLiteral("Appendix");
        added.page = PageIndex(5);
        items.append(added);
        writeOutline(document, items);

        const QStringList expected {"Cover: 1", "Chapter 1: 2", "  Section 1.1: 4",
            "Chapter Two — Ünïcode: 6+", "  Section 1.2: 5", "Website: none", "Appendix: 6"};
        const QByteArray saved = document.save();
        auto reloaded = PdfDocument::load(saved);
        QCOMPARE(lines(readOutline(reloaded)), expected);
        QCOMPARE(qpdfCheckProblems(saved), QString());
        // The qpdf listing is compared without the "+" that marks an open entry.
        QStringList qpdfLines = expected;
        qpdfLines.replaceInStrings("+", "");
        QCOMPARE(qpdfOutline(saved), qpdfLines);

        // The entries keep what they had: the web address, the colour, Section 1.1's name.
        QPDFObjectHandle root = reloaded.qpdf().getRoot().getKey("/Outlines");
        QCOMPARE(root.getKey("/Count").getIntValue(), 6); // five top entries and one open child
        // Read back after Preface was removed, the top entries are Cover, Chapter 1, Chapter Two,
        // Website and Appendix. So [3] is Website, [2].children[0] is the moved Section 1.2 and
        // [1].children[0] is Section 1.1.
        auto reread = readOutline(reloaded);
        QVERIFY(reread[3].entry.getKey("/A").getKey("/URI").isString());
        QCOMPARE(reread[2].children[0].entry.getKey("/C").getArrayNItems(), 3);
        QVERIFY(reread[1].children[0].entry.getKey("/A").getKey("/D").isString());
        // Chapter 1 stays closed with its one remaining child, so its /Count is negative.
        QCOMPARE(reread[1].entry.getKey("/Count").getIntValue(), -1);

        // Writing an empty outline removes the /Outlines entry from the catalogue rather than
        // leaving an empty one.
        writeOutline(reloaded, {});
        QVERIFY(!reloaded.qpdf().getRoot().hasKey("/Outlines"));
    }

    // The bookmark commands' edits, each from the same document: the outline qpdf reads back
    // (the rest stays as it was: Website keeps its web address), and the file checks clean.
    void bookmarkEdits_data()
    {
        // An edit reads "add PAGE at WHERE", "rename", "delete PATH" or "move FROM into TO at
        // INDEX". Pages are zero-based, and paths are dot-separated zero-based indices, with "top"
        // meaning the top level.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("expected");
        const QStringList start {"Cover: 1", "Preface: 2", "Chapter 1: 3", "  Section 1.1: 4",
            "  Section 1.2: 5", "Chapter 2: 6", "Website: none"};
        // After the bookmarks of the pages up to it (Chapter 1 with its sections; Cover), before
        // those of later pages.
        QTest::newRow("add for page 4")
            << "add 3 at 3"
            << QStringList {"Cover: 1", "Preface: 2", "Chapter 1: 3", "  Section 1.1: 4",
                   "  Section 1.2: 5", "Page 4: 4", "Chapter 2: 6", "Website: none"};
        QTest::newRow("add for page 1")
            << "add 0 at 1"
            << QStringList {"Cover: 1", "Page 1: 1", "Preface: 2", "Chapter 1: 3",
                   "  Section 1.1: 4", "  Section 1.2: 5", "Chapter 2: 6", "Website: none"};
        QStringList renamed = start;
        renamed[3] = "  Grundlagen – Ü: 4";
        QTest::newRow("rename a child") << "rename" << renamed;
        QTest::newRow("delete with children")
            << "delete 2"
            << QStringList {"Cover: 1", "Preface: 2", "Chapter 2: 6", "Website: none"};
        QTest::newRow("nest into another")
            << "move 1 into 2 at 0"
            << QStringList {"Cover: 1", "Chapter 1: 3", "  Preface: 2", "  Section 1.1: 4",
                   "  Section 1.2: 5", "Chapter 2: 6", "Website: none"};
        QTest::newRow("lift a child to the top")
            << "move 2.1 into top at 3"
            << QStringList {"Cover: 1", "Preface: 2", "Chapter 1: 3", "  Section 1.1: 4",
                   "Section 1.2: 5", "Chapter 2: 6", "Website: none"};
        // The index counts places in the list before the bookmark is taken out. Cover dropped at 3
        // in [Cover, Preface, Chapter 1, Chapter 2, Website] lands before Chapter 2, not after it.
        QTest::newRow("down among its siblings")
            << "move 0 into top at 3"
            << QStringList {"Preface: 2", "Chapter 1: 3", "  Section 1.1: 4", "  Section 1.2: 5",
                   "Cover: 1", "Chapter 2: 6", "Website: none"};
        // The target path is also counted before the move: 2.0 is still Section 1.1, even though
        // Cover's removal shifts Chapter 1 to index 1.
        QTest::newRow("into a later sibling's child")
            << "move 0 into 2.0 at 0"
            << QStringList {"Preface: 2", "Chapter 1: 3", "  Section 1.1: 4", "    Cover: 1",
                   "  Section 1.2: 5", "Chapter 2: 6", "Website: none"};
    }

    void bookmarkEdits()
    {
        QFETCH(QString, edit);
        QFETCH(QStringList, expected);
        const QByteArray pdf = makeOutlinedPdf();
        const QStringList words = edit.split(' ');
        // Turns "2.1" into {2, 1} and "top" into the empty path, the top level.
        const auto path = [](const QString &text) {
            QList<int> result;
            if (text != "top") {
                for (const QString &part : text.split('.'))
                    result.append(part.toInt());
            }
            return result;
        };
        QByteArray result;
        // For add, words[1] is the zero-based page, and words[3] is the top-level index the new
        // bookmark is expected to land at. Adding for page index 3 gives "Page 4", placed at index
        // 3.
        if (words[0] == "add") {
            auto [bytes, where] = PdfService::addBookmark(
                pdf, PageIndex(words[1].toInt()), "Page " + QString::number(words[1].toInt() + 1));
            result = bytes;
            QCOMPARE(where, QList<int> {words[3].toInt()});
        } else if (words[0] == "rename") {
            // The path {2, 0} is Section 1.1, the entry that renamed[3] expects to change.
            result = PdfService::renameBookmark(pdf, {2, 0}, QStringLiteral("Grundlagen – Ü"));
        } else if (words[0] == "delete") {
            result = PdfService::deleteBookmark(pdf, path(words[1]));
        } else {
            result
                = PdfService::moveBookmark(pdf, path(words[1]), path(words[3]), words[5].toInt());
        }
        QCOMPARE(qpdfOutline(result), expected);
        QCOMPARE(qpdfCheckProblems(result), QString());
        auto reloaded = PdfDocument::load(result);
        // Every expected outline ends with Website, so its link action must survive each edit.
        QVERIFY(readOutline(reloaded).last().entry.getKey("/A").getKey("/URI").isString());
    }

    // A path that leads nowhere, or a move into the bookmark's own children, changes nothing.
    void refusedBookmarkEdits()
    {
        const QByteArray pdf = makeOutlinedPdf();
        // Returns the UserError message an edit throws, or an empty string when the edit goes
        // through.
        const auto sentence = [](const std::function<void()> &edit) {
            try {
                edit();
            } catch (const UserError &error) {
                return error.message();
            }
            return QString();
        };
        const QString gone = QStringLiteral("That bookmark is no longer in the document.");
        // Paths name no bookmark when they run past the entries: the top level has five entries,
        // so {9} is past them. Chapter 1 has two children, so {2, 5} is past them too. The empty
        // path names the top level, not a bookmark.
        QCOMPARE(sentence([&] { PdfService::renameBookmark(pdf, {9}, "x"); }), gone);
        QCOMPARE(sentence([&] { PdfService::deleteBookmark(pdf, {2, 5}); }), gone);
        QCOMPARE(sentence([&] { PdfService::deleteBookmark(pdf, {}); }), gone);
        // Moving a bookmark into one of its own children, or into itself, would cut it off from
        // the tree.
        QCOMPARE(sentence([&] {
            PdfService::moveBookmark(pdf, {2}, {2, 0}, 0);
        }),
            QStringLiteral("A bookmark cannot go inside itself."));
        QCOMPARE(sentence([&] { PdfService::moveBookmark(pdf, {2}, {2}, 0); }),
            QStringLiteral("A bookmark cannot go inside itself."));
    }

    // Where a bookmark leads on its page reaches the editor: points from the top of the page.
    void inspectionCarriesTheOutline()
    {
        const DocumentInfo info = PdfService::inspect(makeOutlinedPdf());
        // Five top entries, with Chapter 1 holding two sections.
        QCOMPARE(info.outline.size(), 5);
        QCOMPARE(info.outline[2].children.size(), 2);
        const Bookmark &section = info.outline[2].children[1];
        QCOMPARE(section.title, QStringLiteral("Section 1.2"));
        QCOMPARE(section.page, PageIndex(4));
        // /XYZ gives the height above the page's bottom edge. The editor gets the distance from
        // the top, the page height minus 500.
        QCOMPARE(section.top, std::optional(info.pages[4].height - 500)); // /XYZ 0 500
        QVERIFY(!info.outline[4].page);
        QCOMPARE(info.pageLabels, (QStringList {"i", "ii", "1", "2", "3", "4"}));
        // A document without page labels yields an empty list, not numbers made up for each page.
        QVERIFY(PdfService::inspect(makePdf(2)).pageLabels.isEmpty());
    }

    // A loop in the entries ends the branch instead of hanging.
    void loopEndsBranch()
    {
        auto document = PdfDocument::load(makeOutlinedPdf());
        QPDFObjectHandle first = document.qpdf().getRoot().getKey("/Outlines").getKey("/First");
        // Points Preface's /Next back at Cover. Reading then stops when Cover comes round again,
        // so only the first two entries are listed and the rest of the chain is out of reach.
        first.getKey("/Next").replaceKey("/Next", first);
        QCOMPARE(lines(readOutline(document)), (QStringList {"Cover: 1", "Preface: 2"}));
    }
};

QTEST_GUILESS_MAIN(TestOutline)
#include "tst_outline.moc"
