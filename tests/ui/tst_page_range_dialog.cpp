// The page range dialog: typed ranges and clicked tiles stay in step, and the result is sorted.

#include "widgets/page_range_dialog.h"

#include "pdf_fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace papyrion;
using papyrion::test::pageIndexes;

namespace {

QSet<PageIndex> pageSet(const QList<int> &indexes)
{
    const QList<PageIndex> pages = pageIndexes(indexes);
    return QSet<PageIndex>(pages.cbegin(), pages.cend());
}

// The dialog shown on screen, with handles on the widgets the user works with.
struct ShownDialog
{
    // The dialog is owned here, so it is destroyed with the struct at the end of each test. The
    // pointers below are looked up by object name among its children and stay null when a name
    // does not match, which ready() checks.
    std::unique_ptr<PageRangeDialog> dialog;
    QLineEdit *field = nullptr;
    PageTileGrid *grid = nullptr;
    QLabel *counter = nullptr;
    QPushButton *action = nullptr;
    QPushButton *selectAll = nullptr;

    // initialSelection holds zero-based indexes, while clickTile takes the one-based page number
    // the user reads.
    explicit ShownDialog(int pageCount, const QList<int> &initialSelection = {})
        : dialog(std::make_unique<PageRangeDialog>(PageRangeOptions {pageCount,
            QStringLiteral("Delete pages"), QStringLiteral("Delete"), pageSet(initialSelection)}))
        , field(dialog->findChild<QLineEdit *>(QStringLiteral("pagesField")))
        , grid(dialog->findChild<PageTileGrid *>(QStringLiteral("pageGrid")))
        , counter(dialog->findChild<QLabel *>(QStringLiteral("counter")))
        , action(dialog->findChild<QPushButton *>(QStringLiteral("actionButton")))
        , selectAll(dialog->findChild<QPushButton *>(QStringLiteral("selectAllButton")))
    {
        // open() returns at once instead of blocking like exec(), so the test can go on to drive
        // the dialog.
        dialog->open();
    }

    // Checks that every handle was found and waits for the dialog to become the active window so
    // key clicks reach it. Each test verifies this before touching the widgets.
    bool ready() const
    {
        return field && grid && counter && action && selectAll
            && QTest::qWaitForWindowActive(dialog.get());
    }

    void clickTile(int page) const // 1-based, as the user reads it
    {
        // Tile rectangles are zero-based, so page 7 clicks the centre of tileRect(6).
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(page - 1).center());
    }

    void retype(const QString &text) const
    {
        // Select-all plus Backspace clears the field. Typing afterwards sends one edit per
        // character, as a user would, so the dialog reacts to each change rather than to a single
        // setText.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
};

} // namespace

class TestPageRangeDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensOnTheInitialSelection()
    {
        // Indexes 6, 2 and 3 become pages 7, 3 and 4, written back sorted and compressed as "3-4,
        // 7". Index 99 lies past the 20 pages and is dropped, which leaves 3 selected.
        ShownDialog shown(20, {6, 2, 3, 99});
        QVERIFY(shown.ready());
        QCOMPARE(shown.dialog->windowTitle(), QStringLiteral("Delete pages"));
        QCOMPARE(shown.action->text(), QStringLiteral("Delete"));
        QCOMPARE(shown.field->placeholderText(), QStringLiteral("e.g. 1-3, 7, 12-"));
        QVERIFY(shown.field->hasFocus());
        // A page outside the document is not offered.
        QCOMPARE(shown.field->text(), QStringLiteral("3-4, 7"));
        QCOMPARE(shown.counter->text(), QStringLiteral("3 of 20 pages selected"));
        QVERIFY(shown.action->isEnabled());
    }

    void tilesAndTextStayInStep()
    {
        ShownDialog shown(20);
        QVERIFY(shown.ready());
        QCOMPARE(shown.field->text(), QString());
        QVERIFY(!shown.action->isEnabled());

        // Clicking pages 1, 2, 3 and 5 gives "1-3, 5". Clicking 2 again toggles it off and splits
        // the run.
        for (int page : {1, 2, 3, 5})
            shown.clickTile(page);
        QCOMPARE(shown.field->text(), QStringLiteral("1-3, 5"));
        QCOMPARE(shown.counter->text(), QStringLiteral("4 of 20 pages selected"));
        shown.clickTile(2);
        QCOMPARE(shown.field->text(), QStringLiteral("1, 3, 5"));
        QCOMPARE(shown.dialog->selection(), pageIndexes({0, 2, 4}));

        // Typed text selects without being rewritten.
        shown.retype(QStringLiteral("1-3, 7, 12-"));
        QCOMPARE(shown.field->text(), QStringLiteral("1-3, 7, 12-"));
        // "1-3, 7, 12-" covers 3 + 1 + 9 pages (12 through 20), which is the 13 the counter shows.
        QCOMPARE(shown.counter->text(), QStringLiteral("13 of 20 pages selected"));
        // A click after typing writes the selection back compactly.
        shown.clickTile(7);
        // Clicking tile 7 removes page 7, and the field is rewritten from the selection, so the
        // open-ended "12-" becomes "12-20".
        QCOMPARE(shown.field->text(), QStringLiteral("1-3, 12-20"));

        shown.retype(QString());
        QCOMPARE(shown.counter->text(), QStringLiteral("0 of 20 pages selected"));
        QVERIFY(!shown.action->isEnabled());
        // Enter does nothing while nothing is selected.
        QTest::keyClick(shown.field, Qt::Key_Return);
        // Enter with an empty selection leaves the dialog open.
        QVERIFY(shown.dialog->isVisible());
        QTest::keyClicks(shown.field, QStringLiteral("2"));
        QVERIFY(shown.action->isEnabled());
    }

    void confirmsTheSortedSelection()
    {
        ShownDialog shown(20, {4});
        QVERIFY(shown.ready());
        // The initial text is selected, so typing replaces it.
        QTest::keyClicks(shown.field, QStringLiteral("9, 2"));
        // selection() keeps the typed order, 9 then 2, while chosenPages() after accepting returns
        // them sorted.
        QCOMPARE(shown.dialog->selection(), pageIndexes({8, 1}));
        QTest::keyClick(shown.field, Qt::Key_Return);
        QCOMPARE(shown.dialog->result(), int(QDialog::Accepted));
        QCOMPARE(shown.dialog->chosenPages(), pageIndexes({1, 8}));
    }

    void selectsAllAndCancels()
    {
        ShownDialog shown(20, {0});
        QVERIFY(shown.ready());
        shown.selectAll->click();
        QCOMPARE(shown.field->text(), QStringLiteral("1-20"));
        QCOMPARE(shown.counter->text(), QStringLiteral("20 of 20 pages selected"));

        QTest::keyClick(shown.field, Qt::Key_Escape);
        QCOMPARE(shown.dialog->result(), int(QDialog::Rejected));
        // A rejected dialog reports no choice at all (nullopt), not an empty list.
        QCOMPARE(shown.dialog->chosenPages(), std::nullopt);
    }

    void largeDocumentScrollsToItsLastTile()
    {
        // With 3000 pages the dialog holds just three buttons, so the tiles are not widgets of
        // their own.
        ShownDialog shown(3000);
        QVERIFY(shown.ready());
        // Three buttons; the tiles are painted.
        QCOMPARE(shown.dialog->findChildren<QAbstractButton *>().size(), 3);

        // The keyboard reaches the last tile, scrolls it into view and toggles it.
        shown.grid->setFocus();
        // End moves to the last tile and Space toggles it, selecting page 3000 only.
        QTest::keyClick(shown.grid, Qt::Key_End);
        QTest::keyClick(shown.grid, Qt::Key_Space);
        QCOMPARE(shown.field->text(), QStringLiteral("3000"));
        auto *scroll = shown.dialog->findChild<QScrollArea *>();
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
        // tileRect is in grid coordinates; mapping the viewport's origin into the grid gives the
        // visible area in the same coordinates, so the containment check compares like with like.
        const QRect last = shown.grid->tileRect(2999);
        const QRect visible(
            shown.grid->mapFrom(scroll->viewport(), QPoint(0, 0)), scroll->viewport()->size());
        QVERIFY2(visible.contains(last), "the last tile is in view");

        // And the mouse toggles it off again.
        shown.clickTile(3000);
        QCOMPARE(shown.field->text(), QString());
    }
};

QTEST_MAIN(TestPageRangeDialog)
#include "tst_page_range_dialog.moc"
