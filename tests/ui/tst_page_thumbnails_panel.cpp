/*
 * Tests PageThumbnailsPanel on its own and inside the editor. The standalone tests drive it
 * through a LivePanel, which feeds the panel's selectionChanged and pageTapped signals back into
 * its state. Tap rules, context-menu targets, selection-bar buttons, keys and drags are then read
 * back from that state and from signal spies. The preview tests attach a PagePreviews, hold
 * drawing back with setAllowance(0) and release it with std::nullopt. They then compare grabbed
 * viewport pixels against the placeholder colour and white pages. The editor tests load and commit
 * versions through EditorScreen and check that drawing follows visibility, the viewer's page and
 * the newest version.
 */
#include "widgets/page_thumbnails_panel.h"

#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "screens/page_commands.h"
#include "screens/thumbnail_commands.h"
#include "services/document_controller.h"
#include "services/page_previews.h"
#include "widgets/pdf_viewer_controller.h"

#include "editor_host.h"
#include "pdf_fixtures.h"
#include "preview_fixtures.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace papyrion;
using papyrion::test::hasRed;
using papyrion::test::redPages;

Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// Keeps the order of the input, so a call such as pagesOf({0, 2}) can be compared directly with a
// signal argument that is already sorted.
QList<PageIndex> pagesOf(const QList<int> &indexes)
{
    QList<PageIndex> pages;
    for (int index : indexes)
        pages.append(PageIndex(index));
    return pages;
}

// Takes the list by value so it can sort its own copy. Sorting makes comparisons independent of
// QSet iteration order and of the order in which a signal listed its pages.
QList<int> indexesOf(QList<PageIndex> pages)
{
    std::sort(pages.begin(), pages.end());
    QList<int> indexes;
    for (PageIndex page : pages)
        indexes.append(page.value);
    return indexes;
}

// A panel as the editor keeps it: its selection and current page follow its own signals.
struct LivePanel
{
    PageThumbnailsPanel panel;
    // 1-based page numbers from pageTapped, in the order they arrived; Ctrl taps and drags leave
    // it untouched.
    QList<int> taps;

    // The initial selection is given as 0-based indexes; duplicates collapse in the QSet.
    explicit LivePanel(int pageCount, const QList<int> &selected = {})
    {
        ThumbnailPanelState state;
        state.pageCount = pageCount;
        const QList<PageIndex> pages = pagesOf(selected);
        state.selected = QSet<PageIndex>(pages.cbegin(), pages.cend());
        panel.setState(state);
        // Without this feedback the panel's state would never change. A following Shift or Ctrl
        // tap would then start again from the initial selection instead of building on the
        // previous one.
        QObject::connect(&panel, &PageThumbnailsPanel::selectionChanged, &panel,
            [this](const QSet<PageIndex> &pages) {
                ThumbnailPanelState next = panel.state();
                next.selected = pages;
                panel.setState(next);
            });
        // Records the tap and moves the current page, which the arrow-key checks and the anchor
        // rules depend on.
        QObject::connect(&panel, &PageThumbnailsPanel::pageTapped, &panel, [this](PageIndex page) {
            taps.append(page.number());
            ThumbnailPanelState next = panel.state();
            next.currentPage = page;
            panel.setState(next);
        });
    }

    // The selected indexes, sorted.
    QList<int> selection() const
    {
        return indexesOf(
            QList<PageIndex>(panel.state().selected.cbegin(), panel.state().selected.cend()));
    }
};

QImage grabViewport(PageThumbnailsPanel &panel)
{
    // The image is in device pixels, so callers scale widget coordinates by devicePixelRatioF
    // before reading a pixel.
    return panel.list()->viewport()->grab().toImage();
}

// The tile colour expected before a preview is drawn, compared via backgroundOf.
const QColor placeholder(0xE6, 0xE8, 0xEC);

// Reads the middle of the tile's picture. The tests expect white there once the generated page's
// preview is drawn.
QColor centreOf(PageThumbnailsPanel &panel, int index)
{
    ThumbnailList *list = panel.list();
    return grabViewport(panel).pixelColor(
        list->pictureRect(index).center() * list->devicePixelRatioF());
}

// The tile's colour a quarter of the way in, clear of the mark a placeholder shows in its centre
// (an hourglass while previews are drawn, a page otherwise).
QColor backgroundOf(PageThumbnailsPanel &panel, int index)
{
    ThumbnailList *list = panel.list();
    const QRect picture = list->pictureRect(index);
    // For a 100 × 140 picture at (10, 20) this reads (35, 55), clear of the centred mark.
    const QPoint quarter = picture.topLeft() + QPoint(picture.width() / 4, picture.height() / 4);
    return grabViewport(panel).pixelColor(quarter * list->devicePixelRatioF());
}

// Every row in view has its preview.
bool inViewShown(PageThumbnailsPanel &panel)
{
    const QList<PageIndex> inView = panel.list()->pagesInView();
    // False when nothing is laid out yet or no previews are attached, so QTRY_VERIFY keeps waiting
    // instead of passing on an empty view.
    if (inView.isEmpty() || !panel.previews())
        return false;
    for (PageIndex page : inView) {
        // Asks for the exact box the list paints, so a preview cached at another size does not
        // count as shown.
        if (!panel.previews()->preview(page, panel.list()->pictureBox(page.value)))
            return false;
    }
    return true;
}

// Opens bytes in the editor and waits until it shows them.
bool open(EditorScreen &editor, const QByteArray &bytes)
{
    // Loading is asynchronous; awaitDone waits for the returned operation to finish.
    return test::awaitDone(
        editor.documents().loadBytes(bytes, QStringLiteral("a.pdf"), std::nullopt));
}

// Makes bytes the editor's new version, as an edit does.
bool commit(EditorScreen &editor, const QByteArray &bytes)
{
    // The commit alone is not enough: the test waits for the page info of the new bytes to be
    // refreshed, as after a real edit.
    editor.document().commit(bytes, QStringLiteral("Edit"));
    return test::awaitDone(editor.runner().refreshInfo(bytes));
}

} // namespace

class TestPageThumbnailsPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A list of clicks, each "index" with an optional modifier prefix: c = Ctrl, s = Shift.
    void selection_data()
    {
        // Clicks are applied in order to a 10-page LivePanel. For example {"2", "s6"} selects
        // indexes 2 to 6 and taps page 3, the plain click on index 2, reported 1-based.
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<int>>("taps"); // pages the viewer was sent to, 1-based

        // A plain click only moves the current page and leaves no selection.
        QTest::newRow("plain click goes to the page")
            << QStringList {"4"} << QList<int> {} << QList<int> {5};
        QTest::newRow("shift without anchor is a plain click")
            << QStringList {"s3"} << QList<int> {} << QList<int> {4};
        QTest::newRow("shift range from the anchor")
            << QStringList {"2", "s6"} << QList<int> {2, 3, 4, 5, 6} << QList<int> {3};
        QTest::newRow("a second shift replaces the range")
            << QStringList {"2", "s6", "s4"} << QList<int> {2, 3, 4} << QList<int> {3};
        QTest::newRow("shift range upwards")
            << QStringList {"5", "s1"} << QList<int> {1, 2, 3, 4, 5} << QList<int> {6};
        // Ctrl toggles membership: index 1 is added, 3 added, 1 removed again, leaving {3}, and
        // the viewer is never sent anywhere.
        QTest::newRow("ctrl adds and removes without moving")
            << QStringList {"c1", "c3", "c1"} << QList<int> {3} << QList<int> {};
        // The Ctrl click on 6 becomes the anchor, so Shift on 4 selects 4 to 6 without any tap.
        QTest::newRow("ctrl sets the anchor")
            << QStringList {"c6", "s4"} << QList<int> {4, 5, 6} << QList<int> {};
        QTest::newRow("plain click clears the selection")
            << QStringList {"c1", "c2", "7"} << QList<int> {} << QList<int> {8};
    }

    void selection()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, taps);
        LivePanel live(10);
        for (const QString &click : clicks) {
            // Default-constructed to no modifiers. A prefix other than c or s would stay in the
            // string and make toInt() return 0.
            Qt::KeyboardModifiers modifiers;
            QString index = click;
            if (click.startsWith('c'))
                modifiers = Qt::ControlModifier;
            if (click.startsWith('s'))
                modifiers = Qt::ShiftModifier;
            // The prefix is only stripped when a modifier was recognised.
            if (modifiers)
                index = click.mid(1);
            live.panel.handleTap(PageIndex(index.toInt()), modifiers);
        }
        QCOMPARE(live.selection(), selected);
        QCOMPARE(live.taps, taps);
    }

    // Clicks with the real mouse reach the same rules; hiding the panel forgets the anchor.
    void mouseClicksAndTheAnchor()
    {
        LivePanel live(6);
        // Tall enough that all six rows are laid out in view and clickable.
        live.panel.resize(PageThumbnailsPanel::panelWidth, 2000);
        live.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&live.panel));
        QWidget *viewport = live.panel.list()->viewport();
        // The plain click lands on the picture and sets the anchor at index 1. The Shift click
        // lands on row 3's rect outside the picture, showing the whole row takes clicks.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, live.panel.list()->pictureRect(1).center());
        QTest::mouseClick(
            viewport, Qt::LeftButton, Qt::ShiftModifier, live.panel.list()->rowRect(3).center());
        QCOMPARE(live.selection(), QList<int>({1, 2, 3}));
        QCOMPARE(live.taps, QList<int>({2}));
        live.panel.hide();
        // Hiding clears the anchor, so a Shift click after showing again would act as a plain
        // click.
        QVERIFY(!live.panel.anchor());
    }

    void contextMenuTargets_data()
    {
        // For each row, index is the tile the action is run on and value the menu entry. signal
        // names the signal expected, pages its sorted indexes, and clockwise the rotate flag
        // (false for every other signal).
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<bool>("clockwise");
        // Pages 2 and 4 (indexes 1 and 3) are selected.
        QTest::newRow("unselected tile alone") << 0 << "rotate_cw"
                                               << "rotate" << QList<int> {0} << true;
        QTest::newRow("selected tile: the whole selection")
            << 3 << "rotate_cw"
            << "rotate" << QList<int> {1, 3} << true;
        QTest::newRow("rotate left") << 1 << "rotate_ccw"
                                     << "rotate" << QList<int> {1, 3} << false;
        QTest::newRow("duplicate") << 2 << "duplicate"
                                   << "duplicate" << QList<int> {2} << false;
        QTest::newRow("insert after a selected tile: that tile only")
            << 3 << "insert"
            << "insert" << QList<int> {3} << false;
        QTest::newRow("delete") << 1 << "delete"
                                << "delete" << QList<int> {1, 3} << false;
    }

    void contextMenuTargets()
    {
        QFETCH(int, index);
        QFETCH(QString, value);
        QFETCH(QString, signal);
        QFETCH(QList<int>, pages);
        QFETCH(bool, clockwise);
        // Selected pages are passed unsorted on purpose: the rotate and delete rows still expect
        // {1, 3}.
        LivePanel live(5, {3, 1});
        QString seen;
        QList<int> seenPages;
        // Stays false unless rotateRequested fires, which is why non-rotate rows expect false.
        bool seenClockwise = false;
        PageThumbnailsPanel &panel = live.panel;
        connect(&panel, &PageThumbnailsPanel::rotateRequested, this,
            [&](const QList<PageIndex> &p, bool cw) {
                seen = "rotate", seenPages = indexesOf(p), seenClockwise = cw;
            });
        connect(&panel, &PageThumbnailsPanel::duplicateRequested, this,
            [&](const QList<PageIndex> &p) { seen = "duplicate", seenPages = indexesOf(p); });
        connect(&panel, &PageThumbnailsPanel::deleteRequested, this,
            [&](const QList<PageIndex> &p) { seen = "delete", seenPages = indexesOf(p); });
        connect(&panel, &PageThumbnailsPanel::insertAfterRequested, this,
            [&](PageIndex i) { seen = "insert", seenPages = {i.value}; });
        // Runs the menu entry directly, as choosing it in the context menu would, without opening
        // a popup.
        panel.runContextAction(PageIndex(index), value);
        QCOMPARE(seen, signal);
        QCOMPARE(seenPages, pages);
        QCOMPARE(seenClockwise, clockwise);
    }

    void contextMenuEntries()
    {
        QStringList values;
        QStringList texts;
        for (const ThumbnailMenuEntry &entry : PageThumbnailsPanel::contextMenuEntries()) {
            values.append(entry.value);
            texts.append(entry.text);
        }
        // Values and texts are checked position by position; the fifth entry has neither a value
        // nor a text.
        QCOMPARE(
            values, QStringList({"rotate_cw", "rotate_ccw", "duplicate", "insert", "", "delete"}));
        QCOMPARE(texts,
            QStringList({"Rotate right", "Rotate left", "Duplicate", "Insert blank page after", "",
                "Delete"}));
    }

    // The bar acts on the sorted selection; its Delete (and the Delete key) only while some
    // page stays.
    void selectionBarAndKeys()
    {
        // Indexes 2 and 0 are selected, so the bar is visible from the start and acts on the
        // sorted {0, 2}.
        LivePanel live(4, {2, 0});
        live.panel.resize(PageThumbnailsPanel::panelWidth, 900);
        live.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&live.panel));
        QSignalSpy extract(&live.panel, &PageThumbnailsPanel::extractRequested);
        QSignalSpy remove(&live.panel, &PageThumbnailsPanel::deleteRequested);
        QWidget *bar = live.panel.findChild<QWidget *>("thumbnailsSelectionBar");
        QVERIFY(bar->isVisible());
        // Finds a bar button by its tooltip; nullptr when none matches, which would crash the
        // click below rather than fail the check.
        const auto button = [bar](const QString &tooltip) {
            for (QToolButton *b : bar->findChildren<QToolButton *>())
                if (b->toolTip() == tooltip)
                    return b;
            return static_cast<QToolButton *>(nullptr);
        };
        button("Extract into a new document")->click();
        QCOMPARE(extract.takeFirst().at(0).value<QList<PageIndex>>(), pagesOf({0, 2}));
        // The Delete key only reaches the list when it has focus.
        live.panel.list()->setFocus();
        QTest::keyClick(live.panel.list(), Qt::Key_Delete);
        QCOMPARE(remove.takeFirst().at(0).value<QList<PageIndex>>(), pagesOf({0, 2}));

        auto *header = live.panel.findChild<QToolButton *>("thumbnailsSelectButton");
        QCOMPARE(header->toolTip(), "Clear selection");
        QCOMPARE(live.panel.findChild<QLabel *>("thumbnailsCount")->text(), "2 selected");
        // With a selection the header clears it and the count shows the selection; without one it
        // selects all and the count shows the page total.
        header->click(); // clears
        QCOMPARE(header->toolTip(), "Select all pages");
        QCOMPARE(live.panel.findChild<QLabel *>("thumbnailsCount")->text(), "4 pages");
        QVERIFY(!bar->isVisible());
        header->click(); // selects all
        QCOMPARE(live.selection(), QList<int>({0, 1, 2, 3}));
        // With all four pages selected a delete would leave none, so both the button and the key
        // are inert.
        QVERIFY(!button("Delete")->isEnabled());
        QTest::keyClick(live.panel.list(), Qt::Key_Delete);
        QCOMPARE(remove.size(), 0);

        // Arrows move the current page.
        QTest::keyClick(live.panel.list(), Qt::Key_Down);
        QTest::keyClick(live.panel.list(), Qt::Key_Down);
        QTest::keyClick(live.panel.list(), Qt::Key_Up);
        // The first Down reports page 2, the second page 3, and Up brings it back to page 2; each
        // move goes through pageTapped.
        QCOMPARE(live.taps, QList<int>({2, 3, 2}));
    }

    void drag_data()
    {
        // from is the dragged index; lowerHalf drops 4 pixels above the row's bottom instead of 4
        // below its top. move holds the two moveRequested arguments.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("overRow"); // the row the pointer is dropped on
        QTest::addColumn<bool>("lowerHalf");
        QTest::addColumn<QList<int>>("move"); // empty: nothing reported
        // Dropping in the lower half of row 2 moves index 0 to 2.
        QTest::newRow("page 1 below page 3") << 0 << 2 << true << QList<int> {0, 2};
        QTest::newRow("page 5 to the top") << 4 << 0 << false << QList<int> {4, 0};
        // Dropping on its own row, in either half, leaves the order unchanged and reports no move.
        QTest::newRow("same place") << 2 << 2 << false << QList<int> {};
        QTest::newRow("just below itself") << 2 << 2 << true << QList<int> {};
    }

    void drag()
    {
        QFETCH(int, from);
        QFETCH(int, overRow);
        QFETCH(bool, lowerHalf);
        QFETCH(QList<int>, move);
        LivePanel live(5);
        live.panel.resize(PageThumbnailsPanel::panelWidth, 2000);
        live.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&live.panel));
        ThumbnailList *list = live.panel.list();
        QSignalSpy moved(&live.panel, &PageThumbnailsPanel::moveRequested);
        const QPoint start = list->pictureRect(from).center();
        const QRect target = list->rowRect(overRow);
        const QPoint end(target.center().x(), lowerHalf ? target.bottom() - 4 : target.top() + 4);
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, start);
        // A short first move starts the drag before the pointer travels to the target row.
        QTest::mouseMove(list->viewport(), start + QPoint(0, 20));
        QTest::mouseMove(list->viewport(), end);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, end);
        if (move.isEmpty()) {
            QCOMPARE(moved.size(), 0);
        } else {
            QCOMPARE(moved.size(), 1);
            QCOMPARE(moved.at(0).at(0).value<PageIndex>(), PageIndex(move.at(0)));
            QCOMPARE(moved.at(0).at(1).value<PageIndex>(), PageIndex(move.at(1)));
        }
        // A drag must never count as a click, so no page is tapped.
        QVERIFY(live.taps.isEmpty());
    }

    void aspectRatio_data()
    {
        QTest::addColumn<QList<PageInfo>>("pages");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("ratio");
        // Returned whenever the page info cannot give a positive width and height for the index.
        const double fallback = 70.0 / 99.0;
        // Each PageInfo is {width, height, rotation}; a quarter turn swaps the sides, so 595 × 842
        // turned 90 gives 842 / 595 ≈ 1.415.
        QTest::newRow("portrait") << QList<PageInfo> {{595, 842, 0}} << 0 << 595.0 / 842;
        QTest::newRow("turned 90") << QList<PageInfo> {{595, 842, 90}} << 0 << 842.0 / 595;
        QTest::newRow("turned 270") << QList<PageInfo> {{595, 842, 270}} << 0 << 842.0 / 595;
        QTest::newRow("turned 180") << QList<PageInfo> {{595, 842, 180}} << 0 << 595.0 / 842;
        QTest::newRow("zero width") << QList<PageInfo> {{0, 842, 0}} << 0 << fallback;
        QTest::newRow("negative") << QList<PageInfo> {{595, -1, 0}} << 0 << fallback;
        QTest::newRow("beyond the inspected pages")
            << QList<PageInfo> {{595, 842, 0}} << 1 << fallback;
        QTest::newRow("no pages") << QList<PageInfo> {} << 0 << fallback;
    }

    void aspectRatio()
    {
        QFETCH(QList<PageInfo>, pages);
        QFETCH(int, index);
        QFETCH(double, ratio);
        // Exact comparison: the ratio must be computed as the plain division of the two sides.
        QCOMPARE(PageThumbnailsPanel::aspectRatio(pages, index), ratio);
    }

    // A tile shows the placeholder until its preview is drawn, then the page; the rows take
    // clicks either way.
    void picturesAndPlaceholders()
    {
        LivePanel live(3);
        PagePreviews previews;
        // Allowance 0 lets no preview be drawn, so the placeholder can be seen while previews are
        // busy.
        previews.setAllowance(0);
        previews.setSource({test::makePdf(3), 1, {}});
        live.panel.setPreviews(&previews);
        live.panel.resize(PageThumbnailsPanel::panelWidth, 900);
        live.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&live.panel));
        QTRY_VERIFY(previews.isBusy());
        QCOMPARE(backgroundOf(live.panel, 0), placeholder);
        // std::nullopt removes the limit so all pending previews are drawn.
        previews.setAllowance(std::nullopt);
        QTRY_VERIFY(inViewShown(live.panel));
        QCOMPARE(centreOf(live.panel, 0), QColor(Qt::white));
        QCOMPARE(centreOf(live.panel, 2), QColor(Qt::white));
        ThumbnailList *list = live.panel.list();
        const QSize box = list->pictureBox(0);
        const std::optional<QImage> image = previews.preview(PageIndex(0), box);
        QVERIFY(image);
        // The preview is fitted to the box width within a pixel and may be shorter than the box,
        // never taller by more than a pixel.
        QVERIFY(qAbs(image->width() - box.width()) <= 1 && image->height() <= box.height() + 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->pictureRect(2).center());
        // Index 2 is reported as page 3.
        QCOMPARE(live.taps, QList<int>({3}));
    }

    // A preview pushed out of the cache comes back when its row is scrolled to again.
    void evictedPreviewComesBack()
    {
        LivePanel live(60);
        PagePreviews previews;
        previews.setSource({test::makePdf(60), 1, {}});
        live.panel.setPreviews(&previews);
        live.panel.resize(PageThumbnailsPanel::panelWidth, 700);
        live.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&live.panel));
        QTRY_VERIFY(inViewShown(live.panel));
        const QSize first = live.panel.list()->pictureBox(0);
        // Byte size of one preview at the size the list shows.
        const qint64 tile = previews.preview(PageIndex(0), first)->sizeInBytes();
        // Room for one screenful and its window (ten rows), not two.
        previews.setCacheLimit(tile * 21 / 2);
        QScrollBar *bar = live.panel.list()->verticalScrollBar();
        bar->setValue(bar->maximum());
        // Waits both for the end to be shown and for drawing to stop, so evictions have happened
        // before page 0 is checked.
        QTRY_VERIFY(inViewShown(live.panel) && !previews.isBusy());
        QVERIFY(!previews.preview(PageIndex(0), first));
        QVERIFY(previews.cacheBytes() <= previews.cacheLimit());
        bar->setValue(0);
        // Checked right after scrolling back: the evicted tile shows the placeholder before it is
        // redrawn.
        QCOMPARE(backgroundOf(live.panel, 0), placeholder);
        QTRY_VERIFY(inViewShown(live.panel));
        QCOMPARE(centreOf(live.panel, 0), QColor(Qt::white));
    }

    // Scrolling through 3000 pages, a screenful at a time, keeps the previews' bytes under the
    // cache's bound.
    void cacheBoundedThrough3000Pages()
    {
        LivePanel live(3000);
        PagePreviews previews;
        previews.setSource({test::makePdf(3000), 1, {}});
        live.panel.setPreviews(&previews);
        live.panel.resize(PageThumbnailsPanel::panelWidth, 1600);
        live.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&live.panel));
        QScrollBar *bar = live.panel.list()->verticalScrollBar();
        qint64 most = 0;
        for (;;) {
            // Up to ten seconds per screenful for drawing to finish before the bound is checked.
            QVERIFY(QTest::qWaitFor([&] { return inViewShown(live.panel); }, 10000));
            most = std::max(most, previews.cacheBytes());
            QVERIFY(previews.cacheBytes() <= previews.cacheLimit());
            // Checked after the screen is drawn, so the last screen is also measured before
            // leaving the loop.
            if (bar->value() == bar->maximum())
                break;
            bar->setValue(bar->value() + bar->pageStep());
        }
        // Proves the loop really reached the last of the 3000 pages.
        QVERIFY(live.panel.list()->pagesInView().contains(PageIndex(2999)));
        // If the cache never came near its limit, the bound above would prove nothing.
        QVERIFY2(most > previews.cacheLimit() * 3 / 4, "the cache was full at times");
        // The limit itself stays below 64 MiB.
        QVERIFY(previews.cacheLimit() < qint64(64) << 20);
    }

    void errorViewRetries()
    {
        LivePanel live(3);
        ThumbnailPanelState state = live.panel.state();
        state.errorText
            = QStringLiteral("Page previews could not be drawn:\nthis version cannot be read.");
        live.panel.setState(state);
        live.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&live.panel));
        // With an error text the list is hidden and the error label shows the text verbatim.
        QVERIFY(!live.panel.list()->isVisible());
        QCOMPARE(live.panel.findChild<QLabel *>("thumbnailsError")->text(), *state.errorText);
        QSignalSpy retry(&live.panel, &PageThumbnailsPanel::retryRequested);
        // Each click emits retryRequested once; the panel does not retry by itself.
        live.panel.findChild<QPushButton *>("thumbnailsRetryButton")->click();
        QCOMPARE(retry.size(), 1);
    }

    // In the editor: opening a document draws the previews in view; hiding the panel forgets
    // them and draws nothing, also after an edit; showing it draws the current version.
    void editorDrawsPreviews()
    {
        test::EditorHost host;
        EditorScreen &editor = *host.editor;
        // The editor's own previews object, which the panel must show.
        PagePreviews &previews = editor.thumbnails().previews();
        QVERIFY(open(editor, test::makePdf(4)));
        PageThumbnailsPanel *panel = editor.thumbnailsPanel();
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->previews(), &previews);
        QTRY_VERIFY(inViewShown(*panel));
        QTRY_VERIFY(!panel->state().loading);
        QCOMPARE(panel->state().pageCount, 4);
        // Page info is filled for every page once loading is done.
        QCOMPARE(panel->state().pages.size(), 4);
        QVERIFY(!editor.thumbnails().errorText());

        editor.actions().action(EditorCommand::toggleThumbnails)->setChecked(false);
        QVERIFY(!panel->isVisible());
        // Hiding the panel drops the previews' source, so nothing is drawn while it is hidden.
        QVERIFY(!previews.hasSource());
        // An edit while hidden must not set a source or start loading.
        QVERIFY(commit(editor, test::makePdf(2)));
        QVERIFY(!previews.hasSource());
        QVERIFY(!editor.thumbnails().isLoading());
        editor.actions().action(EditorCommand::toggleThumbnails)->setChecked(true);
        QVERIFY(panel->isVisible());
        QVERIFY(previews.hasSource());
        // Two rows in view shows the panel now shows the 2-page version from the commit.
        QTRY_COMPARE(panel->list()->pagesInView().size(), 2);
        QTRY_VERIFY(inViewShown(*panel));
        QTRY_VERIFY(!editor.thumbnails().isLoading());

        // Panel signals reach the page commands.
        panel->handleTap(PageIndex(1), Qt::ControlModifier);
        QCOMPARE(editor.pages().selectedPages(), QSet<PageIndex>({PageIndex(1)}));
        QCOMPARE(panel->state().selected, QSet<PageIndex>({PageIndex(1)}));
    }

    // The previews of the tiles in view are drawn before any other, also after going to a page
    // far away without touching the panel.
    void editorDrawsTilesInViewFirst()
    {
        test::EditorHost host;
        EditorScreen &editor = *host.editor;
        PagePreviews &previews = editor.thumbnails().previews();
        // Holds all drawing so the order of the first previews can be observed.
        previews.setAllowance(0);
        QVERIFY(open(editor, test::makePdf(200)));
        PageThumbnailsPanel *panel = editor.thumbnailsPanel();
        QTRY_COMPARE(editor.viewerController().pageCount(), 200);
        // Goes through the viewer only; the panel must follow by scrolling to index 149 by itself.
        editor.viewerController().jumpToPage(PageIndex(149));
        QTRY_COMPARE(editor.document().storedRestorePage(), PageIndex(149));
        QTRY_VERIFY(panel->list()->pagesInView().contains(PageIndex(149)));
        // Delivers the panel's queued request for the rows it now shows; before this, previews
        // would not be busy.
        QCoreApplication::sendPostedEvents(); // the panel asks for what it shows now
        QVERIFY(previews.isBusy());
        const QList<PageIndex> inView = panel->list()->pagesInView();
        // Confirms the panel scrolled far from the top, so previews for the first rows would be
        // the wrong ones.
        QVERIFY(inView.first().value > 100);

        QSignalSpy ready(&previews, &PagePreviews::previewReady);
        // Releases one preview at a time. Each must belong to a row in view, and as many arrive as
        // there are rows in view.
        for (qsizetype i = 0; i < inView.size(); ++i) {
            previews.setAllowance(1);
            QVERIFY(ready.wait(10000));
            const PageIndex page = ready.takeFirst().at(0).value<PageIndex>();
            QVERIFY2(inView.contains(page), qPrintable(QString::number(page.number())));
        }
        QVERIFY(inViewShown(*panel));
        QCOMPARE(centreOf(*panel, 149), QColor(Qt::white));
        // Lifts the limit so the remaining previews finish and loading ends.
        previews.setAllowance(std::nullopt);
        QTRY_VERIFY(!editor.thumbnails().isLoading());
    }

    // Two edits in quick succession: the tiles show the placeholder until the newest version is
    // drawn, never a picture of an older one.
    void editorNeverShowsAnOlderVersion()
    {
        test::EditorHost host;
        EditorScreen &editor = *host.editor;
        PagePreviews &previews = editor.thumbnails().previews();
        QVERIFY(open(editor, test::makePdf(6)));
        PageThumbnailsPanel *panel = editor.thumbnailsPanel();
        QTRY_VERIFY(inViewShown(*panel));
        QCOMPARE(centreOf(*panel, 0), QColor(Qt::white));

        // Holds drawing so the red version cannot be drawn before the next commit.
        previews.setAllowance(0);
        QVERIFY(commit(editor, redPages(6)));
        // The old white previews must not stay on screen for the new version; the placeholder
        // shows instead.
        QCOMPARE(backgroundOf(*panel, 0), placeholder);
        // Two red previews start drawing and can finish after the newer version is committed; they
        // must not reach the screen.
        previews.setAllowance(2); // two of the red version start drawing
        QVERIFY(commit(editor, test::makePdf(6)));
        previews.setAllowance(std::nullopt);
        QTRY_VERIFY(!editor.thumbnails().isLoading());
        QTRY_VERIFY(inViewShown(*panel));
        QVERIFY(!hasRed(grabViewport(*panel)));

        // The red version alone is drawn red: the check above can see it.
        QVERIFY(commit(editor, redPages(6)));
        QTRY_VERIFY(inViewShown(*panel));
        QVERIFY(hasRed(grabViewport(*panel)));
    }
};

QTEST_MAIN(TestPageThumbnailsPanel)
#include "tst_page_thumbnails_panel.moc"
