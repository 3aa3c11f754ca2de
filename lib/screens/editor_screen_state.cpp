// The editor's state, its life from creation to disposal, and the operation runner.

#include "screens/editor_screen.h"

#include "app.h"
#include "platform/method_channel.h"
#include "platform/window_service.h"
#include "services/document_controller.h"
#include "services/file_writer.h"
#include "services/pdf_worker.h"
#include "user_error.h"
#include "widgets/app_toast.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_view.h"
#include "widgets/version_history_sheet.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <ios>

namespace papyrion {

// The screen owns the document controller outright, while the viewer controller is a child object
// of the screen and is shared by every viewer it creates.
EditorScreen::EditorScreen(QWidget *parent)
    : QWidget(parent)
    , _controller(std::make_unique<DocumentController>())
    , _viewerController(new PdfViewerController(this))
    , _fileDialogs(FileDialogs::platform())
{
    setObjectName(QStringLiteral("editorScreen"));
    setAcceptDrops(true);
    // The controller's changed signal drives _onDocumentChanged, which redraws the screen and sets
    // the window title.
    connect(
        _controller.get(), &DocumentController::changed, this, &EditorScreen::_onDocumentChanged);
    // build creates every widget once; the following _rebuild brings them all to the initial
    // state, with no document open.
    build();
    _rebuild();
}

EditorScreen::~EditorScreen()
{
    // dispose sets a flag first, so a second call, e.g. one made before destruction, does nothing.
    dispose();
}

void EditorScreen::initState()
{
    // Runs once; showEvent calls it on every show, and a disposed screen never starts.
    if (_started || _disposed)
        return;
    _started = true;
    _window([this](WindowService &window) {
        connect(&window, &WindowService::closeRequested, this,
            [this] { _startDetached(onWindowClose()); });
        // While the close is prevented, a window close goes through onWindowClose instead of
        // closing at once.
        window.setPreventClose(true);
    });
    _listenForOpenRequests();
}

void EditorScreen::dispose()
{
    if (_disposed)
        return;
    // The flag is set first, so any slot that still runs during teardown returns early.
    _disposed = true;
    if (_started) {
        _window([this](WindowService &window) {
            disconnect(&window, nullptr, this, nullptr);
            // Nobody answers the close event any more.
            window.setPreventClose(false);
        });
    }
    _channel.reset();
    if (_viewer)
        disconnect(_viewer, nullptr, this, nullptr);
    disconnect(_controller.get(), nullptr, this, nullptr);
    // The controller is released here; the handlers shown check _disposed before they touch it.
    _controller.reset();
}

void EditorScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The shortcuts work without a click first.
    if (!focusWidget())
        setFocus(Qt::OtherFocusReason);
    // The window hooks and open requests are set up on the first show, not in the constructor.
    initState();
}

// ---- Drops ----

void EditorScreen::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags without URLs are not accepted and show no drop overlay.
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    _dragHovering = true;
    _rebuild();
}

void EditorScreen::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    _dragHovering = false;
    _rebuild();
}

void EditorScreen::dropEvent(QDropEvent *event)
{
    _dragHovering = false;
    _rebuild();
    QStringList paths;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl &url : urls) {
        // Only local files are kept; a drop of other URLs passes an empty list on.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    event->acceptProposedAction();
    _startDetached(_onFilesDropped(paths));
}

// ---- Drawing ----

void EditorScreen::_rebuild()
{
    if (_disposed)
        return;
    // The toolbar, the sidebar and the document area are refreshed in that order, and rebuilt is
    // emitted after all three.
    _refreshToolbar();
    _refreshSidebar();
    _refreshDocumentArea();
    Q_EMIT rebuilt();
}

// ---- The operation runner ----

QCoro::Task<bool> EditorScreen::_apply(Operation operation, QString label, ApplyOptions options)
{
    // Only one operation runs at a time: a second call while _busy is set returns false at once,
    // as it does with no document or after dispose.
    if (_disposed || !_controller->hasDocument() || _busy)
        co_return false;
    // The QPointer tells whether the screen was destroyed while the operation was awaited.
    const QPointer<EditorScreen> self(this);
    _busy = true;
    // Without a busy message, the label is used; e.g. "Compress" shows "Compress...".
    _busyMessage = options.busyMessage.value_or(label + QStringLiteral("..."));
    _progress.reset();
    _rebuild();

    // The session is remembered, so a result can be matched against the document that was open
    // when the operation began.
    const quint64 session = _documentSession;
    bool committed = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<QByteArray> running = operation();
        const QByteArray result = co_await running;
        if (!_alive(self))
            co_return false;
        // An edit of a document that has since been replaced or closed belongs to no document.
        if (_documentSession == session && _controller->hasDocument()) {
            if (options.restorePage)
                _controller->setRestorePage(*options.restorePage);
            // The page to return to is the option's page when given, e.g. 4, and otherwise the
            // page already stored.
            _armPageRestore(options.restorePage.value_or(_controller->storedRestorePage()));
            _controller->commit(result, label, options.newFileName);
            _startDetached(_refreshInfo(result));
            // The default success text is the label followed by " — done", and the toast's Undo
            // action runs _undo if the screen still exists.
            AppToast::success(
                this, options.successMessage.value_or(label + QStringLiteral(" — done")),
                [self] {
                    if (_alive(self))
                        self->_undo();
                },
                QStringLiteral("Undo"));
            committed = true;
        }
    } catch (...) {
        // The failure is kept, so it can be reported after the busy state has been cleared below.
        failure = std::current_exception();
    }
    if (!_alive(self))
        co_return false;
    if (failure)
        AppToast::error(this, _describe(failure));
    // _busy is cleared whether the operation succeeded, failed or was dropped for a changed
    // session.
    _busy = false;
    _rebuild();
    // True only when the result was committed to the same document it was made from.
    co_return committed;
}

QCoro::Task<> EditorScreen::_refreshInfo(QByteArray bytes)
{
    const QPointer<EditorScreen> self(this);
    try {
        // On success the info and the page count are updated; a failed inspection keeps the
        // earlier values.
        QCoro::Task<DocumentInfo> inspecting = PdfWorker::inspect(bytes);
        const DocumentInfo info = co_await inspecting;
        if (_alive(self)) {
            _info = info;
            _rebuild();
            _controller->setPageCount(info.pageCount);
        }
    } catch (...) {
        // The page information stays as it was.
    }
    if (!_alive(self))
        co_return;
    // Thumbnails are rendered whether or not the inspection succeeded.
    QCoro::Task<> rendering = _renderThumbnails(bytes);
    co_await rendering;
}

void EditorScreen::_armPageRestore(int page)
{
    _pendingRestorePage = page;
    // After _pageRestoreDelay the wait ends only if this same page is still pending, so an older
    // timer leaves a newer page alone.
    QTimer::singleShot(_pageRestoreDelay, this, [this, page] {
        if (!_disposed && _pendingRestorePage == page)
            _pendingRestorePage.reset();
    });
}

void EditorScreen::_undo()
{
    if (_disposed || !_controller->canUndo())
        return;
    // The label is read before undoing, since it names the version being left, the one current
    // until undo moves the index.
    const QString label = _controller->versions().at(_controller->currentIndex()).label;
    if (!_controller->undo())
        return;
    AppToast::info(this, QStringLiteral("Undone: ") + label);
    _startDetached(_refreshInfo(_controller->bytes()));
}

void EditorScreen::_redo()
{
    if (_disposed || !_controller->redo())
        return;
    // The label is read after redoing, so it names the version that is now current.
    const QString label = _controller->versions().at(_controller->currentIndex()).label;
    AppToast::info(this, QStringLiteral("Redone: ") + label);
    _startDetached(_refreshInfo(_controller->bytes()));
}

QCoro::Task<> EditorScreen::_renderThumbnails(QByteArray /*bytes*/)
{
    co_return;
}

void EditorScreen::_showVersionHistory()
{
    if (_disposed)
        return;
    auto *sheet = new VersionHistorySheet(_controller.get(), this);
    // The sheet deletes itself when closed, so each opening makes a fresh one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &VersionHistorySheet::versionRestored, this, [this](const QString &label) {
        if (_disposed)
            return;
        AppToast::info(this, VersionHistorySheet::restoredMessage(label));
        _startDetached(_refreshInfo(_controller->bytes()));
    });
    sheet->open();
}

// ---- Reactions and helpers ----

void EditorScreen::_onDocumentChanged()
{
    if (_disposed)
        return;
    // _passwordVersion is the index where protection began; e.g. protected at 3, then undone to 2,
    // the stored password is dropped.
    if (_passwordVersion && _controller->currentIndex() < *_passwordVersion) {
        // The user went back to a version from before the protection.
        _viewerPassword.reset();
        _passwordVersion.reset();
    }
    _rebuild();
    _setWindowTitle();
}

void EditorScreen::_setWindowTitle()
{
    // With a document open, the title is the document's title, a dash and the application title;
    // without one, just the application title.
    const QString title = _controller->hasDocument()
        ? _controller->title() + QStringLiteral(" — ") + PapyrionApp::title()
        : PapyrionApp::title();
    _window([&title](WindowService &window) { window.setTitle(title); });
}

void EditorScreen::_resetPlacement()
{
    _placementMode = PlacementMode::none;
    _signatureRequest.reset();
    _stampPreset.reset();
    _hoverPosition.reset();
    _rebuild();
}

void EditorScreen::_window(const std::function<void(WindowService &)> &action)
{
    // Without a window service every action is skipped, and exceptions from one are swallowed
    // below.
    WindowService *service = WindowService::of(this);
    if (!service)
        return;
    try {
        action(*service);
    } catch (...) {
        // A window that cannot do what is asked changes nothing for the editor.
    }
}

QString EditorScreen::_describe(const std::exception &error)
{
    // A UserError carries its own message; file system and stream errors get FileWriter's message;
    // any other error shows its what() text.
    if (const auto *userError = dynamic_cast<const UserError *>(&error))
        return userError->message();
    if (dynamic_cast<const std::filesystem::filesystem_error *>(&error)
        || dynamic_cast<const std::ios_base::failure *>(&error))
        return FileWriter::errorMessage();
    return QString::fromUtf8(error.what());
}

QString EditorScreen::_describe(std::exception_ptr error)
{
    try {
        // Rethrowing recovers the type of the error; an exception not derived from std::exception
        // gets a fixed message.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return _describe(e);
    } catch (...) {
        return QStringLiteral("The operation failed for an unknown reason.");
    }
}

} // namespace papyrion
