// How documents come into the editor and leave it: the file chooser, open requests, drops and
// merges; saving, closing and the unsaved-changes question.

#include "screens/editor_screen.h"

#include "platform/app_view.h"
#include "platform/method_channel.h"
#include "platform/open_file_channel.h"
#include "platform/window_service.h"
#include "services/document_controller.h"
#include "services/file_writer.h"
#include "services/native_pdf_service.h"
#include "services/pdf_worker.h"
#include "user_error.h"
#include "widgets/app_toast.h"
#include "widgets/dialog_result.h"

#include <QFile>
#include <QFileInfo>

namespace papyrion {

namespace {

QString couldNotOpen(const QString &reason)
{
    return QStringLiteral("Could not open the file. ") + reason;
}

// Keeps only the part after the last '/', so "/home/a/report.pdf" gives "report.pdf" and a path
// with no '/' comes back whole; backslashes are not treated as separators.
QString fileNameOf(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

// A task that is already finished, handed back by the save-failure handler in _save where a task
// is expected but nothing further is to be done.
QCoro::Task<> nothingToUndo()
{
    co_return;
}

} // namespace

// Reads the whole file on the PdfWorker, off the interface thread; the path is captured by copy.
// Each failure throws a UserError carrying FileWriter's message, and callers catch it and turn it
// into a toast.
QCoro::Task<QByteArray> EditorScreen::_readFile(QString path)
{
    QCoro::Task<QByteArray> reading = PdfWorker::_run<QByteArray>([path] {
        QFile file(path);
        // A directory is refused before any open is tried, so it fails the same way as an
        // unreadable file.
        if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
            throw UserError(FileWriter::errorMessage());
        QByteArray bytes = file.readAll();
        // readAll can hand back partial data when reading fails, so the device error is checked
        // before the bytes are trusted.
        if (file.error() != QFileDevice::NoError)
            throw UserError(FileWriter::errorMessage());
        return bytes;
    });
    co_return co_await reading;
}

// ---- Open requests, drops, the file chooser ----

void EditorScreen::_listenForOpenRequests()
{
    // Without an app view or its messenger no channel is made, and open requests from the host are
    // never heard.
    AppView *view = AppView::of(this);
    if (!view || !view->messenger())
        return;
    _channel = std::make_unique<MethodChannel>(
        view->messenger(), QLatin1String(openFileChannel::name), ChannelEnd::library);
    // The handlers below can run after the screen is gone; the guarded pointer lets each of them
    // check that first.
    const QPointer<EditorScreen> self(this);
    _channel->setHandler(
        [self](const QString &method, const QVariant &argument, const MethodChannel::Reply &reply) {
            // Only the open method is served; any other method is answered as not implemented.
            if (method != QLatin1String(openFileChannel::openMethod)) {
                reply(MethodReply::notImplemented());
                return;
            }
            // The host gets its answer at once; the opening itself runs detached and may still
            // stop at the unsaved-changes question.
            reply(MethodReply::ofValue());
            if (_alive(self))
                _startDetached(self->_openPaths(argument.toStringList()));
        });
    // Files asked for before the handler existed. No answer (no host) leaves nothing to open.
    _channel->invoke(
        QLatin1String(openFileChannel::readyMethod), {}, [self](const MethodReply &reply) {
            if (!_alive(self) || !reply.isSuccess())
                return;
            const QStringList paths = reply.value.toStringList();
            if (!paths.isEmpty())
                _startDetached(self->_openPaths(paths));
        });
}

// Two or more paths while a document is open are merged into it. Otherwise only the first path is
// opened and the rest are ignored: three files dropped on the welcome view open just the first
// one.
QCoro::Task<> EditorScreen::_openPaths(QStringList paths)
{
    if (paths.isEmpty() || _disposed)
        co_return;
    const QPointer<EditorScreen> self(this);
    if (paths.size() >= 2 && _controller->hasDocument()) {
        QCoro::Task<> merging = _mergeWithPaths(paths);
        co_await merging;
        co_return;
    }

    // Replacing a document with unsaved edits needs the user's word, whichever road the new one
    // took.
    QCoro::Task<bool> confirming = _confirmDiscard();
    // The user is asked before anything is read, so cancelling leaves the current document
    // untouched.
    const bool mayReplace = co_await confirming;
    if (!mayReplace || !_alive(self))
        co_return;

    const QString path = paths.first();
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> reading = _readFile(path);
        bytes = co_await reading;
    } catch (...) {
        // A screen destroyed during the read gets no toast; every later step is also skipped.
        if (_alive(self))
            AppToast::error(this, couldNotOpen(_describe(std::current_exception())));
        co_return;
    }
    if (!_alive(self))
        co_return;
    // The name shown in messages and the title is the last path segment, and the full path is kept
    // for saving.
    QCoro::Task<> loading = _loadBytes(bytes, fileNameOf(path), path);
    co_await loading;
}

// Filters by a case-insensitive ".pdf" suffix: "Report.PDF" is kept and "notes.txt" is dropped.
// When nothing is left, a warning is shown and nothing opens, even if a document is already shown.
QCoro::Task<> EditorScreen::_onFilesDropped(QStringList paths)
{
    QStringList pdfs;
    for (const QString &path : paths) {
        if (path.toLower().endsWith(QLatin1String(".pdf")))
            pdfs.append(path);
    }
    if (pdfs.isEmpty()) {
        AppToast::warning(this, QStringLiteral("Only PDF files can be opened here."));
        co_return;
    }
    QCoro::Task<> opening = _openPaths(pdfs);
    co_await opening;
}

// Asks about unsaved changes before the chooser opens, so a cancel at either step changes nothing.
QCoro::Task<> EditorScreen::_openFile()
{
    if (_disposed)
        co_return;
    const QPointer<EditorScreen> self(this);
    QCoro::Task<bool> confirming = _confirmDiscard();
    const bool mayReplace = co_await confirming;
    if (!mayReplace || !_alive(self))
        co_return;
    QCoro::Task<std::optional<QString>> picking = _pickPdf();
    const std::optional<QString> path = co_await picking;
    if (!path || !_alive(self))
        co_return;
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> reading = _readFile(*path);
        bytes = co_await reading;
    } catch (...) {
        if (_alive(self))
            AppToast::error(this, couldNotOpen(_describe(std::current_exception())));
        co_return;
    }
    if (!_alive(self))
        co_return;
    QCoro::Task<> loading = _loadBytes(bytes, QFileInfo(*path).fileName(), *path);
    co_await loading;
}

// Yields no path when the user cancels, when the screen is destroyed meanwhile, or on any failure.
// A missing chooser counts as a failure and ends in the "unavailable" toast.
QCoro::Task<std::optional<QString>> EditorScreen::_pickPdf()
{
    const QPointer<EditorScreen> self(this);
    std::exception_ptr failure;
    try {
        if (!_fileDialogs.pickPdf)
            throw UserError(QStringLiteral("No file chooser is installed."));
        QCoro::Task<std::optional<QString>> picking = _fileDialogs.pickPdf(this);
        std::optional<QString> path = co_await picking;
        co_return _alive(self) ? path : std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    if (_alive(self))
        AppToast::error(
            this, QStringLiteral("The file chooser is unavailable. ") + _describe(failure));
    co_return std::nullopt;
}

// Shows the busy overlay, then checks for a password and inspects the bytes on the worker. Only
// after both succeed is the per-document state reset and the controller opened. The overlay is
// cleared on success and on failure alike, but not if the screen is gone.
QCoro::Task<> EditorScreen::_loadBytes(QByteArray bytes, QString name, std::optional<QString> path)
{
    if (_disposed)
        co_return;
    const QPointer<EditorScreen> self(this);
    _busy = true;
    _busyMessage = QStringLiteral("Opening %1...").arg(name);
    _progress.reset();
    _rebuild();

    std::exception_ptr failure;
    try {
        QCoro::Task<bool> checking = PdfWorker::isPasswordProtected(bytes);
        const bool protectedByPassword = co_await checking;
        if (!_alive(self))
            co_return;
        // A protected document still opens; the warning only says it cannot be edited yet.
        if (protectedByPassword)
            AppToast::warning(this,
                QStringLiteral("\"%1\" is password protected. Papyrion can display it but cannot "
                               "edit it until the protection is removed.")
                    .arg(name));

        QCoro::Task<DocumentInfo> inspecting = PdfWorker::inspect(bytes);
        const DocumentInfo info = co_await inspecting;
        if (!_alive(self))
            co_return;
        _info = info;
        _viewerPassword.reset();
        _passwordVersion.reset();
        _pendingRestorePage.reset();
        // Marks this opening as a new session; _closeDocument bumps the same counter.
        ++_documentSession;
        // The controller is opened before the page count is set, so the count belongs to the new
        // document.
        _controller->open(bytes, name, path);
        _controller->setPageCount(info.pageCount);
        _selectedPages.clear();
        _thumbnails.clear();
        _resetPlacement();
        // Thumbnails are rendered detached and are not awaited, so the success toast and the end
        // of the busy state come first.
        _startDetached(_renderThumbnails(bytes));
        AppToast::success(this,
            QStringLiteral("%1 opened · %2 pages").arg(name, QString::number(info.pageCount)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!_alive(self))
        co_return;
    if (failure)
        AppToast::error(
            this, QStringLiteral("Could not open \"%1\". %2").arg(name, _describe(failure)));
    _busy = false;
    _rebuild();
}

// ---- Merging on open ----

QCoro::Task<> EditorScreen::_mergeWith()
{
    // Merging needs a document to merge into; without one, nothing happens.
    if (_disposed || !_controller->hasDocument())
        co_return;
    const QPointer<EditorScreen> self(this);
    QCoro::Task<std::optional<QString>> picking = _pickPdf();
    const std::optional<QString> path = co_await picking;
    if (!path || !_alive(self))
        co_return;
    QCoro::Task<> merging = _mergeWithPaths({*path});
    co_await merging;
}

// The open document comes first, then each file in the given order: with A open and B, C dropped,
// the merge gets [A, B, C]. One failed read cancels the whole merge and leaves the document as it
// was.
QCoro::Task<> EditorScreen::_mergeWithPaths(QStringList paths)
{
    if (_disposed)
        co_return;
    const QPointer<EditorScreen> self(this);
    QList<QByteArray> documents {_controller->bytes()};
    try {
        for (const QString &path : std::as_const(paths)) {
            QCoro::Task<QByteArray> reading = _readFile(path);
            QByteArray bytes = co_await reading;
            documents.append(std::move(bytes));
        }
    } catch (...) {
        if (_alive(self))
            AppToast::error(this, couldNotOpen(_describe(std::current_exception())));
        co_return;
    }
    if (!_alive(self))
        co_return;
    QCoro::Task<> merging = _mergeBytes(documents);
    co_await merging;
}

QCoro::Task<> EditorScreen::_mergeBytes(QList<QByteArray> documents)
{
    const QPointer<EditorScreen> self(this);
    // The flag is shared so that the callback, run inside whichever copy of the operation _apply
    // executes, can still set it after the lambda was copied.
    auto lossy = std::make_shared<bool>(false);
    const Operation merge
        = [documents, lossy] { return PdfWorker::merge(documents, [lossy] { *lossy = true; }); };
    QCoro::Task<bool> applying = _apply(merge, QStringLiteral("Merge"),
        {.busyMessage = QStringLiteral("Merging %1 documents...").arg(documents.size()),
            .newFileName = QStringLiteral("merged.pdf")});
    const bool merged = co_await applying;
    // The warning appears only when the merge was applied and the worker reported a flattening
    // fallback.
    if (merged && *lossy && _alive(self))
        AppToast::warning(this,
            QStringLiteral("Merged without poppler: annotations and form fields were flattened. ")
                + NativePdfService::installHint(QStringLiteral("poppler")));
}

// ---- Saving ----

QCoro::Task<bool> EditorScreen::_save()
{
    // Returns whether the document was saved; with no file path yet, the answer comes from Save
    // As.
    if (_disposed || !_controller->hasDocument())
        co_return false;
    if (!_controller->filePath()) {
        QCoro::Task<bool> savingAs = _saveAs();
        co_return co_await savingAs;
    }
    const QPointer<EditorScreen> self(this);
    const QByteArray bytes = _controller->bytes();
    const QString path = *_controller->filePath();
    // Remembered so that a failed write only brings back the modified state when there was one.
    const bool wasModified = _controller->isModified();
    _controller->markSaved(path); // the title loses its bullet before the file is written

    const auto write = [path, bytes] { return FileWriter::writeInBackground(path, bytes); };
    const auto errorMessage = [](const std::exception &error) {
        return QStringLiteral("Could not save. ") + _describe(error);
    };
    // The edits are still not on disk: a new version makes the document modified again.
    const auto markModifiedAgain = [self, bytes, wasModified] {
        // Committing the same bytes makes a new revision, which marks the document modified again
        // without changing its content.
        if (wasModified && _alive(self))
            self->_controller->commit(bytes, QStringLiteral("Save failed"));
        return nothingToUndo();
    };
    // The success toast is shown right away; if the write throws, the error message replaces it
    // and markModifiedAgain runs.
    QCoro::Task<bool> saving = AppToast::optimistic(this,
        QStringLiteral("Saved to ") + _shortPath(path), write, errorMessage, markModifiedAgain);
    co_return co_await saving;
}

// False when nothing was written; true once the file is written, even if the screen was destroyed
// meanwhile. The revision is taken now so that edits made while the dialog was open are not marked
// as saved.
QCoro::Task<bool> EditorScreen::_saveAs()
{
    if (_disposed || !_controller->hasDocument())
        co_return false;
    const QPointer<EditorScreen> self(this);
    const QByteArray bytes = _controller->bytes();
    const qint64 revision = _controller->revision();
    QCoro::Task<std::optional<QString>> picking = _pickSaveDestination(bytes, QStringLiteral("pdf"),
        _controller->fileName().value_or(QStringLiteral("document.pdf")));
    const std::optional<QString> path = co_await picking;
    if (!path)
        co_return false;
    if (!_alive(self))
        co_return true;
    // What was written is the version shown when the user asked; only it matches the file.
    if (_controller->revision() == revision)
        _controller->markSaved(*path);
    // The toast shortens long paths to their last two segments.
    AppToast::success(this, QStringLiteral("Saved to ") + _shortPath(*path));
    co_return true;
}

// Writes the bytes itself and returns the path only once the write has finished. A failed write
// ends, like a missing dialog, in the same toast and with no path.
QCoro::Task<std::optional<QString>> EditorScreen::_pickSaveDestination(
    QByteArray bytes, QString extension, QString suggestedName)
{
    const QPointer<EditorScreen> self(this);
    std::exception_ptr failure;
    try {
        if (!_fileDialogs.pickSavePath)
            throw UserError(QStringLiteral("No save dialog is installed."));
        QCoro::Task<std::optional<QString>> picking
            = _fileDialogs.pickSavePath(this, suggestedName, extension);
        const std::optional<QString> path = co_await picking;
        if (!path || !_alive(self))
            co_return std::nullopt;
        QCoro::Task<> writing = FileWriter::writeInBackground(*path, bytes);
        co_await writing;
        co_return path;
    } catch (...) {
        failure = std::current_exception();
    }
    if (_alive(self))
        AppToast::error(
            this, QStringLiteral("The file chooser is unavailable. ") + _describe(failure));
    co_return std::nullopt;
}

// "/home/u/docs/a.pdf" splits into five parts and becomes ".../docs/a.pdf"; "/a/b.pdf" has three
// parts and stays as it is.
QString EditorScreen::_shortPath(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() <= 3)
        return path;
    return QStringLiteral(".../") + parts.mid(parts.size() - 2).join(QLatin1Char('/'));
}

// ---- Closing ----

QCoro::Task<bool> EditorScreen::_confirmDiscard()
{
    // True means the caller may drop the document: nothing is open, nothing changed, the user
    // chose to discard, or the save succeeded.
    if (_disposed)
        co_return false;
    if (!_controller->hasDocument() || !_controller->isModified())
        co_return true;
    const QPointer<EditorScreen> self(this);
    // The dialog can be destroyed while it is awaited; the guarded pointer then turns the answer
    // into a cancel.
    QPointer<UnsavedChangesDialog> dialog = new UnsavedChangesDialog(
        _controller->fileName().value_or(QStringLiteral("Untitled")), this);
    QCoro::Task<int> asking = awaitDialog(dialog);
    co_await asking;
    const UnsavedChoice choice = dialog ? dialog->choice() : UnsavedChoice::cancel;
    delete dialog;
    if (!_alive(self))
        co_return false;
    switch (choice) {
    // Choosing to save answers with the outcome of _save, which may itself go through Save As.
    case UnsavedChoice::save: {
        QCoro::Task<bool> saving = _save();
        co_return co_await saving;
    }
    case UnsavedChoice::discard:
        co_return true;
    case UnsavedChoice::cancel:
        break;
    }
    co_return false;
}

// After consent, the counter is bumped like an opening and every per-document state is cleared
// along with the controller.
QCoro::Task<> EditorScreen::_closeDocument()
{
    if (_disposed)
        co_return;
    const QPointer<EditorScreen> self(this);
    QCoro::Task<bool> confirming = _confirmDiscard();
    const bool mayClose = co_await confirming;
    if (!mayClose || !_alive(self))
        co_return;
    ++_documentSession;
    _controller->close();
    _info.reset();
    _viewerPassword.reset();
    _passwordVersion.reset();
    _pendingRestorePage.reset();
    _resetPlacement();
}

// The window is destroyed only when the user agrees and the screen still exists; otherwise it
// stays open.
QCoro::Task<> EditorScreen::onWindowClose()
{
    if (_disposed)
        co_return;
    const QPointer<EditorScreen> self(this);
    QCoro::Task<bool> confirming = _confirmDiscard();
    const bool mayClose = co_await confirming;
    if (mayClose && _alive(self))
        _window([](WindowService &window) { window.destroy(); });
}

} // namespace papyrion
