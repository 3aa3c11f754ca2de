#include "widgets/page_thumbnails_panel.h"

#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "screens/page_commands.h"
#include "screens/thumbnail_commands.h"
#include "services/document_controller.h"
#include "services/tools.h"

#include "editor_host.h"
#include "pdf_fixtures.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace papyrion;

Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// A panel as the editor keeps it: its selection and current page follow its own signals.
struct LivePanel
{
    PageThumbnailsPanel panel;
    QList<int> taps;

    explicit LivePanel(int pageCount, QSet<int> selected = {})
    {
        ThumbnailPanelState state;
        state.pageCount = pageCount;
        state.selected = std::move(selected);
        panel.setState(state);
        QObject::connect(
            &panel, &PageThumbnailsPanel::selectionChanged, &panel, [this](const QSet<int> &pages) {
                ThumbnailPanelState next = panel.state();
                next.selected = pages;
                panel.setState(next);
            });
        QObject::connect(&panel, &PageThumbnailsPanel::pageTapped, &panel, [this](PageIndex page) {
            taps.append(page.number());
            ThumbnailPanelState next = panel.state();
            next.currentPage = page.number();
            panel.setState(next);
        });
    }

    QList<int> selection() const
    {
        QList<int> pages(panel.state().selected.cbegin(), panel.state().selected.cend());
        std::sort(pages.begin(), pages.end());
        return pages;
    }
};

QImage grabViewport(PageThumbnailsPanel &panel)
{
    return panel.list()->viewport()->grab().toImage();
}

// A pdftoppm in its own folder that holds the rest of a render (a run from a first page to the
// document's end, with no last page) until the gate opens, so that a test sees that render in
// flight for as long as it looks. The pages in view and whole short documents pass at once.
// Installed as the tool the services find; the gate opens when this object goes.
class GatedPdftoppm
{
public:
    explicit GatedPdftoppm(const QString &real)
    {
        QFile script(_bin.filePath(QStringLiteral("pdftoppm")));
        if (!script.open(QIODevice::WriteOnly))
            return;
        // At most 60 s: a test that fails before opening the gate does not hang.
        script.write("#!/bin/sh\ncase \"$*\" in *'-l '*) ;; *'-f '*) n=0\n"
                     "  while [ ! -e '"
            + gatePath().toUtf8()
            + "' ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done;;\nesac\nexec '"
            + real.toUtf8() + "' \"$@\"\n");
        script.close();
        _ready = script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    ~GatedPdftoppm() { open(); }

    bool isReady() const { return _ready; }
    // Tools that find this pdftoppm first.
    ToolsOptions toolsOptions() const
    {
        ToolsOptions options;
        options.searchPath = _bin.path();
        return options;
    }
    void open() { QFile(gatePath()).open(QIODevice::WriteOnly); }
    void close() { QFile::remove(gatePath()); }

private:
    QString gatePath() const { return _bin.filePath(QStringLiteral("gate")); }

    QTemporaryDir _bin;
    bool _ready = false;
};

} // namespace

class TestPageThumbnailsPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A list of clicks, each "index" with an optional modifier prefix: c = Ctrl, s = Shift.
    void selection_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<int>>("taps"); // pages the viewer was sent to, 1-based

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
        QTest::newRow("ctrl adds and removes without moving")
            << QStringList {"c1", "c3", "c1"} << QList<int> {3} << QList<int> {};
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
            Qt::KeyboardModifiers modifiers;
            QString index = click;
            if (click.startsWith('c'))
                modifiers = Qt::ControlModifier;
            if (click.startsWith('s'))
                modifiers = Qt::ShiftModifier;
            if (modifiers)
                index = click.mid(1);
            live.panel.handleTap(index.toInt(), modifiers);
        }
        QCOMPARE(live.selection(), selected);
        QCOMPARE(live.taps, taps);
    }

    // Clicks with the real mouse reach the same rules; hiding the panel forgets the anchor.
    void mouseClicksAndTheAnchor()
    {
        LivePanel live(6);
        live.panel.resize(PageThumbnailsPanel::panelWidth, 2000);
        live.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&live.panel));
        QWidget *viewport = live.panel.list()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, live.panel.list()->pictureRect(1).center());
        QTest::mouseClick(
            viewport, Qt::LeftButton, Qt::ShiftModifier, live.panel.list()->rowRect(3).center());
        QCOMPARE(live.selection(), QList<int>({1, 2, 3}));
        QCOMPARE(live.taps, QList<int>({2}));
        live.panel.hide();
        QVERIFY(!live.panel.anchor());
    }

    void contextMenuTargets_data()
    {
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
        LivePanel live(5, {3, 1});
        QString seen;
        QList<int> seenPages;
        bool seenClockwise = false;
        PageThumbnailsPanel &panel = live.panel;
        connect(
            &panel, &PageThumbnailsPanel::rotateRequested, this, [&](const QList<int> &p, bool cw) {
                seen = "rotate", seenPages = p, seenClockwise = cw;
            });
        connect(&panel, &PageThumbnailsPanel::duplicateRequested, this,
            [&](const QList<int> &p) { seen = "duplicate", seenPages = p; });
        connect(&panel, &PageThumbnailsPanel::deleteRequested, this,
            [&](const QList<int> &p) { seen = "delete", seenPages = p; });
        connect(&panel, &PageThumbnailsPanel::insertAfterRequested, this,
            [&](int i) { seen = "insert", seenPages = {i}; });
        panel.runContextAction(index, value);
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
        LivePanel live(4, {2, 0});
        live.panel.resize(PageThumbnailsPanel::panelWidth, 900);
        live.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&live.panel));
        QSignalSpy extract(&live.panel, &PageThumbnailsPanel::extractRequested);
        QSignalSpy remove(&live.panel, &PageThumbnailsPanel::deleteRequested);
        QWidget *bar = live.panel.findChild<QWidget *>("thumbnailsSelectionBar");
        QVERIFY(bar->isVisible());
        const auto button = [bar](const QString &tooltip) {
            for (QToolButton *b : bar->findChildren<QToolButton *>())
                if (b->toolTip() == tooltip)
                    return b;
            return static_cast<QToolButton *>(nullptr);
        };
        button("Extract into a new document")->click();
        QCOMPARE(extract.takeFirst().at(0).value<QList<int>>(), QList<int>({0, 2}));
        live.panel.list()->setFocus();
        QTest::keyClick(live.panel.list(), Qt::Key_Delete);
        QCOMPARE(remove.takeFirst().at(0).value<QList<int>>(), QList<int>({0, 2}));

        auto *header = live.panel.findChild<QToolButton *>("thumbnailsSelectButton");
        QCOMPARE(header->toolTip(), "Clear selection");
        QCOMPARE(live.panel.findChild<QLabel *>("thumbnailsCount")->text(), "2 selected");
        header->click(); // clears
        QCOMPARE(header->toolTip(), "Select all pages");
        QCOMPARE(live.panel.findChild<QLabel *>("thumbnailsCount")->text(), "4 pages");
        QVERIFY(!bar->isVisible());
        header->click(); // selects all
        QCOMPARE(live.selection(), QList<int>({0, 1, 2, 3}));
        QVERIFY(!button("Delete")->isEnabled());
        QTest::keyClick(live.panel.list(), Qt::Key_Delete);
        QCOMPARE(remove.size(), 0);

        // Arrows move the current page.
        QTest::keyClick(live.panel.list(), Qt::Key_Down);
        QTest::keyClick(live.panel.list(), Qt::Key_Down);
        QTest::keyClick(live.panel.list(), Qt::Key_Up);
        QCOMPARE(live.taps, QList<int>({2, 3, 2}));
    }

    void drag_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("overRow"); // the row the pointer is dropped on
        QTest::addColumn<bool>("lowerHalf");
        QTest::addColumn<QList<int>>("move"); // empty: nothing reported
        QTest::newRow("page 1 below page 3") << 0 << 2 << true << QList<int> {0, 2};
        QTest::newRow("page 5 to the top") << 4 << 0 << false << QList<int> {4, 0};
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
        QTest::mouseMove(list->viewport(), start + QPoint(0, 20));
        QTest::mouseMove(list->viewport(), end);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, end);
        if (move.isEmpty()) {
            QCOMPARE(moved.size(), 0);
        } else {
            QCOMPARE(moved.size(), 1);
            QCOMPARE(moved.at(0).at(0).toInt(), move.at(0));
            QCOMPARE(moved.at(0).at(1).toInt(), move.at(1));
        }
        QVERIFY(live.taps.isEmpty());
    }

    void aspectRatio_data()
    {
        QTest::addColumn<QList<PageInfo>>("pages");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("ratio");
        const double fallback = 70.0 / 99.0;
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
        QCOMPARE(PageThumbnailsPanel::aspectRatio(pages, index), ratio);
    }

    // A picture is drawn from its file while the file exists; a deleted file, a missing entry
    // or an undecodable file gives the placeholder, and the rows still take clicks.
    void picturesAndPlaceholders()
    {
        QTemporaryDir dir;
        const QString red = dir.filePath("red.png");
        QImage image(40, 56, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(red));
        const QString junk = dir.filePath("junk.png");
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a png");
        file.close();

        LivePanel live(3);
        ThumbnailPanelState state = live.panel.state();
        state.thumbnails = {{red}, {junk}}; // no picture for the third page
        live.panel.setState(state);
        live.panel.resize(PageThumbnailsPanel::panelWidth, 900);
        live.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&live.panel));
        ThumbnailList *list = live.panel.list();
        const auto centre = [&](int index) {
            return grabViewport(live.panel)
                .pixelColor(list->pictureRect(index).center() * list->devicePixelRatioF());
        };
        QCOMPARE(centre(0), QColor(Qt::red));
        const QColor placeholder(0xE6, 0xE8, 0xEC);
        QCOMPARE(centre(1), placeholder);
        QVERIFY(centre(2) != QColor(Qt::red));
        QVERIFY(list->cachedKiB() > 0);

        QVERIFY(QFile::remove(red));
        list->viewport()->update();
        QCOMPARE(centre(0), placeholder);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->pictureRect(2).center());
        QCOMPARE(live.taps, QList<int>({3}));
    }

    void errorViewRetries()
    {
        LivePanel live(3);
        ThumbnailPanelState state = live.panel.state();
        state.errorText = QStringLiteral("Page previews need poppler.\nInstall it");
        live.panel.setState(state);
        live.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&live.panel));
        QVERIFY(!live.panel.list()->isVisible());
        QCOMPARE(live.panel.findChild<QLabel *>("thumbnailsError")->text(), *state.errorText);
        QSignalSpy retry(&live.panel, &PageThumbnailsPanel::retryRequested);
        live.panel.findChild<QPushButton *>("thumbnailsRetryButton")->click();
        QCOMPARE(retry.size(), 1);
    }

    // In the editor: opening a document renders one preview per page with the real pdftoppm;
    // hiding the panel stops renders, and showing it with previews held renders nothing.
    void editorRendersPreviews()
    {
        const QString real = QStandardPaths::findExecutable("pdftoppm");
        if (real.isEmpty())
            QSKIP("poppler-utils is not installed");
        GatedPdftoppm pdftoppm(real);
        QVERIFY(pdftoppm.isReady());
        pdftoppm.open();
        test::EditorHost host(pdftoppm.toolsOptions());
        EditorScreen &editor = *host.editor;
        QVERIFY(test::awaitDone(
            editor.documents().loadBytes(test::makePdf(4), QStringLiteral("a.pdf"), std::nullopt)));
        PageThumbnailsPanel *panel = editor.thumbnailsPanel();
        QVERIFY(panel->isVisible());
        QTRY_COMPARE(panel->state().thumbnails.size(), 4);
        QTRY_VERIFY(!panel->state().loading);
        QCOMPARE(panel->state().pageCount, 4);
        QCOMPARE(panel->state().pages.size(), 4);
        const QString folder = QFileInfo(panel->state().thumbnails.first().file).path();

        QSignalSpy changes(&editor.thumbnails(), &ThumbnailCommands::changed);
        editor.actions().action(EditorCommand::toggleThumbnails)->setChecked(false);
        QVERIFY(!panel->isVisible());
        editor.document().commit(test::makePdf(2), QStringLiteral("Delete 2 pages"));
        QVERIFY(test::awaitDone(editor.runner().refreshInfo(editor.document().bytes())));
        QTest::qWait(300);
        QVERIFY(!editor.thumbnails().isLoading());
        editor.actions().action(EditorCommand::toggleThumbnails)->setChecked(true);
        QVERIFY(panel->isVisible());
        QVERIFY(!editor.thumbnails().isLoading());
        QCOMPARE(panel->state().thumbnails.size(), 4);

        // Hiding the panel while previews render stops the render; showing it renders anew.
        pdftoppm.close(); // the render is in flight until the panel is hidden
        editor.document().commit(test::makePdf(120), QStringLiteral("Insert pages"));
        QVERIFY(test::awaitDone(editor.runner().refreshInfo(editor.document().bytes())));
        QTRY_VERIFY(editor.thumbnails().isLoading());
        editor.actions().action(EditorCommand::toggleThumbnails)->setChecked(false);
        QTRY_VERIFY(!editor.thumbnails().isLoading());
        QVERIFY(editor.thumbnails().thumbnails().isEmpty());
        QVERIFY(!editor.thumbnails().errorText());
        pdftoppm.open();
        editor.actions().action(EditorCommand::toggleThumbnails)->setChecked(true);
        QTRY_COMPARE(panel->state().thumbnails.size(), 120);
        QTRY_VERIFY(!panel->state().loading);
        QVERIFY(!editor.thumbnails().errorText());

        // Panel signals reach the page commands.
        panel->handleTap(1, Qt::ControlModifier);
        QCOMPARE(editor.pages().selectedPages(), QSet<PageIndex>({PageIndex(1)}));
        QCOMPARE(panel->state().selected, QSet<int>({1}));
        Q_UNUSED(folder);
    }

    // After an edit the pages in view are shown first, every other page showing the
    // placeholder (never the older version's picture) until the rest is in place.
    void editorShowsPagesInViewFirst()
    {
        const QString real = QStandardPaths::findExecutable("pdftoppm");
        if (real.isEmpty())
            QSKIP("poppler-utils is not installed");
        GatedPdftoppm pdftoppm(real);
        QVERIFY(pdftoppm.isReady());
        pdftoppm.open();

        test::EditorHost host(pdftoppm.toolsOptions());
        EditorScreen &editor = *host.editor;
        QVERIFY(test::awaitDone(editor.documents().loadBytes(
            test::makePdf(30), QStringLiteral("a.pdf"), std::nullopt)));
        PageThumbnailsPanel *panel = editor.thumbnailsPanel();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->state().loading && panel->state().thumbnails.size() == 30
                && !panel->state().thumbnails.last().file.isEmpty(),
            10000);
        const QString before = QFileInfo(panel->state().thumbnails.first().file).path();
        const std::optional<PageSpan> inView = panel->list()->pagesInView();
        QVERIFY(inView);
        QCOMPARE(inView->first, 1);
        QVERIFY(inView->last >= 2 && inView->last < 30);

        pdftoppm.close(); // the rest waits until the test has looked
        editor.document().commit(test::makePdf(30), QStringLiteral("Rotate page 1"));
        QCoro::Task<> refreshing = editor.runner().refreshInfo(editor.document().bytes());
        QTRY_VERIFY_WITH_TIMEOUT(!panel->state().thumbnails.first().file.isEmpty()
                && !panel->state().thumbnails.first().file.startsWith(before),
            5000);
        QVERIFY(panel->state().loading);
        const QList<PageThumbnail> first = panel->state().thumbnails;
        QCOMPARE(first.size(), 30);
        for (int index = 0; index < 30; ++index) {
            const bool shown = index < inView->last;
            QCOMPARE(first[index].file.isEmpty(), !shown);
            QVERIFY(!first[index].file.startsWith(before));
        }
        QVERIFY(!QFileInfo::exists(before));

        pdftoppm.open();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->state().loading, 10000);
        for (const PageThumbnail &thumbnail : panel->state().thumbnails)
            QVERIFY(QFileInfo::exists(thumbnail.file));
    }
};

QTEST_MAIN(TestPageThumbnailsPanel)
#include "tst_page_thumbnails_panel.moc"
