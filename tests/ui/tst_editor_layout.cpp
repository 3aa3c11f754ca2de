// The editor's layout: which controls are enabled, the viewer that follows the document, zoom,
// text selection, the overlays, the commands still to come, and the keyboard shortcuts.

#include "editor_host.h"
#include "pdf_fixtures.h"
#include "task_outcome.h"

#include "screens/document_commands.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "screens/page_commands.h"
#include "screens/placement_commands.h"
#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "services/tools.h"
#include "widgets/app_toast.h"
#include "widgets/document_area.h"
#include "widgets/document_overlays.h"
#include "widgets/icons.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_view.h"
#include "widgets/sidebar_tile.h"
#include "widgets/toolbar_button.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace papyrion;
using namespace papyrion::test;
using namespace std::chrono_literals;

namespace {

// The buttons of the top bar (the find bar over the document has its own).
QList<ToolbarButton *> buttonsOf(const EditorScreen &editor)
{
    // Searches only below the child named toolbar, at any depth, so ToolbarButtons elsewhere on
    // the screen are left out. The list comes in Qt's child-search order, and the tests compare it
    // against fixed lists in that order.
    return editor.findChild<QWidget *>(QStringLiteral("toolbar"))->findChildren<ToolbarButton *>();
}

// Every SidebarTile anywhere under the editor, in the same child-search order. enabledControls and
// documentRulesFollowTheState compare ordered lists built from it.
QList<SidebarTile *> tilesOf(const EditorScreen &editor)
{
    return editor.findChildren<SidebarTile *>();
}

// Finds a tile by its shown label and returns the first one that matches.
SidebarTile *tile(const EditorScreen &editor, const QString &label)
{
    for (SidebarTile *tile : tilesOf(editor)) {
        if (tile->label() == label)
            return tile;
    }
    // qFatal stops the whole test run, so a renamed or missing label fails at once. Otherwise the
    // caller would go on with a null tile.
    qFatal("no tile %s", qPrintable(label));
}

// Finds a toolbar button by object name rather than by tooltip, so the lookup still works when the
// tooltip text or its shortcut hint changes.
ToolbarButton *button(const EditorScreen &editor, const char *objectName)
{
    auto *found = editor.findChild<ToolbarButton *>(QLatin1String(objectName));
    // A missing button ends the run through qFatal instead of giving callers a null pointer.
    if (!found)
        qFatal("no button %s", objectName);
    return found;
}

// The tooltips of the enabled toolbar buttons and the labels of the enabled tiles.
QStringList enabledControls(const EditorScreen &editor)
{
    // Button tooltips are appended first and tile labels after them, so an expected list must name
    // all enabled buttons before any tile. Each label must also appear once for every control that
    // has it.
    QStringList names;
    for (const ToolbarButton *button : buttonsOf(editor)) {
        if (button->isEnabled())
            names.append(button->toolTip());
    }
    for (const SidebarTile *tile : tilesOf(editor)) {
        if (tile->isEnabled())
            names.append(tile->label());
    }
    return names;
}

// Typed lookup by object name for any other child of the screen, such as labels, overlays and the
// document area. It aborts the run when nothing of that type and name exists.
template<typename T> T *child(const EditorScreen &editor, const char *objectName)
{
    auto *found = editor.findChild<T *>(QLatin1String(objectName));
    if (!found)
        qFatal("no child %s", objectName);
    return found;
}

// Opens a document of these pages as a.pdf and waits until the viewer shows it.
void openDocument(EditorHost &host, const QList<FixturePage> &pages,
    const std::optional<QString> &path = std::nullopt)
{
    // A failed QVERIFY or QTRY_COMPARE here records the failure and returns from this helper only.
    // The calling test keeps running after it.
    EditorScreen &editor = *host.editor;
    QVERIFY(awaitDone(editor.documents().loadBytes(makePdf(pages), QStringLiteral("a.pdf"), path)));
    QVERIFY(editor.document().hasDocument());
    // The viewer's page count reaching the fixture's count shows that the viewer has loaded this
    // document, not just that the bytes were accepted.
    QTRY_COMPARE(editor.viewerController().pageCount(), int(pages.size()));
    // Toasts raised by opening are cleared, so later toastsIn comparisons see only what the test
    // itself causes.
    AppToast::dismissAll();
}

void openDocument(EditorHost &host, int pageCount)
{
    // A list of pageCount default FixturePages, so these pages have no annotations.
    openDocument(host, QList<FixturePage>(pageCount));
}

// Brings the viewer to page (1-based) as the user would, and waits until the editor took it.
void goToPage(EditorScreen &editor, int page)
{
    // fromNumber takes the 1-based number: goToPage(editor, 4) jumps to the page whose index is 3.
    editor.viewerController().jumpToPage(PageIndex::fromNumber(page));
    // The wait ends only once the editor has stored the page as the one to restore. This proves
    // the viewer's report reached the document, not merely that the view scrolled.
    QTRY_COMPARE(editor.document().storedRestorePage(), PageIndex::fromNumber(page));
}

void sendKey(EditorHost &host, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Keys go to the focused widget, as a user's keystroke would, so a shortcut is found from
    // there. With nothing focused, the editor itself receives the key.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : host.editor;
    QTest::keyClick(target, key, modifiers);
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    // An unreadable or absent file gives an empty array. QTRY_COMPARE against the saved bytes
    // therefore keeps polling until the file has been written.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMimeData *urlsOf(const QStringList &paths)
{
    // The caller owns the returned QMimeData. Drag and drop events only point to it, so
    // dropOverlayFollowsTheDrag keeps it in a unique_ptr for as long as the events exist.
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime->setUrls(urls);
    return mime;
}

} // namespace

// Most tests build their own EditorHost on the stack, so each starts from a fresh editor. Only the
// temporary directory is a member, and init replaces it before every test.
class TestEditorLayout : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> files;

private Q_SLOTS:
    // Hosts are destroyed between tests. Without this, closing the last window would end the
    // application before the remaining tests ran.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        // Toasts left over from the previous test are dismissed before the new host could show
        // any, so toastsIn starts empty.
        AppToast::dismissAll();
        // A new directory per test, so files written under fixed names such as a.pdf or tesseract
        // never carry over from one test to the next.
        files = std::make_unique<QTemporaryDir>();
    }

    // Toasts raised late by a finished test do not reach the next one.
    void cleanup() { AppToast::dismissAll(); }

    // ---- Controls and their rules ----

    void withoutDocumentOnlyOpeningIsOffered()
    {
        // No document is opened here, so only the controls that need none may be enabled.
        EditorHost host;
        const EditorScreen &editor = *host.editor;
        QCOMPARE(enabledControls(editor),
            (QStringList {QStringLiteral("Open PDF (Ctrl+O)"),
                QStringLiteral("Toggle the tools panel"),
                QStringLiteral("Signing certificates...")}));
        // A disabled tile with a hint shows it, whatever disabled it; the others show nothing.
        QCOMPARE(tile(editor, QStringLiteral("Export pages as PNG"))->toolTip(), QString());
        // This tooltip comes from the tool lookup, not from the missing document. It shows that
        // the hint of a tool-dependent tile appears even while the tile is disabled for another
        // reason.
        QCOMPARE(tile(editor, QStringLiteral("OCR (recognise text)"))->toolTip(),
            QStringLiteral("Needs tesseract"));
        QCOMPARE(tile(editor, QStringLiteral("Compress"))->toolTip(), QString());
        // The welcome view fills the document area until a document opens. The title label stays
        // hidden until then.
        QVERIFY(child<QWidget>(editor, "welcomeView")->isVisible());
        QVERIFY(!child<QLabel>(editor, "documentTitle")->isVisible());
        // No viewer widget exists at all before a document is opened, not even a hidden one.
        QVERIFY(!editor.findChild<PdfViewerView *>());

        // Every control draws a glyph of the icon font, not a name spelled out.
        for (const ToolbarButton *button : buttonsOf(editor))
            QVERIFY2(icons::exists(button->iconName()), qPrintable(button->iconName()));
        // Tiles are checked the same way as the buttons; the icon name is printed on failure.
        for (const SidebarTile *tile : tilesOf(editor))
            QVERIFY2(icons::exists(tile->iconName()), qPrintable(tile->iconName()));
    }

    // With a three-page document freshly opened on page 1, the disabled controls are exactly those
    // that need history, a previous page, annotations or a missing tool.
    void documentRulesFollowTheState()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, 3);
        QVERIFY(!child<QWidget>(editor, "welcomeView")->isVisible());
        QCOMPARE(child<QLabel>(editor, "documentTitle")->text(), QStringLiteral("a.pdf"));
        // The tool status is read from this machine, so the expected OCR entries match whether or
        // not the tool is installed here.
        const ToolStatus tools = host.tools.status();

        QStringList off;
        for (const ToolbarButton *button : buttonsOf(editor)) {
            if (!button->isEnabled())
                off.append(button->toolTip());
        }
        for (const SidebarTile *tile : tilesOf(editor)) {
            if (!tile->isEnabled())
                off.append(tile->label());
        }
        // Buttons come before tiles, as in enabledControls. Move page up is off because the
        // document opens on page 1, and Remove all annotations is off because the fixture pages
        // have none.
        QStringList expected {QStringLiteral("Undo (Ctrl+Z)"),
            QStringLiteral("Redo (Ctrl+Shift+Z)"), QStringLiteral("Version history"),
            QStringLiteral("Move page up"), QStringLiteral("Remove all annotations")};
        // The two OCR tiles are listed as disabled only on machines where the tool status says OCR
        // is unavailable.
        if (!tools.ocrAvailable)
            expected << QStringLiteral("OCR (recognise text)")
                     << QStringLiteral("Make text searchable");
        expected.append(QStringLiteral("Remove password"));
        // Version history appears twice: once as the history button's tooltip among the buttons,
        // and once as the tile's label among the tiles.
        expected.append(QStringLiteral("Version history"));
        QCOMPARE(off, expected);
        // Export pages as PNG needs no external tool, so even this state gives it no hint.
        QCOMPARE(tile(editor, QStringLiteral("Export pages as PNG"))->toolTip(), QString());

        // An edit offers undo and the history; undoing it offers redo.
        editor.document().commit(makePdf(2), QStringLiteral("Delete page 3"));
        // commit adds a second version directly, without going through the runner. Undo and
        // history become available at once, while redo stays off because nothing has been undone.
        QVERIFY(button(editor, "undoButton")->isEnabled());
        QVERIFY(button(editor, "historyButton")->isEnabled());
        QVERIFY(tile(editor, QStringLiteral("Version history"))->isEnabled());
        QVERIFY(!button(editor, "redoButton")->isEnabled());
        // The bullet after the file name marks the document as changed since it was opened.
        QCOMPARE(child<QLabel>(editor, "documentTitle")->text(), QStringLiteral("a.pdf •"));
        // Undo returns to the first version. Undo is then off, since nothing earlier exists, and
        // redo is on for the version just left.
        editor.runner().undo();
        QVERIFY(!button(editor, "undoButton")->isEnabled());
        QVERIFY(button(editor, "redoButton")->isEnabled());
        // The first version's viewer loads again, so its three pages return after the two-page
        // commit.
        QTRY_VERIFY(editor.viewerController().pageCount() == 3);
    }

    void tileRules_data()
    {
        // Number of pages in the fixture. The annotation count is applied to page 1 only.
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("annotations"); // on the first page
        QTest::addColumn<int>("page"); // 1-based, where the user is
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("up on the first page") << 3 << 0 << 1 << "Move page up" << false;
        QTest::newRow("up on the second page") << 3 << 0 << 2 << "Move page up" << true;
        QTest::newRow("down on the last page") << 3 << 0 << 3 << "Move page down" << false;
        QTest::newRow("down on the second page") << 3 << 0 << 2 << "Move page down" << true;
        // In a one-page document the only page is also the last, so moving it down stays disabled.
        QTest::newRow("down in a one-page document") << 1 << 0 << 1 << "Move page down" << false;
        QTest::newRow("remove annotations: none")
            << 2 << 0 << 1 << "Remove all annotations" << false;
        QTest::newRow("remove annotations: two") << 2 << 2 << 1 << "Remove all annotations" << true;
    }

    void tileRules()
    {
        QFETCH(int, pages);
        QFETCH(int, annotations);
        QFETCH(int, page);
        QFETCH(QString, label);
        QFETCH(bool, enabled);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        QList<FixturePage> fixture(pages);
        // Annotations go on the first page, which is the page the rows about removing annotations
        // look at.
        fixture[0].annotations = annotations;
        openDocument(host, fixture);
        // The document opens on page 1, so only the other rows need a move. goToPage also waits
        // until the editor has taken the move.
        if (page != 1)
            goToPage(editor, page);
        // The tile state is read right after the page is stored, so the tile must already follow
        // the current page by then.
        QCOMPARE(tile(editor, label)->isEnabled(), enabled);
    }

    void convertTilesNeedTheirTools_data()
    {
        QTest::addColumn<bool>("toolsFound");
        QTest::newRow("tools installed") << true;
        QTest::newRow("tools missing") << false;
    }

    // PNG export renders in-process and needs no tool; OCR needs tesseract.
    void convertTilesNeedTheirTools()
    {
        // The installed row uses the machine's real tool lookup. The missing row creates a
        // tesseract executable in the temporary directory and deletes it later.
        QFETCH(bool, toolsFound);
        // Without them, tesseract is a stand-in that goes once the document is open.
        const QString standIn = files->filePath(QStringLiteral("tesseract"));
        // EditorHost is built with different constructor arguments per row, so it is emplaced into
        // an optional instead of being declared directly.
        std::optional<EditorHost> made;
        if (toolsFound) {
            made.emplace();
        } else {
            // A shell script that exits at once with status 0. It is made owner-executable so the
            // tool lookup accepts it as a runnable tesseract.
            QFile tool(standIn);
            QVERIFY(tool.open(QIODevice::WriteOnly));
            tool.write("#!/bin/sh\nexit 0\n");
            tool.close();
            QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            // The host is built with ToolsOptions naming the temporary directory, so the script
            // written there is the tesseract the lookup finds.
            made.emplace(ToolsOptions {files->path(), files->path(), {}, {}});
        }
        EditorHost &host = *made;
        EditorScreen &editor = *host.editor;
        openDocument(host, 1);
        // On the installed row the enabled-OCR check below cannot pass on a machine without
        // tesseract, so that row is skipped there.
        if (toolsFound && !host.tools.isOcrAvailable())
            QSKIP("tesseract is not installed");
        // In both rows OCR is enabled once a document is open: the row without tools passes here
        // only because its script exists at this moment.
        QVERIFY(tile(editor, QStringLiteral("OCR (recognise text)"))->isEnabled());
        if (!toolsFound) {
            // After the script is deleted, only the refresh makes the editor notice it has gone.
            // The tile state checked below reflects that second lookup.
            QVERIFY(QFile::remove(standIn));
            // The editor looks for its tools again, as when the user comes back to the window.
            host.tools.refresh();
        }
        SidebarTile *png = tile(editor, QStringLiteral("Export pages as PNG"));
        QVERIFY(png->isEnabled());
        QCOMPARE(png->toolTip(), QString());
        SidebarTile *ocr = tile(editor, QStringLiteral("OCR (recognise text)"));
        // OCR follows the tool lookup: enabled with the real tool, disabled with the hint once the
        // script is gone.
        QCOMPARE(ocr->isEnabled(), toolsFound);
        if (!toolsFound) {
            QCOMPARE(ocr->toolTip(), QStringLiteral("Needs tesseract"));
        }
    }

    void togglesFlipTheirPanels()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, 1);
        ToolbarButton *thumbnails = button(editor, "thumbnailsButton");
        // With a document open the thumbnails panel starts shown, and its button is drawn active
        // to say so.
        QVERIFY(thumbnails->isActive());
        thumbnails->click();
        QVERIFY(!editor.areThumbnailsShown());
        QVERIFY(!thumbnails->isActive());
        thumbnails->click();
        QVERIFY(editor.areThumbnailsShown());

        ToolbarButton *tools = button(editor, "toolsPanelButton");
        QWidget *sidebar = child<QWidget>(editor, "toolsSidebar");
        // The icon shows the panel's state: menu_open while the sidebar is shown, menu after it is
        // hidden.
        QCOMPARE(tools->iconName(), QStringLiteral("menu_open"));
        // The width is recorded only after layout, so the test waits for a positive value before
        // taking it as the baseline.
        QTRY_VERIFY(editor.placement().documentAreaWidth() > 0);
        const double withSidebar = editor.placement().documentAreaWidth();
        tools->click();
        QVERIFY(!editor.isSidebarShown());
        QVERIFY(!sidebar->isVisible());
        QCOMPARE(tools->iconName(), QStringLiteral("menu"));
        // The document area takes the freed width, and records it.
        QTRY_COMPARE(editor.placement().documentAreaWidth(), withSidebar + 268);
        // A second click brings the sidebar back; the toggle has no third state.
        tools->click();
        QVERIFY(sidebar->isVisible());
    }

    // ---- The viewer ----

    void anEditKeepsTheUserOnTheirPage_data()
    {
        // Operation 0 rotates the page the user is on. Operation 1 deletes pages 6 to 10 of the
        // 10-page document.
        QTest::addColumn<int>("operation"); // 0 rotate the page, 1 delete pages 6 to 10
        QTest::addColumn<int>("page"); // where the user is, 1-based
        QTest::addColumn<int>("pagesAfter");
        QTest::addColumn<int>("shown");
        QTest::newRow("rotate on page 7 of 10") << 0 << 7 << 10 << 7;
        QTest::newRow("rotate on page 1 of 10") << 0 << 1 << 10 << 1;
        // Deleting pages 6 to 10 leaves 5 pages. The remembered page 7 no longer exists, so the
        // viewer lands on page 5, the last one left.
        QTest::newRow("delete down to 5 pages from page 7") << 1 << 7 << 5 << 5;
    }

    void anEditKeepsTheUserOnTheirPage()
    {
        QFETCH(int, operation);
        QFETCH(int, page);
        QFETCH(int, pagesAfter);
        QFETCH(int, shown);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // A 50 ms restore delay lets the new viewer reach the remembered page within the test's
        // waits.
        editor.runner().setPageRestoreDelay(50ms);
        openDocument(host, 10);
        if (page != 1)
            goToPage(editor, page);
        // The QPointer turns null when the old viewer is deleted. The wait after the edit relies
        // on that to see that the viewer was replaced.
        const QPointer<PdfViewerView> before = editor.viewerController().view();

        const QByteArray bytes = editor.document().bytes();
        // The lambda ignores the bytes the runner hands it and uses the copy taken above. The
        // indexes 5 to 9 are 0-based, so they are pages 6 to 10.
        const EditRunner::Operation edit = [bytes, operation, page](QByteArray) {
            return operation == 0
                ? PdfWorker::run(PdfService::rotatePage, bytes, PageIndex::fromNumber(page))
                : PdfWorker::run(PdfService::deletePages, bytes, pageIndexes({5, 6, 7, 8, 9}));
        };
        // The task's value is true once the edit has produced a new version.
        QCOMPARE(awaitTask(editor.runner().apply(edit, QStringLiteral("Edit"))).value, true);

        // A new viewer for the new revision, opened on the remembered page.
        QTRY_VERIFY(!before);
        // Exactly one viewer is left after the old one is gone, so the replaced viewer is not kept
        // alongside the new one.
        QCOMPARE(editor.findChildren<PdfViewerView *>().size(), 1);
        QTRY_COMPARE(editor.viewerController().pageCount(), pagesAfter);
        QCOMPARE(
            editor.viewerController().currentPage(), std::optional(PageIndex::fromNumber(shown)));
        // The stored page follows the viewer to the page it actually shows, page 5 in the delete
        // row, not the page 7 remembered before the edit.
        QTRY_COMPARE(editor.document().restorePage(), PageIndex::fromNumber(shown));
        // Only the revision makes a new viewer: the page count arriving does not.
        QTRY_COMPARE(editor.document().pageCount(), pagesAfter);
        // The inspection reporting the page count did not cause a second replacement: the
        // controller's view is still the only viewer present.
        QCOMPARE(editor.viewerController().view(), editor.findChild<PdfViewerView *>());
    }

    void pageReportsDuringARestoreAreNotTheUsers()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // An hour-long delay keeps the restore pending for the whole test. Only reaching the
        // pending page, done by hand below, can end it.
        editor.runner().setPageRestoreDelay(1h);
        openDocument(host, 5);
        // Armed on page 4, which is index 3. From here until page 4 is reached, the viewer's
        // reports do not count as the user's moves.
        editor.runner().armPageRestore(PageIndex::fromNumber(4));
        editor.viewerController().jumpToPage(PageIndex::fromNumber(2));
        // The jump to page 2 is not stored; the stored page stays at index 0, where the document
        // opened.
        QCOMPARE(editor.document().storedRestorePage(), PageIndex(0));
        QCOMPARE(editor.runner().pendingRestorePage(), std::optional(PageIndex::fromNumber(4)));
        // The commands meanwhile mean the page being restored, not the one the viewer reports.
        QCOMPARE(editor.runner().currentPage(), PageIndex::fromNumber(4));
        // pages() reports a 0-based index: page number 4 appears as PageIndex(3).
        QCOMPARE(editor.pages().pageIndex(), PageIndex(3));
        // Reaching the pending page ends the restore; the next move is the user's again.
        editor.viewerController().jumpToPage(PageIndex::fromNumber(4));
        // Reaching page 4 clears the pending restore, so the move to page 3 is stored as the
        // user's.
        QCOMPARE(editor.runner().pendingRestorePage(), std::nullopt);
        goToPage(editor, 3);
        QCOMPARE(editor.runner().currentPage(), PageIndex::fromNumber(3));
        // Page 3 is index 2, in both the runner's 1-based number and the 0-based pages() index.
        QCOMPARE(editor.pages().pageIndex(), PageIndex(2));
    }

    // The viewer of a revision that was replaced (an edit, another document) goes later; a report
    // it still had under way is not about the document shown now.
    void reportsOfAReplacedViewerAreIgnored()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, 5);
        goToPage(editor, 4);
        const QPointer<PdfViewerView> replaced = editor.viewer();
        // The commit replaces the viewer of the 5-page version with one for a 2-page version. The
        // old viewer is not deleted at once, so it can still emit.
        editor.document().commit(makePdf(2), QStringLiteral("Delete pages 4 to 5"));
        editor.document().setPageCount(2); // as the inspection of the new version reports it
        QVERIFY(replaced);
        QVERIFY(editor.viewer() != replaced);
        // The stored page stays inside the new page count: page 4 of 5 cannot be kept in a 2-page
        // document.
        const PageIndex page = editor.document().storedRestorePage();
        QVERIFY(page.number() <= 2);

        // A page change from the replaced viewer is ignored, so the stored page keeps its value.
        Q_EMIT replaced->currentPageChanged(PageIndex::fromNumber(5));
        QCOMPARE(editor.document().storedRestorePage(), page);
        // A load report from the replaced viewer does not overwrite the page count already set for
        // the shown version.
        Q_EMIT replaced->documentLoaded(5);
        QCOMPARE(editor.document().pageCount(), 2);
        // The replaced viewer is deleted later, after these signals have been ignored.
        QTRY_VERIFY(!replaced);
    }

    void aViewerThatCannotLoadSaysWhy()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // Bytes that are not a PDF go straight to the document. The failure is reported as a toast
        // instead of leaving an empty viewer.
        editor.document().open(QByteArrayLiteral("not a PDF"), QStringLiteral("x.pdf"));
        QTRY_COMPARE(toastsIn(host.window),
            QStringList {QStringLiteral(
                "Error. The document could not be read: it is damaged or is not a PDF.")});
    }

    void zoomStopsAtItsLimits()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, 2);
        // Sixteen clicks are enough to reach the upper limit, however far each click zooms. Every
        // reading then stops at 4.0.
        for (int i = 0; i < 16; ++i)
            button(editor, "zoomInButton")->click();
        QCOMPARE(editor.document().zoomLevel(), 4.0);
        QCOMPARE(editor.viewerController().zoomLevel(), 4.0);
        QCOMPARE(editor.viewerScale(), 4.0);
        for (int i = 0; i < 16; ++i)
            editor.zoomBy(-0.25);
        QCOMPARE(editor.document().zoomLevel(), 0.5);
        QCOMPARE(editor.viewerController().zoomLevel(), 0.5);

        // The zoom survives the next revision's viewer.
        editor.document().commit(makePdf(2), QStringLiteral("Edit"));
        // Waiting for the new version's viewer to load proves the zoom was carried over to a fresh
        // view, not just kept on the old one.
        QTRY_COMPARE(editor.viewerController().pageCount(), 2);
        QCOMPARE(editor.viewerController().zoomLevel(), 0.5);

        // A NaN stored zoom does not reach the viewer: the scale falls back to 1.0, and zero does
        // the same.
        editor.document().setZoomLevel(std::nan(""));
        QCOMPARE(editor.viewerScale(), 1.0);
        editor.document().setZoomLevel(0);
        QCOMPARE(editor.viewerScale(), 1.0);
    }

    void textSelection_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<bool>("kept");
        QTest::newRow("words") << QStringLiteral(" Page 2 ") << true;
        // A selection of spaces alone carries no text, so it clears the selection instead of being
        // kept.
        QTest::newRow("spaces only") << QStringLiteral("   ") << false;
        QTest::newRow("line breaks and tabs") << QStringLiteral("\n\t \n") << false;
        QTest::newRow("cleared") << QString() << false;
    }

    void textSelection()
    {
        QFETCH(QString, selection);
        QFETCH(bool, kept);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, 3);
        goToPage(editor, 2);
        // A selection on the first page is set beforehand, so the rows that are not kept show it
        // being replaced by nothing rather than simply never set.
        editor.markup().setTextSelection({PageText {PageIndex(0), QStringLiteral("earlier"), {}}});

        // As the viewer reports a selection the user dragged: the page is the one the viewer
        // names with the text, not the current one.
        Q_EMIT editor.viewer()->textSelectionChanged(
            {PageText {PageIndex(2), selection, {LinePiece {QRectF(40, 40, 60, 12), 0}}}});
        // The reported PageIndex(2) is page 3, while the viewer stands on page 2. A kept selection
        // takes its page from the report.
        if (kept) {
            QCOMPARE(editor.markup().selectedText(), selection); // untrimmed
            QCOMPARE(editor.markup().selectedTextPage(), std::optional(PageIndex(2)));
        } else {
            QCOMPARE(editor.markup().selectedText(), std::nullopt);
            QCOMPARE(editor.markup().selectedTextPage(), std::nullopt);
        }
    }

    // ---- Overlays ----

    void busyOverlayShowsProgressOnlyWhenReported_data()
    {
        // An empty optional means the work reports no progress. The other rows give a fraction
        // from 0 to 1.
        QTest::addColumn<std::optional<double>>("progress");
        QTest::addColumn<QString>("percent");
        QTest::newRow("no progress") << std::optional<double>() << QString();
        QTest::newRow("none done") << std::optional<double>(0.0) << QStringLiteral("0%");
        // 0.426 is shown as a whole percent, rounded to 43%.
        QTest::newRow("rounded") << std::optional<double>(0.426) << QStringLiteral("43%");
        QTest::newRow("all done") << std::optional<double>(1.0) << QStringLiteral("100%");
    }

    void busyOverlayShowsProgressOnlyWhenReported()
    {
        QFETCH(std::optional<double>, progress);
        QFETCH(QString, percent);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, 1);
        auto *overlay = child<BusyOverlay>(editor, "busyOverlay");
        QVERIFY(!overlay->isVisible());

        // The overlay is shown for as long as this BusyClaim is held. busy.reset() below releases
        // it.
        BusyClaim busy = editor.runner().claimBusy(QStringLiteral("Recognising page 1 of 3..."));
        busy.setProgress(progress);
        QVERIFY(overlay->isVisible());
        QCOMPARE(child<QLabel>(editor, "busyMessage")->text(),
            QStringLiteral("Recognising page 1 of 3..."));
        auto *bar = child<ProgressStrip>(editor, "busyProgress");
        QCOMPARE(bar->fraction(), progress);
        // The bar animates only when no fraction is known, and otherwise shows the reported
        // fraction.
        QCOMPARE(bar->isAnimating(), !progress);
        auto *shownPercent = child<QLabel>(editor, "busyPercent");
        auto *cancel = child<QPushButton>(editor, "busyCancel");
        QCOMPARE(shownPercent->isVisible(), progress.has_value());
        // The percent label and the cancel button appear only together, and only when progress has
        // been reported.
        QCOMPARE(cancel->isVisible(), progress.has_value());
        if (progress) {
            QCOMPARE(shownPercent->text(), percent);
            cancel->click();
            // Cancel only records the request; the claim stays held, and the overlay stays up
            // until it is released.
            QVERIFY(editor.runner().cancelRequested());
        }
        // The toolbar and the sidebar stay usable while the document area is covered.
        QVERIFY(button(editor, "openButton")->isEnabled());
        // The busy overlay covers the document area alone; a tile that needs a document still
        // responds.
        QVERIFY(tile(editor, QStringLiteral("Compress"))->isEnabled());

        busy.reset();
        // Releasing the only claim leaves the runner idle, hides the overlay and stops the bar's
        // animation.
        QVERIFY(!editor.runner().isBusy());
        QVERIFY(!overlay->isVisible());
        QVERIFY(!bar->isAnimating());
    }

    void dropOverlayFollowsTheDrag()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        auto *overlay = child<DropOverlay>(editor, "dropOverlay");
        auto *message = child<QLabel>(editor, "dropMessage");
        const QString text = files->filePath(QStringLiteral("notes.txt"));
        // The events below only point to the mime data, so the unique_ptr keeps it alive past the
        // last event that uses it.
        std::unique_ptr<QMimeData> mime(urlsOf({text}));
        const QPoint at = editor.rect().center();

        // The same enter event is sent three times in this test, each time to start a new hover.
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&editor, &enter);
        QVERIFY(editor.isDragHovering());
        QVERIFY(overlay->isVisible());
        // With no document open, the message offers opening only.
        QCOMPARE(message->text(), QStringLiteral("Drop a PDF to open it"));
        QDragLeaveEvent leave;
        QApplication::sendEvent(&editor, &leave);
        QVERIFY(!overlay->isVisible());

        // A refused drop hides it too.
        QApplication::sendEvent(&editor, &enter);
        QVERIFY(overlay->isVisible());
        QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        // A drop of a .txt file is refused. It ends the hover, hides the overlay and explains why
        // in a toast.
        QApplication::sendEvent(&editor, &drop);
        QVERIFY(!editor.isDragHovering());
        QVERIFY(!overlay->isVisible());
        QTRY_COMPARE(toastsIn(host.window),
            QStringList {QStringLiteral("Warning. Only PDF files can be opened here.")});

        openDocument(host, 1);
        QApplication::sendEvent(&editor, &enter);
        // Once a document is open, the same drag offers merging as well, since several dropped
        // PDFs can be joined into it.
        QCOMPARE(message->text(), QStringLiteral("Drop to open, or drop several to merge"));
        QApplication::sendEvent(&editor, &leave);
    }

    void placementTracksThePointer()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, 1);
        QWidget *viewport = editor.viewerController().view()->viewport();
        auto *area = child<DocumentArea>(editor, "documentArea");
        // A point in the viewport's own coordinates. Each event built by move() carries it with
        // its global equivalent.
        const QPoint local(40, 30);
        const auto move = [&] {
            QMouseEvent event(QEvent::MouseMove, QPointF(local), viewport->mapToGlobal(local),
                Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        };

        // Escape is sent later through the focused widget, so the window is made active before the
        // test relies on focus.
        host.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.window));

        move();
        // Outside placement, pointer moves record no hover position and leave the ordinary cursor.
        QCOMPARE(editor.placement().hoverPosition(), std::nullopt);
        QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);
        // Escape belongs to the other controls while nothing is being placed.
        QAction *leave = editor.actions().action(EditorCommand::leavePlacement);
        // The leave-placement action is disabled outside placement, so Escape stays available to
        // the other controls.
        QVERIFY(!leave->isEnabled());

        // Placing starts from the command, as the user starts it.
        tile(editor, QStringLiteral("Add note"))->click();
        // Clicking the tile starts note placement and draws the tile active, and Escape becomes
        // enabled.
        QCOMPARE(editor.placement().mode(), PlacementMode::note);
        QVERIFY(tile(editor, QStringLiteral("Add note"))->isActive());
        QVERIFY(leave->isEnabled());
        QCOMPARE(viewport->cursor().shape(), Qt::CrossCursor);
        move();
        // The hover position is kept in document-area coordinates: the viewport point is mapped
        // into the area before it is stored.
        QCOMPARE(editor.placement().hoverPosition(), QPointF(viewport->mapTo(area, local)));

        // Escape leaves placement: no mode, no pointer, the ordinary cursor.
        sendKey(host, Qt::Key_Escape);
        // Escape resets the mode, the hover position, the cursor and the tile's active look
        // together.
        QCOMPARE(editor.placement().mode(), PlacementMode::none);
        QCOMPARE(editor.placement().hoverPosition(), std::nullopt);
        QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!tile(editor, QStringLiteral("Add note"))->isActive());
    }

    // ---- Commands ----

    void disabledControlsDoNothing()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // With no document, the clicks reach controls that are all disabled, so not even a warning
        // toast appears.
        tile(editor, QStringLiteral("Compress"))->click();
        QTest::mouseClick(tile(editor, QStringLiteral("Stamp")), Qt::LeftButton);
        button(editor, "signButton")->click();
        QCOMPARE(toastsIn(host.window), QStringList());
    }

    // The toolbar and the tools panel show one QAction per command, not copies of it.
    void toolbarAndSidebarShareOneAction_data()
    {
        // Stored as an int and cast back in the test, so the data column needs no metatype for
        // EditorCommand.
        QTest::addColumn<int>("command"); // an EditorCommand
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tile");
        QTest::newRow("merge") << int(EditorCommand::merge) << "mergeButton"
                               << "Merge with another PDF";
        QTest::newRow("rotate") << int(EditorCommand::rotatePage) << "rotateButton"
                                << "Rotate current page";
        QTest::newRow("sign") << int(EditorCommand::sign) << "signButton"
                              << "Sign document";
        QTest::newRow("history") << int(EditorCommand::versionHistory) << "historyButton"
                                 << "Version history";
        QTest::newRow("save as") << int(EditorCommand::saveAs) << "saveAsButton"
                                 << "Save as...";
    }

    void toolbarAndSidebarShareOneAction()
    {
        QFETCH(int, command);
        QFETCH(QString, button);
        QFETCH(QString, tile);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, 2);
        QAction *action = editor.actions().action(EditorCommand(command));
        // The global qualifier reaches the helper function, because the QString fetched above
        // under the same name hides it.
        ToolbarButton *shownButton = ::button(editor, qPrintable(button));
        SidebarTile *shownTile = ::tile(editor, tile);
        // Both controls take their icon, tooltip and label from the action, so a change to the
        // command shows in both places.
        QCOMPARE(shownButton->iconName(), action->property("iconName").toString());
        QCOMPARE(shownButton->toolTip(), action->toolTip());
        QCOMPARE(shownTile->iconName(), action->property("iconName").toString());
        QCOMPARE(shownTile->label(), action->text());

        // Disabling the action greys both, and neither runs it any more.
        QSignalSpy triggered(action, &QAction::triggered);
        // The spy counts triggers from both controls, and zero is expected while the action is
        // disabled.
        action->setEnabled(false);
        QVERIFY(!shownButton->isEnabled());
        QVERIFY(!shownTile->isEnabled());
        shownButton->click();
        QTest::mouseClick(shownTile, Qt::LeftButton);
        // Neither the click on the disabled button nor the one on the disabled tile reaches the
        // action.
        QCOMPARE(triggered.size(), 0);
        action->setEnabled(true);
        QVERIFY(shownButton->isEnabled());
        QVERIFY(shownTile->isEnabled());

        // A checked action is drawn active in both places.
        action->setCheckable(true);
        // setChecked has no effect on an action that is not checkable, so the action is made
        // checkable first.
        action->setChecked(true);
        QVERIFY(shownButton->isActive());
        QVERIFY(shownTile->isActive());
        action->setChecked(false);
        QVERIFY(!shownButton->isActive());
        QVERIFY(!shownTile->isActive());
    }

    void toolbarAndSidebarRunTheSameCommand()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // A short restore delay, so the runner comes back to rest soon after each rotation.
        editor.runner().setPageRestoreDelay(50ms);
        openDocument(host, 3);
        QSignalSpy triggered(
            editor.actions().action(EditorCommand::rotatePage), &QAction::triggered);

        // The button rotates page 1, the current page, and the first rotation must finish before
        // the tile's click.
        button(editor, "rotateButton")->click();
        QTRY_COMPARE(editor.document().versionCount(), 2);
        QTRY_VERIFY(!editor.runner().isBusy());
        QTest::mouseClick(tile(editor, QStringLiteral("Rotate current page")), Qt::LeftButton);
        QTRY_COMPARE(editor.document().versionCount(), 3);
        // Both clicks went through the one action, each adding a version with the same label.
        QCOMPARE(triggered.size(), 2);
        QCOMPARE(editor.document().versions().at(1).label, QStringLiteral("Rotate page 1"));
        QCOMPARE(editor.document().versions().at(2).label, QStringLiteral("Rotate page 1"));
        // Two quarter turns of page 1 add up to a rotation of 180.
        QTRY_COMPARE(editor.runner().info()->pages.value(0).rotation, 180);
        QTRY_VERIFY(!editor.runner().isBusy());
    }

    void shortcutsRunTheirCommands()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        host.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        // The screen holds the keyboard focus without a click.
        QVERIFY(editor.isAncestorOf(QApplication::focusWidget())
            || QApplication::focusWidget() == &editor);

        // The file dialogs are replaced by coroutines that count their calls and return no path,
        // so no real dialog opens. Each call acts as a cancel.
        int picks = 0;
        QStringList saveSuggestions;
        editor.documents().setFileDialogs(
            {[&picks](QWidget *) -> QCoro::Task<std::optional<QString>> {
                 ++picks;
                 co_return std::nullopt;
             },
                [&saveSuggestions](
                    QWidget *, QString suggested, QString) -> QCoro::Task<std::optional<QString>> {
                    saveSuggestions.append(suggested);
                    co_return std::nullopt;
                }});
        // Ctrl+O reaches the open dialog even with no document loaded.
        sendKey(host, Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE(picks, 1);

        const QString path = files->filePath(QStringLiteral("a.pdf"));
        // Opening with a path lets Ctrl+S write straight to that file without asking for one.
        openDocument(host, {FixturePage {}, FixturePage {}}, path);
        editor.document().commit(makePdf(1), QStringLiteral("Delete page 2"));

        // With two versions, Ctrl+Z moves to index 0 and Ctrl+Shift+Z back to 1. Ctrl+Y redoes as
        // well.
        sendKey(host, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor.document().currentIndex(), 0);
        sendKey(host, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(editor.document().currentIndex(), 1);
        sendKey(host, Qt::Key_Z, Qt::ControlModifier);
        sendKey(host, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(editor.document().currentIndex(), 1);
        // Other modifiers make another key.
        sendKey(host, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
        // Ctrl+Alt+Z matches neither undo nor redo, so the index stays at 1.
        QCOMPARE(editor.document().currentIndex(), 1);

        sendKey(host, Qt::Key_S, Qt::ControlModifier);
        // Saving marks the document saved at once, then writes the file.
        QVERIFY(!editor.document().isModified());
        // contentsOf returns empty bytes until the file exists, so this waits for the write to
        // land.
        QTRY_COMPARE(contentsOf(path), editor.document().bytes());
        // The plain save reused the path and never asked for a file name.
        QCOMPARE(saveSuggestions, QStringList());
        sendKey(host, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        // Save as proposes the current file name and leaves the directory out of the suggestion.
        QTRY_COMPARE(saveSuggestions, QStringList {QStringLiteral("a.pdf")});

        // Escape is taken only while placing (placementTracksThePointer): not now.
        QSignalSpy leavePlacement(
            editor.actions().action(EditorCommand::leavePlacement), &QAction::triggered);
        sendKey(host, Qt::Key_Escape);
        // Outside placement the leave-placement action is disabled, so Escape neither triggers it
        // nor closes the document.
        QCOMPARE(leavePlacement.size(), 0);
        QVERIFY(editor.document().hasDocument());

        sendKey(host, Qt::Key_W, Qt::ControlModifier);
        // Ctrl+W closes the document and brings back the welcome view.
        QTRY_VERIFY(!editor.document().hasDocument());
        QVERIFY(child<QWidget>(editor, "welcomeView")->isVisible());
        // The viewer is deleted later, so the test waits for it to go.
        QTRY_VERIFY(!editor.findChild<PdfViewerView *>());
    }
};

QTEST_MAIN(TestEditorLayout)
#include "tst_editor_layout.moc"
