/*
 * Lays out the editor's widgets around an EditorCore it owns: the toolbar on top, then the
 * thumbnails and bookmarks panels, the signatures bar over the document area, and the tools
 * sidebar on the right. The constructor builds each part, connects the core's signals to update
 * methods, and runs onDocumentChanged and updateOverlays once so the first state shows before any
 * signal. Each update method reads document, runner, placement or find state afresh and pushes it
 * into a widget, so repeated calls are harmless. Window work goes through withWindow, and closing
 * waits for confirmDiscard before saving settings and destroying the window.
 */
#include "screens/editor_screen.h"

#include "platform/app_view.h"
#include "platform/window_service.h"
#include "screens/annotation_commands.h"
#include "screens/conversion_commands.h"
#include "screens/document_commands.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "screens/editor_core.h"
#include "screens/editor_logging.h"
#include "screens/editor_settings.h"
#include "screens/find_commands.h"
#include "screens/form_commands.h"
#include "screens/outline_commands.h"
#include "screens/page_commands.h"
#include "screens/placement_commands.h"
#include "screens/print_commands.h"
#include "screens/signing_commands.h"
#include "screens/thumbnail_commands.h"
#include "screens/verification_commands.h"
#include "services/document_controller.h"
#include "services/tools.h"
#include "widgets/app_toast.h"
#include "widgets/application_name.h"
#include "widgets/bookmarks_panel.h"
#include "widgets/document_area.h"
#include "widgets/document_overlays.h"
#include "widgets/editor_toolbar.h"
#include "widgets/find_bar.h"
#include "widgets/page_indicator.h"
#include "widgets/page_thumbnails_panel.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_view.h"
#include "widgets/placement_overlays.h"
#include "widgets/signatures_bar.h"
#include "widgets/start_detached.h"
#include "widgets/toolbar_button.h"
#include "widgets/tools_sidebar.h"
#include "widgets/welcome_view.h"
#include "widgets/zoom_field.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace papyrion {

// _core is created first, with this screen as its host, because every cached pointer after it is
// read from the core.
EditorScreen::EditorScreen(Tools &tools, QWidget *parent)
    : QWidget(parent)
    , _core(std::make_unique<EditorCore>(tools, this))
    , _document(&_core->document())
    , _viewerController(&_core->viewerController())
    , _runner(&_core->runner())
    , _documents(&_core->documents())
    , _pages(&_core->pages())
    , _placement(&_core->placement())
    , _markup(&_core->markup())
    , _actions(&_core->actions())
    , _find(&_core->find())
    , _print(&_core->printing())
    , _thumbnails(&_core->thumbnails())
{
    setObjectName(QStringLiteral("editorScreen"));
    // Accepting drops lets files dragged onto the editor reach dropEvent.
    setAcceptDrops(true);
    // Strong focus lets showEvent give the screen focus, so shortcuts work without a click.
    setFocusPolicy(Qt::StrongFocus);
    DocumentController *document = _document;
    // Build order matters. buildFind parents the find bar to _documentArea, so buildDocumentArea
    // must run before it. buildToolbar creates _zoomField and _pageIndicator, which the
    // connections below use.
    buildToolbar();
    buildDocumentArea();
    buildFind();
    buildSignaturesBar();
    buildSidebar();
    buildThumbnailsPanel();
    buildBookmarksPanel();
    // The body row holds, left to right, thumbnails, bookmarks, the document column (signatures
    // bar over a stretching document area) and the tools sidebar.
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("editorBody"));
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *documentColumn = new QVBoxLayout;
    documentColumn->setContentsMargins(0, 0, 0, 0);
    documentColumn->setSpacing(0);
    documentColumn->addWidget(_signaturesBar);
    documentColumn->addWidget(_documentArea, 1);
    row->addWidget(_thumbnailsPanel);
    row->addWidget(_bookmarksPanel);
    row->addLayout(documentColumn, 1);
    row->addWidget(_sidebar);
    // The outer column puts the toolbar above the body, and the body takes all spare height.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_toolbar);
    column->addWidget(body, 1);

    connect(document, &DocumentController::changed, this, &EditorScreen::onDocumentChanged);
    connect(_runner, &EditRunner::busyChanged, this, &EditorScreen::updateOverlays);
    connect(_placement, &PlacementCommands::changed, this, &EditorScreen::updatePlacement);
    // Each zoom key moves the zoom level by a quarter: from 1.0, zoomIn asks for 1.25. zoomBy
    // clamps the result to the controller's limits.
    connect(_actions->action(EditorCommand::zoomIn), &QAction::triggered, this,
        [this] { zoomBy(0.25); });
    connect(_actions->action(EditorCommand::zoomOut), &QAction::triggered, this,
        [this] { zoomBy(-0.25); });
    connect(_zoomField, &ZoomField::percentRequested, _viewerController,
        &PdfViewerController::setZoomPercent);
    connect(
        _viewerController, &PdfViewerController::zoomChanged, this, &EditorScreen::updateZoomField);
    // Quit runs the same confirmation as a close request from the window.
    connect(_actions->action(EditorCommand::quit), &QAction::triggered, this,
        [this] { startDetached(onWindowClose()); });
    // Restores the zoom mode and percent that saveSettings stored at the last close.
    const editor_settings::Zoom zoom = editor_settings::zoom();
    _viewerController->restoreZoom(zoom.mode, zoom.percent);
    connect(_actions->action(EditorCommand::toggleThumbnails), &QAction::toggled, this,
        &EditorScreen::setThumbnailsShown);
    connect(_actions->action(EditorCommand::toggleSidebar), &QAction::toggled, this,
        &EditorScreen::setSidebarShown);
    connect(_runner, &EditRunner::currentPageChanged, this, &EditorScreen::updatePageIndicator);
    connect(_runner, &EditRunner::infoChanged, this, &EditorScreen::updatePageIndicator);
    connect(_runner, &EditRunner::infoChanged, this, &EditorScreen::updateTitles);
    // Jumping from the indicator hands focus back to the viewer, so the keys act on the document
    // rather than on the page field.
    connect(_pageIndicator, &PageIndicator::pageRequested, this, [this](PageIndex page) {
        _viewerController->jumpToPage(page);
        if (viewer())
            viewer()->setFocus(Qt::OtherFocusReason);
    });
    connect(_actions->action(EditorCommand::print), &QAction::triggered, _print,
        [this] { startDetached(_print->print()); });
    connect(_actions->action(EditorCommand::goToPage), &QAction::triggered, _pageIndicator,
        &PageIndicator::focusField);
    // Thumbnails are rendered only while shown.
    _actions->action(EditorCommand::toggleThumbnails)->setChecked(true);
    // With the toggled connections above already made, checking these actions runs
    // setThumbnailsShown and setSidebarShown if they were unchecked.
    _actions->action(EditorCommand::toggleSidebar)->setChecked(true);
    // Runs the document-dependent updates once, so the screen matches the core before any change
    // signal. With no document, this shows the welcome view.
    onDocumentChanged();
    updateOverlays();
}

EditorScreen::~EditorScreen()
{
    // start sets _started. Only after it has run are there window connections and a close guard to
    // undo.
    if (_started) {
        withWindow([this](WindowService &window) {
            disconnect(&window, nullptr, this, nullptr);
            // Nobody answers the close event any more.
            window.setPreventClose(false);
        });
    }
    // The core goes with the members, before the widgets: nothing they report while they are
    // taken down reaches it.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

// Forwards to the core that owns the object, like the other accessors below up to printing().
DocumentController &EditorScreen::document() const
{
    return _core->document();
}

PdfViewerController &EditorScreen::viewerController() const
{
    return _core->viewerController();
}

EditRunner &EditorScreen::runner() const
{
    return _core->runner();
}

DocumentIO &EditorScreen::documents() const
{
    return _core->documents();
}

PageCommands &EditorScreen::pages() const
{
    return _core->pages();
}

PlacementCommands &EditorScreen::placement() const
{
    return _core->placement();
}

DocumentCommands &EditorScreen::markup() const
{
    return _core->markup();
}

ConversionCommands &EditorScreen::conversion() const
{
    return _core->conversion();
}

SigningCommands &EditorScreen::signing() const
{
    return _core->signing();
}

ThumbnailCommands &EditorScreen::thumbnails() const
{
    return _core->thumbnails();
}

EditorActions &EditorScreen::actions() const
{
    return _core->actions();
}

FindCommands &EditorScreen::find() const
{
    return _core->find();
}

PrintCommands &EditorScreen::printing() const
{
    return _core->printing();
}

// Null while the document area holds no viewer, as after showDocument with no document open. Every
// use in this file checks for that.
PdfViewerView *EditorScreen::viewer() const
{
    return _documentArea->viewer();
}

// The panels' shown states live in the checkable actions, so the toolbar, the sidebar and the keys
// always agree on them.
bool EditorScreen::isSidebarShown() const
{
    return _actions->action(EditorCommand::toggleSidebar)->isChecked();
}

bool EditorScreen::areThumbnailsShown() const
{
    return _actions->action(EditorCommand::toggleThumbnails)->isChecked();
}

bool EditorScreen::areBookmarksShown() const
{
    return _actions->action(EditorCommand::toggleBookmarks)->isChecked();
}

// ---- Layout ----

void EditorScreen::buildToolbar()
{
    _toolbar = new EditorToolbar(applicationName(), this);
    // The zoom field goes before the group holding zoomIn, and the page indicator before the last
    // group.
    const QList<QList<EditorCommand>> groups = editorToolbarGroups();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (groups.at(i).contains(EditorCommand::zoomIn)) {
            _zoomField = new ZoomField(_actions->action(EditorCommand::fitWidth),
                _actions->action(EditorCommand::fitPage), _toolbar);
            _toolbar->addControl(_zoomField);
        }
        if (i == groups.size() - 1) {
            _pageIndicator = new PageIndicator(_toolbar);
            _pageIndicator->field()->setToolTip(
                _actions->action(EditorCommand::goToPage)->toolTip());
            _toolbar->addControl(_pageIndicator);
        }
        // Button names run parallel to the group's actions. A command off the toolbar gets an
        // empty name.
        QStringList names;
        for (EditorCommand command : groups.at(i))
            names.append(_actions->buttonName(command));
        _toolbar->addGroup(_actions->actions(groups.at(i)), names);
    }
    // The panel switch shows where the panel is, not an accent.
    QAction *panelAction = _actions->action(EditorCommand::toggleSidebar);
    ToolbarButton *panelSwitch = _toolbar->buttonFor(panelAction);
    // The fixed state is applied again whenever the action changes, so toggling does not leave the
    // switch in another state.
    connect(panelAction, &QAction::changed, panelSwitch,
        [panelSwitch] { panelSwitch->setState(true, false); });
    panelSwitch->setState(true, false);
}

void EditorScreen::buildSidebar()
{
    // Sections reuse the shared actions, so their enabled and checked states match the toolbar's.
    _sidebar = new ToolsSidebar(this);
    for (const EditorSidebarSection &section : editorSidebarSections())
        _sidebar->addSection(section.title, _actions->actions(section.commands));
}

// Panel gestures only report page indices. The page commands do the edits, and each task is
// started detached.
void EditorScreen::buildThumbnailsPanel()
{
    _thumbnailsPanel = new PageThumbnailsPanel(this);
    PageThumbnailsPanel *panel = _thumbnailsPanel;
    connect(panel, &PageThumbnailsPanel::selectionChanged, _pages, &PageCommands::setSelectedPages);
    // A tapped page moves the viewer and also tells the runner about the page at once.
    connect(panel, &PageThumbnailsPanel::pageTapped, this, [this](PageIndex page) {
        _viewerController->jumpToPage(page);
        _runner->viewerPageChanged(page);
    });
    connect(panel, &PageThumbnailsPanel::moveRequested, this,
        [this](PageIndex from, PageIndex to) { startDetached(_pages->movePageTo(from, to)); });
    connect(panel, &PageThumbnailsPanel::rotateRequested, this,
        [this](const QList<PageIndex> &pages, bool clockwise) {
            startDetached(_pages->rotateSelection(pages, clockwise));
        });
    connect(panel, &PageThumbnailsPanel::deleteRequested, this,
        [this](const QList<PageIndex> &pages) { startDetached(_pages->deleteSelection(pages)); });
    connect(panel, &PageThumbnailsPanel::duplicateRequested, this,
        [this](
            const QList<PageIndex> &pages) { startDetached(_pages->duplicateSelection(pages)); });
    connect(panel, &PageThumbnailsPanel::extractRequested, this,
        [this](const QList<PageIndex> &pages) { startDetached(_pages->extractSelection(pages)); });
    connect(panel, &PageThumbnailsPanel::insertAfterRequested, this,
        [this](PageIndex page) { startDetached(_pages->insertBlankAfter(page)); });
    connect(panel, &PageThumbnailsPanel::retryRequested, _thumbnails, &ThumbnailCommands::retry);
    // The panel is given a pointer to the thumbnail commands' previews rather than a copy.
    panel->setPreviews(&_thumbnails->previews());

    // The panel state mixes thumbnails, selection, document info and current page, so any of the
    // four refreshes it.
    connect(_thumbnails, &ThumbnailCommands::changed, this, &EditorScreen::updateThumbnailsPanel);
    connect(_pages, &PageCommands::selectionChanged, this, &EditorScreen::updateThumbnailsPanel);
    connect(_runner, &EditRunner::infoChanged, this, &EditorScreen::updateThumbnailsPanel);
    connect(_runner, &EditRunner::currentPageChanged, this, &EditorScreen::updateThumbnailsPanel);
}

// Rebuilds the whole panel state on each call. Without document info the page list is empty, while
// pageCount still comes from the document.
void EditorScreen::updateThumbnailsPanel()
{
    _thumbnailsPanel->setVisible(_document->hasDocument() && areThumbnailsShown());
    const std::optional<DocumentInfo> &info = _runner->info();
    ThumbnailPanelState state {
        .pageCount = _document->pageCount(),
        .currentPage = _document->storedRestorePage(),
        .loading = _thumbnails->isLoading(),
        .errorText = _thumbnails->errorText(),
        .pages = info ? info->pages : QList<PageInfo> {},
        .selected = _pages->selectedPages(),
    };
    _thumbnailsPanel->setState(std::move(state));
}

void EditorScreen::buildBookmarksPanel()
{
    _bookmarksPanel = new BookmarksPanel(this);
    BookmarksPanel *panel = _bookmarksPanel;
    OutlineCommands *outline = &_core->outline();
    // The bookmark's optional top position is passed on to jumpToPage, and the runner hears of the
    // page at once.
    connect(panel, &BookmarksPanel::bookmarkActivated, this,
        [this](PageIndex page, std::optional<double> top) {
            _viewerController->jumpToPage(page, top);
            _runner->viewerPageChanged(page);
        });
    connect(panel, &BookmarksPanel::addRequested, outline,
        [outline] { startDetached(outline->addForCurrentPage()); });
    connect(panel, &BookmarksPanel::renameRequested, outline,
        [outline](const QList<int> &path, const QString &title) {
            startDetached(outline->rename(path, title));
        });
    connect(panel, &BookmarksPanel::deleteRequested, outline,
        [outline](const QList<int> &path) { startDetached(outline->remove(path)); });
    connect(panel, &BookmarksPanel::moveRequested, outline,
        [outline](const QList<int> &from, const QList<int> &parent, int row) {
            startDetached(outline->move(from, parent, row));
        });
    // A new bookmark is named where it appears.
    connect(outline, &OutlineCommands::bookmarkAdded, panel,
        [this](const QList<int> &path, const QString &title) {
            // The title edit starts only while the bookmarks panel is shown.
            if (areBookmarksShown())
                _bookmarksPanel->editTitleOnceShown(path, title);
        });
    // Toggling the action refreshes the panel, which also sets its visibility.
    connect(_actions->action(EditorCommand::toggleBookmarks), &QAction::toggled, this,
        &EditorScreen::updateBookmarksPanel);
    connect(_runner, &EditRunner::infoChanged, this, &EditorScreen::updateBookmarksPanel);
    // A page change only updates the panel's current page and leaves the bookmark list alone.
    connect(_runner, &EditRunner::currentPageChanged, panel,
        [this] { _bookmarksPanel->setCurrentPage(_runner->currentPage()); });
}

// The panel shows only while a document is open and the action is checked. Without document info,
// the list is emptied.
void EditorScreen::updateBookmarksPanel()
{
    _bookmarksPanel->setVisible(_document->hasDocument() && areBookmarksShown());
    const std::optional<DocumentInfo> &info = _runner->info();
    _bookmarksPanel->setBookmarks(info ? info->outline : QList<Bookmark> {});
    _bookmarksPanel->setCurrentPage(_runner->currentPage());
}

void EditorScreen::buildSignaturesBar()
{
    VerificationCommands *verification = &_core->verification();
    _signaturesBar = new SignaturesBar(this);
    // The bar is given the verification reports again each time they change.
    connect(verification, &VerificationCommands::reportsChanged, _signaturesBar,
        [this, verification] { _signaturesBar->setReports(verification->reports()); });
    connect(_signaturesBar, &SignaturesBar::panelRequested, verification,
        &VerificationCommands::showPanel);
}

void EditorScreen::buildDocumentArea()
{
    _documentArea = new DocumentArea(this);
    // The placement commands are told each new width of the document area.
    connect(_documentArea, &DocumentArea::widthChanged, _placement,
        [this](int width) { _placement->setDocumentAreaWidth(width); });
    // Pointer positions are forwarded only while something waits to be placed.
    connect(_documentArea, &DocumentArea::pointerMoved, _placement, [this](QPointF position) {
        if (_placement->isPlacing())
            _placement->setHoverPosition(position);
    });
    // Leaving the area clears the hover position. Once updatePlacement runs, that hides the
    // preview.
    connect(_documentArea, &DocumentArea::pointerLeft, _placement,
        [this] { _placement->setHoverPosition(std::nullopt); });
    // The wheel event is accepted only when the placement commands take it. Otherwise it stays
    // unaccepted.
    connect(_documentArea, &DocumentArea::wheelTurned, _placement, [this](QWheelEvent *wheel) {
        if (_placement->onDocumentPointerSignal(wheel))
            wheel->accept();
    });

    // The welcome view gets the tools for its notice and a callback that opens a file through the
    // document IO.
    _welcomeView = new WelcomeView(
        _core->context().tools, [this] { startDetached(_documents->openFile()); });
    _documentArea->addLayer(_welcomeView);
    // The viewer goes below these when a document is open.
    _dropOverlay = new DropOverlay;
    _dropOverlay->hide();
    _documentArea->addLayer(_dropOverlay);
    _placementPreview = new PlacementPreview;
    _placementPreview->hide();
    _documentArea->addLayer(_placementPreview);
    // The banner is a child of the area rather than a layer. updatePlacement raises it above the
    // preview.
    _placementBanner = new PlacementBanner(_documentArea);
    connect(
        _placementBanner, &PlacementBanner::cancelClicked, _placement, &PlacementCommands::reset);
    _busyOverlay = new BusyOverlay;
    _busyOverlay->hide();
    // Cancel on the busy overlay only requests cancellation from the runner.
    connect(_busyOverlay, &BusyOverlay::cancelClicked, _runner, &EditRunner::requestCancel);
    _documentArea->addLayer(_busyOverlay);
}

void EditorScreen::buildFind()
{
    _findBar = new FindBar(_documentArea);
    // activate opens the bar only when it is hidden and a document is open, so next and previous
    // bring up a closed bar without disturbing an open one.
    const auto activate = [this] {
        if (_findBar->isHidden() && _document->hasDocument())
            _findBar->activate();
    };
    // The find key activates the bar even when it is already shown.
    connect(_actions->action(EditorCommand::find), &QAction::triggered, _findBar, [this] {
        if (_document->hasDocument())
            _findBar->activate();
    });
    // Next and previous bring the bar up when needed before stepping, so they work before the bar
    // was ever opened.
    connect(_actions->action(EditorCommand::findNext), &QAction::triggered, this, [this, activate] {
        activate();
        _find->next();
    });
    connect(
        _actions->action(EditorCommand::findPrevious), &QAction::triggered, this, [this, activate] {
            activate();
            _find->previous();
        });
    connect(_findBar, &FindBar::queryChanged, _find, &FindCommands::search);
    connect(_findBar, &FindBar::nextRequested, _find, &FindCommands::next);
    connect(_findBar, &FindBar::previousRequested, _find, &FindCommands::previous);
    // Closing the bar stops the search and returns focus to the viewer.
    connect(_findBar, &FindBar::closed, this, [this] {
        _find->stop();
        if (viewer())
            viewer()->setFocus(Qt::OtherFocusReason);
    });
    // New results update the status text and all highlights without moving the view.
    connect(_find, &FindCommands::resultsChanged, this, [this] {
        _findBar->setStatus(_find->statusText());
        if (viewer())
            viewer()->setFindHighlights(_find->highlights());
    });
    // A new current match is the case that scrolls the view to it.
    connect(_find, &FindCommands::currentChanged, this, [this] {
        showFindResults(true);
        // A match is selected text: the markup commands mark it.
        if (const std::optional<FindMatch> match = _find->currentMatch())
            _markup->setTextSelection({PageText {match->page, match->text, match->pieces}});
    });
    // The bar closes when the document goes away.
    connect(_document, &DocumentController::changed, _findBar, [this] {
        if (!_document->hasDocument())
            _findBar->close();
    });
}

// Sets all highlights and the current one. When moveTo is true, it reveals the union of the
// current match's rectangles, starting from the first piece's bounds: rects (10,10,20,5) and
// (40,10,15,5) give (10,10,45,5). A match with no pieces is highlighted but not revealed.
void EditorScreen::showFindResults(bool moveTo)
{
    if (!viewer())
        return;
    viewer()->setFindHighlights(_find->highlights());
    const std::optional<FindMatch> match = _find->currentMatch();
    viewer()->setCurrentFindHighlight(match ? std::optional(match->page) : std::nullopt,
        match ? match->rects() : QList<QRectF>());
    if (match && moveTo && !match->pieces.isEmpty()) {
        QRectF area = match->pieces.first().bounds;
        for (const QRectF &each : match->rects())
            area = area.united(each);
        viewer()->revealArea(match->page, area);
    }
}

void EditorScreen::showDocument()
{
    const bool open = _document->hasDocument();
    _welcomeView->setVisible(!open);
    if (!open) {
        // With no document, the area drops its viewer and -1 is stored as the viewer revision.
        _documentArea->setViewer(nullptr, -1);
        return;
    }
    // A new viewer is made only when the area's viewer revision differs from the document's.
    // Change signals that keep the revision reuse the current view.
    if (viewer() && _documentArea->viewerRevision() == _document->revision())
        return;

    // The new viewer opens with the document's password, restore page and zoom level.
    const PdfViewerOptions options {
        .password = QString::fromUtf8(_document->password()),
        .firstPage = _document->restorePage(),
        .firstZoom = _document->zoomLevel(),
    };
    // The shared viewer controller is handed to each new viewer made here.
    auto *shown = new PdfViewerView(_document->bytes(), options, _viewerController);
    shown->setObjectName(QStringLiteral("pdfViewer"));
    connect(shown, &PdfViewerView::documentLoaded, _runner, &EditRunner::viewerLoaded);
    connect(shown, &PdfViewerView::documentLoaded, this, &EditorScreen::updateZoomField);
    connect(shown, &PdfViewerView::currentPageChanged, this, &EditorScreen::updateZoomField);
    // A load failure reaches the runner as a failure with its description. The failure kind is not
    // used.
    connect(shown, &PdfViewerView::documentLoadFailed, _runner,
        [this](
            PdfLoadFailure, const QString &description) { _runner->reportFailure(description); });
    connect(shown, &PdfViewerView::currentPageChanged, _runner, &EditRunner::viewerPageChanged);
    // Zoom from the viewer is stored on the document, and a pending placement is redrawn.
    connect(shown, &PdfViewerView::zoomChanged, this, [this](double zoom) {
        _document->setZoomLevel(zoom);
        if (_placement->isPlacing())
            updatePlacement();
    });
    // A click places what waits to be placed, else opens the note under it.
    AnnotationCommands *annotations = &_core->annotations();
    connect(shown, &PdfViewerView::tapped, _placement,
        [this, shown, annotations](PageIndex page, QPointF position) {
            if (_placement->isPlacing()) {
                _placement->onDocumentTap(page, position);
            } else if (const std::optional<AnnotationInfo> note
                       = shown->annotationAt(page, position);
                       note && note->isNote()) {
                startDetached(annotations->editNote(page, note->index));
            }
        });
    connect(shown, &PdfViewerView::annotationEditRequested, annotations,
        [annotations](
            PageIndex page, int index) { startDetached(annotations->editNote(page, index)); });
    connect(shown, &PdfViewerView::annotationDeleteRequested, annotations,
        [annotations](PageIndex page, int index) {
            startDetached(annotations->deleteAnnotation(page, index));
        });
    // Annotations and form fields attach to the new viewer. Both tasks are started detached.
    startDetached(annotations->showIn(shown));
    startDetached(_core->forms().showIn(shown));
    connect(
        shown, &PdfViewerView::textSelectionChanged, _markup, &DocumentCommands::setTextSelection);
    // Handing the viewer over records the revision that the check above compares against.
    _documentArea->setViewer(shown, _document->revision());
    _placementPreview->setViewer(shown);
    // Highlights are restored on the new viewer without moving the view.
    showFindResults(false);
}

void EditorScreen::updatePlacement()
{
    const bool placing = _placement->isPlacing();
    // The area's tracking follows the placing state, along with the banner's texts and visibility.
    _documentArea->setTracking(placing);
    _placementBanner->setTexts(_placement->instruction(), _placement->readout());
    _placementBanner->setVisible(placing);
    if (placing)
        _placementBanner->raise();

    const std::optional<QPointF> hover = _placement->hoverPosition();
    const PlacementMode mode = _placement->mode();
    // A preview shows only for a stamp or signature with a hover position. Any other mode, or no
    // hover, hides it.
    if (!hover || (mode != PlacementMode::stamp && mode != PlacementMode::signature)) {
        _placementPreview->setItem(std::nullopt);
        _placementPreview->hide();
        return;
    }
    PlacementPreview::Item item;
    item.pageFraction = _placement->placementWidth();
    item.rotation = _placement->placementRotation();
    item.centre = *hover;
    if (const std::optional<StampPreset> &preset = _placement->stampPreset()) {
        item.label = preset->label;
        item.color = preset->color;
    } else if (const std::optional<SignatureRequest> &request = _placement->signatureRequest()) {
        // The signature image's ground is cleared again only when the request's bytes are other
        // data. QByteArray shares its buffer, so an equal data pointer means the same image, and
        // the cached result is reused.
        if (request->imageBytes.constData() != _previewSignatureBytes.constData()) {
            _previewSignatureBytes = request->imageBytes;
            _previewSignature = PlacementPreview::clearGround(request->imageBytes);
        }
        item.signature = _previewSignature;
        // A signature request that carries a certificate shows as sealed.
        item.sealed = request->certificate.has_value();
    }
    _placementPreview->setItem(std::move(item));
    _placementPreview->show();
    // The preview is raised first and the banner after it, so the banner stays on top.
    _placementPreview->raise();
    _placementBanner->raise();
}

void EditorScreen::updateOverlays()
{
    // The drop overlay follows the drag hover. The busy overlay's message and progress are always
    // updated, but it shows only while the runner covers the document.
    _dropOverlay->setDocumentOpen(_document->hasDocument());
    _dropOverlay->setVisible(_dragHovering);
    _busyOverlay->setState(_runner->busyMessage(), _runner->progress());
    _busyOverlay->setVisible(_runner->coversDocument());
}

// ---- Reactions ----

void EditorScreen::updatePageIndicator()
{
    // The runner's page is clamped to the valid range. With count 3, a page of 5 shows as index 2.
    // With no document, the count is 0 and the range collapses to 0.
    const int count = _document->hasDocument() ? _document->pageCount() : 0;
    _pageIndicator->setPages(
        PageIndex(std::clamp(_runner->currentPage().value, 0, std::max(0, count - 1))), count);
    const std::optional<DocumentInfo> &info = _runner->info();
    // Page labels appear only while a document is open and its info is known.
    _pageIndicator->setLabels(info && _document->hasDocument() ? info->pageLabels : QStringList());
}

void EditorScreen::updateZoomField()
{
    // Without a document the field gets no percent.
    _zoomField->setPercent(
        _document->hasDocument() ? _viewerController->zoomPercent() : std::nullopt);
}

void EditorScreen::saveSettings()
{
    // Stores the zoom mode and the controller's kept percent, then the window placement when a
    // window service exists.
    editor_settings::setZoom({_viewerController->zoomMode(), _viewerController->keptPercent()});
    withWindow(
        [](WindowService &window) { editor_settings::setWindowPlacement(window.placement()); });
}

void EditorScreen::onDocumentChanged()
{
    // showDocument runs first, so the viewer matches the document before the panels, zoom field,
    // overlays, page indicator and titles are refreshed.
    showDocument();
    updateThumbnailsPanel();
    updateBookmarksPanel();
    updateZoomField();
    updateOverlays();
    updatePageIndicator();
    updateTitles();
}

void EditorScreen::updateTitles()
{
    // A document that can only be read says so wherever its name shows.
    const std::optional<QString> name = _document->hasDocument()
        ? std::optional(_document->title()
            + (_runner->isReadOnly() ? QStringLiteral(" (read only)") : QString()))
        : std::nullopt;
    // A read-only "report.pdf" shows as "report.pdf (read only)" in the toolbar, with " — " and
    // the application name added in the window title. Without a document, the toolbar gets no
    // title and the window shows the application name alone.
    _toolbar->setDocumentTitle(name);
    const QString title
        = name ? *name + QStringLiteral(" — ") + applicationName() : applicationName();
    withWindow([&title](WindowService &window) { window.setTitle(title); });
}

void EditorScreen::zoomBy(double delta)
{
    // The clamped zoom goes to the controller and to the document, so a viewer made later by
    // showDocument opens at it.
    const double zoom = std::clamp(_viewerController->zoomLevel() + delta,
        PdfViewerController::minimumZoom, PdfViewerController::maximumZoom);
    _viewerController->setZoomLevel(zoom);
    _document->setZoomLevel(zoom);
}

double EditorScreen::viewerScale() const
{
    const double zoom = _document->zoomLevel();
    // Falls back to 1.0 for a zoom that is not finite or not positive, such as NaN or 0.
    return std::isfinite(zoom) && zoom > 0 ? zoom : 1.0;
}

void EditorScreen::setThumbnailsShown(bool shown)
{
    // The thumbnail commands learn whether the panel is shown, then the panel is refreshed.
    _thumbnails->setShown(shown);
    updateThumbnailsPanel();
}

void EditorScreen::setSidebarShown(bool shown)
{
    _sidebar->setVisible(shown);
    // The panel switch's icon shows the sidebar's state: menu_open while shown, menu while hidden.
    if (ToolbarButton *panelSwitch
        = _toolbar->buttonFor(_actions->action(EditorCommand::toggleSidebar)))
        panelSwitch->setIconName(shown ? QStringLiteral("menu_open") : QStringLiteral("menu"));
}

// ---- Life ----

void EditorScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The shortcuts work without a click first.
    if (!focusWidget())
        setFocus(Qt::OtherFocusReason);
    // start runs on every show but acts only on the first.
    start();
}

void EditorScreen::start()
{
    // _started also tells the destructor that there are window connections to undo.
    if (_started)
        return;
    _started = true;
    withWindow([this](WindowService &window) {
        connect(&window, &WindowService::closeRequested, this,
            [this] { startDetached(onWindowClose()); });
        // With closing prevented, the window stays open until onWindowClose destroys it.
        window.setPreventClose(true);
    });
    updateTitles();
    // Open requests from the messenger are listened for only when the screen sits in an AppView.
    if (AppView *view = AppView::of(this))
        _documents->listenForOpenRequests(view->messenger());
}

void EditorScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A tool installed while the editor ran shows when the user comes back to the window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        _core->context().tools.refresh();
        static_cast<WelcomeView *>(_welcomeView)->refreshToolsNotice();
    }
}

QCoro::Task<> EditorScreen::onWindowClose()
{
    // self turns null if the screen is destroyed while the confirmation is awaited; nothing is
    // saved then. A refused discard leaves the window open.
    const QPointer<EditorScreen> self(this);
    QCoro::Task<bool> confirming = _documents->confirmDiscard();
    const bool mayClose = co_await confirming;
    if (!mayClose || !self)
        co_return;
    saveSettings();
    withWindow([](WindowService &window) { window.destroy(); });
}

void EditorScreen::withWindow(const std::function<void(WindowService &)> &action)
{
    // Does nothing without a window service. Any exception from the action is logged under
    // lcEditor at debug level and dropped.
    WindowService *service = WindowService::of(this);
    if (!service)
        return;
    try {
        action(*service);
    } catch (...) {
        // A window that cannot do what is asked changes nothing for the editor.
        qCDebug(lcEditor) << "The window service failed:"
                          << EditRunner::describe(std::current_exception());
    }
}

// ---- Drops ----

void EditorScreen::setDragHovering(bool hovering)
{
    _dragHovering = hovering;
    updateOverlays();
}

void EditorScreen::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags carrying URLs are accepted and show the drop overlay.
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    setDragHovering(true);
}

void EditorScreen::dragLeaveEvent(QDragLeaveEvent *event)
{
    // The hover ends whenever the drag leaves the screen.
    QWidget::dragLeaveEvent(event);
    setDragHovering(false);
}

void EditorScreen::dropEvent(QDropEvent *event)
{
    setDragHovering(false);
    QStringList paths;
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only local file URLs become paths, and the others are skipped. The list passed on may be
    // empty.
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    event->acceptProposedAction();
    startDetached(_documents->onFilesDropped(paths));
}

} // namespace papyrion
