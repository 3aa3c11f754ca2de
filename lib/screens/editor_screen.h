#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace papyrion {

class BookmarksPanel;
class BusyOverlay;
class ConversionCommands;
class DocumentArea;
class DocumentCommands;
class DocumentController;
class DocumentIO;
class DropOverlay;
class EditRunner;
class EditorActions;
class EditorCore;
class EditorToolbar;
class FindBar;
class FindCommands;
class PageCommands;
class PageIndicator;
class PdfViewerController;
class PdfViewerView;
class PlacementBanner;
class PlacementCommands;
class PlacementPreview;
class PrintCommands;
class SignaturesBar;
class SigningCommands;
class ThumbnailCommands;
class PageThumbnailsPanel;
class Tools;
class ToolsSidebar;
class WindowService;
class ZoomField;

// The application's one screen. It holds the editor's core (the document, the runner, the
// command families and their actions), lays out the toolbar, the document area (welcome view or
// viewer, drop and busy overlays), the thumbnails panel and the tools sidebar, and wires the
// controls to the core. Interface thread only.
class EditorScreen : public QWidget
{
    Q_OBJECT

public:
    // tools outlives the screen.
    EditorScreen(Tools &tools, QWidget *parent = nullptr);
    ~EditorScreen() override;

    EditorCore &core() const { return *_core; }
    DocumentController &document() const;
    PdfViewerController &viewerController() const;
    EditRunner &runner() const;
    DocumentIO &documents() const;
    PageCommands &pages() const;
    PlacementCommands &placement() const;
    DocumentCommands &markup() const;
    ConversionCommands &conversion() const;
    SigningCommands &signing() const;
    ThumbnailCommands &thumbnails() const;
    EditorActions &actions() const;
    FindCommands &find() const;
    PrintCommands &printing() const;
    PageThumbnailsPanel *thumbnailsPanel() const { return _thumbnailsPanel; }
    BookmarksPanel *bookmarksPanel() const { return _bookmarksPanel; }
    FindBar *findBar() const { return _findBar; }
    SignaturesBar *signaturesBar() const { return _signaturesBar; }

    // The viewer of the current revision; null while no document is open.
    PdfViewerView *viewer() const;
    PageIndicator *pageIndicator() const { return _pageIndicator; }
    ZoomField *zoomField() const { return _zoomField; }
    // Held once, in the checkable panel actions.
    bool isSidebarShown() const;
    bool areThumbnailsShown() const;
    bool areBookmarksShown() const;
    bool isDragHovering() const { return _dragHovering; }
    // Sets the viewer's zoom + delta, held to 0.5 … 4.0, on the viewer and in the controller.
    void zoomBy(double delta);
    // The controller's zoom when it is finite and above 0, else 1.0.
    double viewerScale() const;

    // The user closes the window: destroys it unless unsaved changes keep it open.
    QCoro::Task<> onWindowClose();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void buildToolbar();
    void buildSidebar();
    void buildDocumentArea();
    // Registers with the window service (close event, prevent-close mode) and starts listening
    // for open requests. Runs once, when the screen is first shown inside its window.
    void start();
    // The welcome view while no document is open; otherwise the viewer of the current revision,
    // made anew whenever the revision changes.
    void showDocument();
    void onDocumentChanged();
    void updateOverlays();
    // The placement banner and the preview under the pointer.
    void updatePlacement();
    void updatePageIndicator();
    // The zoom field shows the viewer's zoom while a document is shown.
    void updateZoomField();
    // Remembers the window's placement and the zoom mode for the next run.
    void saveSettings();
    void buildFind();
    // The signatures bar over the document, fed by the verification commands.
    void buildSignaturesBar();
    // Hands the find results to the viewer; with moveTo, scrolls to the current match.
    void showFindResults(bool moveTo);
    void setDragHovering(bool hovering);
    void setThumbnailsShown(bool shown);
    void buildThumbnailsPanel();
    // The panel is shown while a document is open and the toggle is on; it shows the page
    // count, the current page, the previews and the selection.
    void updateThumbnailsPanel();
    void setSidebarShown(bool shown);
    void buildBookmarksPanel();
    // The bookmarks panel is shown while a document is open and its toggle is on; it shows the
    // current version's outline and marks the bookmark of the current page.
    void updateBookmarksPanel();
    // The document's name on the toolbar and in the window title, "(read only)" after it when
    // it can only be read.
    void updateTitles();
    // Runs a window-service call, ignoring every failure and the absence of a window service.
    void withWindow(const std::function<void(WindowService &)> &action);

    // Made before the widgets, which are Qt children and go after it: the destructor first cuts
    // what they could still say to it.
    std::unique_ptr<EditorCore> _core;
    // Shorthands into the core, for the wiring.
    DocumentController *_document = nullptr;
    PdfViewerController *_viewerController = nullptr;
    EditRunner *_runner = nullptr;
    DocumentIO *_documents = nullptr;
    PageCommands *_pages = nullptr;
    PlacementCommands *_placement = nullptr;
    DocumentCommands *_markup = nullptr;
    EditorActions *_actions = nullptr;
    FindCommands *_find = nullptr;
    PrintCommands *_print = nullptr;
    ThumbnailCommands *_thumbnails = nullptr;

    FindBar *_findBar = nullptr;
    SignaturesBar *_signaturesBar = nullptr;
    bool _started = false;
    bool _dragHovering = false;
    EditorToolbar *_toolbar = nullptr;
    PageIndicator *_pageIndicator = nullptr;
    ZoomField *_zoomField = nullptr;
    ToolsSidebar *_sidebar = nullptr;
    DocumentArea *_documentArea = nullptr;
    PageThumbnailsPanel *_thumbnailsPanel = nullptr;
    BookmarksPanel *_bookmarksPanel = nullptr;
    QWidget *_welcomeView = nullptr;
    DropOverlay *_dropOverlay = nullptr;
    BusyOverlay *_busyOverlay = nullptr;
    PlacementBanner *_placementBanner = nullptr;
    PlacementPreview *_placementPreview = nullptr;
    QByteArray _previewSignatureBytes; // the signature shown in the preview, and as drawn
    QImage _previewSignature;
};

} // namespace papyrion
