#pragma once

#include "pdf/page_info.h"
#include "services/page_thumbnail.h"
#include "widgets/file_dialogs.h"
#include "widgets/unsaved_changes_dialog.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLayout;
class QShortcut;
class QWheelEvent;

namespace papyrion {

class BusyOverlay;
class DocumentArea;
class DocumentController;
class DropOverlay;
class ElidingLabel;
class MethodChannel;
class PdfViewerController;
class PdfViewerView;
class SidebarTile;
class ToolbarButton;
class WindowService;
struct SignatureRequest; // made by the signature dialog
struct StampPreset; // made by the stamp dialog

// What the next click on a page places.
enum class PlacementMode { none, note, stamp, signature };

// The optional arguments of EditorScreen::_apply.
struct ApplyOptions
{
    std::optional<QString> busyMessage {}; // under the progress bar; default "{label}..."
    std::optional<QString> newFileName {}; // the result is a new document with no location
    std::optional<int> restorePage {}; // 1-based page the viewer comes back to
    std::optional<QString> successMessage {}; // default "{label} — done"
};

// The application's one screen. It owns everything that lives as long as the window: the open
// document and its versions, the page information, the busy state and the placement and thumbnail
// state. Documents come in from the file chooser, the operating system's open requests (channel
// "papyrion/open_file"), drops and merges; every edit passes through the runner _apply, which
// allows one at a time, commits its result as a new version and reports the outcome in a toast.
//
// The screen is one class spread over one .cpp per concern. Its fields and operations are public
// so that the editor's parts and its tests share one vocabulary; only the editor writes them.
// Everything runs on the interface thread. Asynchronous operations check after every wait that
// the screen still exists (and is not disposed) before they touch it.
class EditorScreen : public QWidget
{
    Q_OBJECT

public:
    // An edit: yields the document's new bytes or throws; a UserError carries the user's sentence.
    using Operation = std::function<QCoro::Task<QByteArray>()>;

    explicit EditorScreen(QWidget *parent = nullptr);
    ~EditorScreen() override;

    // Test seams. The platform's file dialogs by default; the page restore lasts 3 seconds.
    void setFileDialogs(FileDialogs dialogs) { _fileDialogs = std::move(dialogs); }
    void setPageRestoreDelay(std::chrono::milliseconds delay) { _pageRestoreDelay = delay; }

    // ---- State (initial values as the screen is created) ----

    std::unique_ptr<DocumentController> _controller; // the open document and its versions
    // Drives whichever viewer shows the current revision; lives as long as the screen.
    PdfViewerController *_viewerController = nullptr;
    std::optional<DocumentInfo> _info; // latest inspection of the current bytes
    bool _busy = false; // an operation runs; _apply refuses new work
    QString _busyMessage = QStringLiteral("Working...");
    std::optional<double> _progress; // 0 … 1; none = indeterminate
    bool _cancelRequested = false; // the busy overlay's Cancel was pressed
    bool _showSidebar = true;
    bool _showThumbnails = true; // thumbnails are rendered only while shown
    bool _dragHovering = false; // files are dragged over the window
    // The thumbnail renderer comes with the thumbnails panel.
    QList<PageThumbnail> _thumbnails; // previews of the current bytes, in page order
    bool _thumbnailsLoading = false;
    std::optional<QString> _thumbnailError; // shown instead of previews
    QSet<int> _selectedPages; // 0-based, selected in the thumbnails panel
    PlacementMode _placementMode = PlacementMode::none;
    std::shared_ptr<const SignatureRequest> _signatureRequest; // null = none
    std::shared_ptr<const StampPreset> _stampPreset; // null = none
    double _placementWidth = 0.4; // fraction of the page width
    double _documentAreaWidth = 0; // logical pixels, at the last layout
    double _placementRotation = -8; // degrees, clockwise
    std::optional<QPointF> _hoverPosition; // over the document area while placing
    std::optional<QString> _selectedText; // never blank
    std::optional<int> _selectedTextPage; // 0-based
    std::optional<int> _pendingRestorePage; // 1-based, armed by _apply for a few seconds
    std::optional<QString> _viewerPassword; // what the viewer needs after a protect
    std::optional<int> _passwordVersion; // version index from which _viewerPassword applies

    // ---- Life ----

    // Registers with the window service (close event, prevent-close mode) and starts listening
    // for open requests. Runs once, when the screen is first shown inside its window.
    void initState();
    // Unregisters from the window and the channel and releases the document. Runs once; the
    // destructor calls it.
    void dispose();
    bool _isMounted() const { return !_disposed; }

    // ---- Documents in ----

    // Asks about unsaved changes, lets the user pick a PDF and opens it.
    QCoro::Task<> _openFile();
    // The file chooser for one PDF; none when cancelled or unavailable (error toast).
    QCoro::Task<std::optional<QString>> _pickPdf();
    // One path, or no document open: opens the first path. Several with a document open: merges
    // them after the current one. Unsaved changes are asked about before they are replaced.
    QCoro::Task<> _openPaths(QStringList paths);
    void _listenForOpenRequests();
    // Makes bytes the open document (path may be none); the previous one stays on failure.
    QCoro::Task<> _loadBytes(QByteArray bytes, QString name, std::optional<QString> path);
    QCoro::Task<> _mergeWith();
    QCoro::Task<> _mergeWithPaths(QStringList paths);
    // Merges the documents in order into "merged.pdf", a new version of the open document.
    QCoro::Task<> _mergeBytes(QList<QByteArray> documents);
    // Keeps the paths that end in ".pdf" (any case); a warning toast when none is left.
    QCoro::Task<> _onFilesDropped(QStringList paths);

    // ---- The operation runner ----

    // Runs one edit: false at once, showing nothing, while no document is open or another edit
    // runs. Otherwise shows the busy state, awaits operation, commits its bytes as a new version
    // labelled label, refreshes the page information without waiting and shows
    // "{label} — done" with "Undo". A failure shows one error toast (_describe) and leaves the
    // document at its version. A result that arrives after another document was opened or the
    // document was closed is dropped. True when the edit was committed.
    QCoro::Task<bool> _apply(Operation operation, QString label, ApplyOptions options = {});
    // Inspects bytes into _info and the page count; failures are ignored. Then the thumbnails.
    QCoro::Task<> _refreshInfo(QByteArray bytes);
    // Holds page (1-based) in _pendingRestorePage for the page-restore delay.
    void _armPageRestore(int page);
    void _undo();
    void _redo();

    // ---- Documents out ----

    // Writes the document to its file (save as when it has none). False when nothing was saved.
    QCoro::Task<bool> _save();
    QCoro::Task<bool> _saveAs();
    // Asks where to save and writes bytes there; the chosen path, or none (error toast on failure).
    QCoro::Task<std::optional<QString>> _pickSaveDestination(
        QByteArray bytes, QString extension, QString suggestedName);
    // "/a/b/c/d.pdf" reads ".../c/d.pdf"; paths of at most three "/"-parts stay whole.
    static QString _shortPath(const QString &path);
    QCoro::Task<> _closeDocument();
    // True when the document may be replaced or closed: unmodified, or the user chose Discard,
    // or Save and the save succeeded.
    QCoro::Task<bool> _confirmDiscard();
    // The user closes the window: destroys it unless unsaved changes keep it open.
    QCoro::Task<> onWindowClose();

    // ---- Page commands ----

    // The current page, 0-based: the viewer's page number − 1, never below 0.
    int _pageIndex() const;
    QCoro::Task<> _rotatePage();
    QCoro::Task<> _rotateAll();
    QCoro::Task<> _deletePages();
    QCoro::Task<> _extractPages();
    QCoro::Task<> _insertBlankPage();
    QCoro::Task<> _movePage(int delta);
    QCoro::Task<> _movePageTo(int from, int to); // 0-based indexes
    QCoro::Task<> _deleteCurrentPage();
    QCoro::Task<> _insertBlankAfter(int index);
    QCoro::Task<> _duplicateSelection(QList<int> indexes);
    QCoro::Task<> _deleteSelection(QList<int> indexes);
    QCoro::Task<> _rotateSelection(QList<int> indexes, bool clockwise);
    QCoro::Task<> _extractSelection(QList<int> indexes);
    // The page range dialog over the open document: the chosen 0-based indexes, sorted, or none
    // when it was cancelled or the document changed while it was open.
    QCoro::Task<std::optional<QList<int>>> _pickPages(
        QString actionLabel, QSet<int> initialSelection, QString title);
    // "{base}_pages.pdf".
    QString _derivedName() const;
    // The document's file name without a final ".pdf" (any case); "document" when it has none.
    QString _baseName() const;
    // A warning toast "{verb} without poppler: annotations were flattened. …" when lossy.
    void _warnIfLossy(bool lossy, const QString &verb);

    // ---- Commands built later ----

    // Each shows the info toast "Not available yet." until its command is built.
    QCoro::Task<> _startSignature();
    QCoro::Task<> _startStamp();
    QCoro::Task<> _startNote();
    // markup: "highlight", "underline" or "strikethrough"; label names the edit.
    QCoro::Task<> _markSelection(QString markup, QString label);
    QCoro::Task<> _clearAnnotations();
    QCoro::Task<> _fillForm();
    QCoro::Task<> _extractText();
    QCoro::Task<> _exportText();
    QCoro::Task<> _exportImages();
    QCoro::Task<> _runOcr();
    QCoro::Task<> _addWatermark();
    QCoro::Task<> _compress();
    QCoro::Task<> _protect();
    QCoro::Task<> _manageCertificates();
    // A click on a page of the viewer: page 1-based, position in page points. Does nothing yet.
    void _onDocumentTap(int page, QPointF position);
    // A wheel turned over the document area; true when it was used (the viewer then does not
    // scroll or zoom). Uses nothing yet.
    bool _onDocumentPointerSignal(QWheelEvent *event);

    // ---- Layout ----

    // Builds the screen once: keyboard shortcuts, the toolbar and the body (document area and
    // tools sidebar). _rebuild then brings every control up to date with the state.
    void build();
    QWidget *_buildToolbar();
    QWidget *_buildSidebar();
    QWidget *_buildDocumentArea();
    // The document area's layers, bottom to top: contents, drop overlay, busy overlay.
    void _buildDocumentStack();
    // The welcome view while no document is open; otherwise the viewer of the current revision,
    // made anew whenever the revision changes.
    void _buildDocumentContents();
    QWidget *_buildBusyOverlay();
    QWidget *_buildDropOverlay();
    // Sets the viewer's zoom + delta, held to 0.5 … 4.0, on the viewer and in the controller.
    void _zoomBy(double delta);
    // The controller's zoom when it is finite and above 0, else 1.0.
    double _viewerScale() const;
    // Remembers page (1-based) as the page to come back to, when it is a new one.
    void _setCurrentPage(int page);
    // Keeps selected text that is not blank, with its 0-based page; anything else clears both.
    void _onTextSelectionChanged(const QString &selection);
    // Flips the thumbnails panel; rendering thumbnails when it opens with none held.
    void _toggleThumbnails();
    void _toggleSidebar();

    // ---- Reactions and helpers ----

    void _onDocumentChanged();
    // The one text for every failure: a UserError's sentence; "The file could not be read or
    // written." for file-system failures; otherwise the failure's own description.
    static QString _describe(std::exception_ptr error);
    static QString _describe(const std::exception &error);
    // Runs a window-service call, ignoring every failure and the absence of a window service.
    void _window(const std::function<void(WindowService &)> &action);
    // Leaves placement mode: clears the mode, the pending signature or stamp and the hover point.
    void _resetPlacement();
    // Renders the thumbnails of bytes; filled in with the thumbnails panel.
    QCoro::Task<> _renderThumbnails(QByteArray bytes);
    // The modal version history; a restored version shows "Restored: {label}" and refreshes.
    void _showVersionHistory();
    // Redraws everything from the state.
    void _rebuild();

    // The bytes of the file at path, read off the interface thread. Throws UserError "The file
    // could not be read or written." when it cannot be read (a folder cannot).
    static QCoro::Task<QByteArray> _readFile(QString path);

Q_SIGNALS:
    // Emitted after every redraw from the state.
    void rebuilt();

protected:
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Lets task run on by itself; a QCoro task frees itself when it ends.
    template<typename T> static void _startDetached(QCoro::Task<T> &&task)
    {
        QCoro::Task<T> detached = std::move(task);
    }
    static bool _alive(const QPointer<EditorScreen> &screen)
    {
        return screen && !screen->_disposed;
    }
    // A control and the rules it is drawn by, read from the state at every redraw.
    struct ButtonRule
    {
        ToolbarButton *button;
        std::function<bool()> enabled;
        std::function<bool()> active;
    };
    struct TileRule
    {
        SidebarTile *tile;
        std::function<bool()> enabled;
        std::function<bool()> active;
        QString disabledHint;
    };

    void _buildShortcuts();
    ToolbarButton *_addToolbarButton(QLayout *row, const char *objectName, const QString &icon,
        const QString &toolTip, std::function<void()> action, std::function<bool()> enabled,
        std::function<bool()> active = {});
    SidebarTile *_addTile(QLayout *list, const QString &icon, const QString &label,
        std::function<void()> action, std::function<bool()> enabled,
        std::function<bool()> active = {}, const QString &disabledHint = {});
    void _refreshToolbar();
    void _refreshSidebar();
    void _refreshDocumentArea();
    void _onViewerLoaded(int pageCount);
    void _onViewerPageChanged(int page);
    void _onViewerZoomChanged(double zoom);
    void _setHoverPosition(std::optional<QPointF> position);
    void _setWindowTitle();

    FileDialogs _fileDialogs;
    std::chrono::milliseconds _pageRestoreDelay {3000};
    std::unique_ptr<MethodChannel> _channel;
    // Grows when a document is opened or closed; an edit that started on another document is
    // not committed to this one.
    quint64 _documentSession = 0;
    bool _started = false;
    bool _disposed = false;
    // The screen's parts, built once by build().
    QWidget *_toolbar = nullptr;
    ElidingLabel *_documentTitle = nullptr;
    QWidget *_documentTitleGap = nullptr;
    QList<ButtonRule> _buttons;
    ToolbarButton *_sidebarToggle = nullptr;
    QWidget *_sidebar = nullptr;
    QList<TileRule> _tiles;
    DocumentArea *_documentArea = nullptr;
    QWidget *_welcomeView = nullptr;
    PdfViewerView *_viewer = nullptr; // shows the controller's revision _viewerRevision
    qint64 _viewerRevision = -1;
    DropOverlay *_dropOverlay = nullptr;
    BusyOverlay *_busyOverlay = nullptr;
    QShortcut *_escapeShortcut = nullptr;
};

} // namespace papyrion
