#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace papyrion {

class BusyOverlay;
class ConversionCommands;
class DocumentArea;
class DocumentCommands;
class DocumentController;
class DocumentIO;
class DropOverlay;
class EditRunner;
class EditorActions;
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
class SigningCommands;
class ThumbnailCommands;
class PageThumbnailsPanel;
class Tools;
class ToolsSidebar;
class WindowService;

// The application's one screen. It owns the open document and the command objects that work on
// it, lays out the toolbar, the document area (welcome view or viewer, drop and busy overlays)
// and the tools sidebar, and wires the controls to the commands:
// - EditRunner: the one-edit-at-a-time rule, busy state, versions, undo and redo, page restore;
// - DocumentIO: open, drops, open requests, merge on open, save, save as, close;
// - PageCommands, PlacementCommands, DocumentCommands, ConversionCommands, SigningCommands;
// - EditorActions: one QAction per command, shared by the toolbar, the sidebar and the keys.
// Interface thread only.
class EditorScreen : public QWidget
{
    Q_OBJECT

public:
    // Every command that runs an outside tool runs it through tools, which outlive the screen.
    explicit EditorScreen(Tools &tools, QWidget *parent = nullptr);
    ~EditorScreen() override;

    DocumentController &document() const { return *_document; }
    PdfViewerController &viewerController() const { return *_viewerController; }
    EditRunner &runner() const { return *_runner; }
    DocumentIO &documents() const { return *_documents; }
    PageCommands &pages() const { return *_pages; }
    PlacementCommands &placement() const { return *_placement; }
    DocumentCommands &markup() const { return *_markup; }
    ConversionCommands &conversion() const { return *_conversion; }
    SigningCommands &signing() const { return *_signing; }
    ThumbnailCommands &thumbnails() const { return *_thumbnails; }
    PageThumbnailsPanel *thumbnailsPanel() const { return _thumbnailsPanel; }
    EditorActions &actions() const { return *_actions; }
    FindCommands &find() const { return *_find; }
    FindBar *findBar() const { return _findBar; }
    PrintCommands &printing() const { return *_print; }

    // The viewer of the current revision; null while no document is open.
    PdfViewerView *viewer() const { return _viewer; }
    PageIndicator *pageIndicator() const { return _pageIndicator; }
    bool isSidebarShown() const { return _showSidebar; }
    bool areThumbnailsShown() const { return _showThumbnails; }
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
    // Logical pixels across the page shown under areaPoint (document area coordinates).
    double shownPageWidth(QPointF areaPoint) const;
    void updatePageIndicator();
    void buildFind();
    // Hands the find results to the viewer; with moveTo, scrolls to the current match.
    void showFindResults(bool moveTo);
    void setDragHovering(bool hovering);
    void setThumbnailsShown(bool shown);
    void buildThumbnailsPanel();
    // The panel is shown while a document is open and the toggle is on; it shows the page
    // count, the current page, the previews and the selection.
    void updateThumbnailsPanel();
    void setSidebarShown(bool shown);
    void setWindowTitle();
    // Runs a window-service call, ignoring every failure and the absence of a window service.
    void withWindow(const std::function<void(WindowService &)> &action);

    Tools &_tools;
    std::unique_ptr<DocumentController> _document;
    PdfViewerController *_viewerController = nullptr;
    EditRunner *_runner = nullptr;
    DocumentIO *_documents = nullptr;
    PageCommands *_pages = nullptr;
    PlacementCommands *_placement = nullptr;
    DocumentCommands *_markup = nullptr;
    ConversionCommands *_conversion = nullptr;
    SigningCommands *_signing = nullptr;
    EditorActions *_actions = nullptr;
    FindCommands *_find = nullptr;
    FindBar *_findBar = nullptr;
    PrintCommands *_print = nullptr;

    bool _started = false;
    bool _showSidebar = true;
    bool _showThumbnails = true; // thumbnails are rendered only while shown
    bool _dragHovering = false;
    EditorToolbar *_toolbar = nullptr;
    PageIndicator *_pageIndicator = nullptr;
    ToolsSidebar *_sidebar = nullptr;
    DocumentArea *_documentArea = nullptr;
    ThumbnailCommands *_thumbnails = nullptr;
    PageThumbnailsPanel *_thumbnailsPanel = nullptr;
    QWidget *_welcomeView = nullptr;
    PdfViewerView *_viewer = nullptr; // shows the controller's revision _viewerRevision
    qint64 _viewerRevision = -1;
    DropOverlay *_dropOverlay = nullptr;
    BusyOverlay *_busyOverlay = nullptr;
    PlacementBanner *_placementBanner = nullptr;
    PlacementPreview *_placementPreview = nullptr;
    QByteArray _previewSignatureBytes; // the signature shown in the preview, and as drawn
    QImage _previewSignature;
};

} // namespace papyrion
