// The bookmarks panel: the outline as a tree, going to a bookmark's page and place, the bookmark
// of the page in view, and adding, renaming, deleting and moving bookmarks, each with undo.

#include "editor_host.h"

#include "outline_fixtures.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "screens/editor_core.h"
#include "screens/outline_commands.h"
#include "services/document_controller.h"
#include "widgets/app_toast.h"
#include "widgets/bookmarks_panel.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_view.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

namespace {

void flatten(QTreeWidgetItem *item, int depth, QStringList &lines)
{
    lines.append(QString(depth * 2, ' ') + item->text(0));
    for (int i = 0; i < item->childCount(); ++i)
        flatten(item->child(i), depth + 1, lines);
}

// The tree's titles in reading order, two spaces per level.
QStringList lines(const QTreeWidget &tree)
{
    QStringList result;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        flatten(tree.topLevelItem(i), 0, result);
    return result;
}

const QStringList outline {
    "Cover", "Preface", "Chapter 1", "  Section 1.1", "  Section 1.2", "Chapter 2", "Website"};

} // namespace

class TestEditorBookmarks : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorHost> host;

    EditorScreen &editor() { return *host->editor; }
    BookmarksPanel &panel() { return *editor().bookmarksPanel(); }
    BookmarkTree &tree() { return *panel().tree(); }
    QAction *action(EditorCommand command) { return editor().actions().action(command); }

    void open()
    {
        QVERIFY(awaitDone(editor().documents().loadBytes(
            makeOutlinedPdf(), QStringLiteral("book.pdf"), std::nullopt)));
        QTRY_COMPARE(editor().viewerController().pageCount(), 6);
        QTRY_COMPARE(lines(tree()), outline);
        AppToast::dismissAll();
    }

    void showPage(int page)
    {
        editor().viewerController().jumpToPage(PageIndex::fromNumber(page));
        QTRY_COMPARE(editor().runner().currentPage(), PageIndex::fromNumber(page));
    }

    QString marked()
    {
        QTreeWidgetItem *item = panel().markedItem();
        return item ? item->text(0) : QString();
    }

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        AppToast::dismissAll();
        host = std::make_unique<EditorHost>();
        host->editor->actions().action(EditorCommand::toggleThumbnails)->setChecked(false);
        host->window.resize(1100, 800);
    }

    void cleanup()
    {
        host.reset();
        AppToast::dismissAll();
    }

    // The toolbar's switch shows the tree; a click goes to the bookmark's page and place; the
    // bookmark of the page in view is marked, on the nearest open level.
    void navigates()
    {
        QVERIFY(!panel().isVisible());
        open();
        QVERIFY(!panel().isVisible());
        action(EditorCommand::toggleBookmarks)->trigger();
        QTRY_VERIFY(panel().isVisible());

        QTreeWidgetItem *chapter = tree().topLevelItem(2);
        chapter->setExpanded(true);
        QTreeWidgetItem *section = chapter->child(1);
        QTest::mouseClick(
            tree().viewport(), Qt::LeftButton, {}, tree().visualItemRect(section).center());
        QTRY_COMPARE(editor().runner().currentPage(), PageIndex(4));
        // Section 1.2 leads 292 points below its page's top: the view shows that place, not the
        // page's top.
        PdfViewerView *viewer = editor().viewer();
        const QRect page = viewer->pageRect(PageIndex(4));
        const int pageTop = page.top() + viewer->verticalScrollBar()->value();
        const int expected = pageTop + page.height() * 292 / 792;
        QVERIFY2(qAbs(viewer->verticalScrollBar()->value() - expected) < 30,
            qPrintable(QStringLiteral("%1 vs %2")
                           .arg(viewer->verticalScrollBar()->value())
                           .arg(expected)));
        QCOMPARE(marked(), QStringLiteral("Section 1.2"));

        showPage(6);
        QTRY_COMPARE(marked(), QStringLiteral("Chapter 2"));
        showPage(4);
        QTRY_COMPARE(marked(), QStringLiteral("Section 1.1"));
        chapter->setExpanded(false);
        showPage(2);
        showPage(4);
        QTRY_COMPARE(marked(), QStringLiteral("Chapter 1"));
        // A Website entry leads nowhere: clicking it keeps the page.
        QTest::mouseClick(tree().viewport(), Qt::LeftButton, {},
            tree().visualItemRect(tree().topLevelItem(4)).center());
        QTest::qWait(50);
        QCOMPARE(editor().runner().currentPage(), PageIndex(3));
    }

    // Add (named where it appears), rename, delete and move: one version each, and undo takes
    // each back.
    void editsWithUndo()
    {
        open();
        action(EditorCommand::toggleBookmarks)->trigger();
        QTRY_VERIFY(panel().isVisible());
        showPage(4);

        // Page 4 is labelled "2"; its bookmark goes after Chapter 1, whose page comes before.
        action(EditorCommand::addBookmark)->trigger();
        QTRY_COMPARE(tree().topLevelItemCount(), 6);
        QCOMPARE(tree().topLevelItem(3)->text(0), QStringLiteral("Page 2"));
        QTRY_VERIFY(tree().isEditing());
        auto *editorField = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editorField);
        editorField->selectAll();
        QTest::keyClicks(editorField, QStringLiteral("Methods"));
        QTest::keyClick(editorField, Qt::Key_Return);
        QTRY_COMPARE(editor().document().versionCount(), 3);
        QTRY_COMPARE(tree().topLevelItem(3)->text(0), QStringLiteral("Methods"));

        // Delete with the key, on the current bookmark.
        tree().setCurrentItem(tree().topLevelItem(1));
        tree().setFocus();
        QTest::keyClick(&tree(), Qt::Key_Delete);
        QTRY_COMPARE(editor().document().versionCount(), 4);
        QTRY_COMPARE(tree().topLevelItem(1)->text(0), QStringLiteral("Chapter 1"));

        // Cover goes into Chapter 2, as its first child.
        QVERIFY(awaitDone(editor().core().outline().move({0}, {3}, 0)));
        QTRY_COMPARE(lines(tree()),
            (QStringList {"Chapter 1", "  Section 1.1", "  Section 1.2", "Methods", "Chapter 2",
                "  Cover", "Website"}));
        QCOMPARE(editor().document().versionCount(), 5);
        QStringList labels;
        for (const auto &version : editor().document().versions())
            labels.append(version.label);
        QCOMPARE(labels.mid(1),
            (QStringList {"Add bookmark", "Rename bookmark", "Delete bookmark", "Move bookmark"}));

        for (int i = 0; i < 4; ++i)
            editor().runner().undo();
        QTRY_COMPARE(lines(tree()), outline);
    }
};

QTEST_MAIN(TestEditorBookmarks)
#include "tst_editor_bookmarks.moc"
