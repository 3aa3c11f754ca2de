/*
 * Loads, merges, saves and closes documents for the editor. Platform open requests, drops and the
 * file chooser all reach openPaths or openFile. These confirm discarding unsaved edits, read the
 * file on the worker, ask for a password when one is needed and pass the bytes to _open under one
 * busy claim. Two or more paths with a document already open are merged into it instead, each
 * decrypted first. Saving first awaits the optional _before hook, then writes optimistically to
 * the known path or asks for a new one. Every coroutine keeps a QPointer to itself and stops if
 * the object went during a wait.
 */
#include "screens/document_io.h"

#include "pdf/user_error.h"
#include "platform/method_channel.h"
#include "platform/open_file_channel.h"
#include "screens/document_commands.h"
#include "screens/edit_runner.h"
#include "services/counted.h"
#include "services/document_controller.h"
#include "services/file_writer.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "widgets/app_toast.h"
#include "widgets/dialog_result.h"
#include "widgets/start_detached.h"
#include "widgets/unlock_dialog.h"
#include "widgets/unsaved_changes_dialog.h"

#include <QFile>
#include <QFileInfo>

namespace papyrion {

namespace {

QString couldNotOpen(const QString &reason)
{
    // Every open failure shares this sentence, with the reason appended.
    return QStringLiteral("Could not open the file. ") + reason;
}

QString couldNotSave(const QString &reason)
{
    return QStringLiteral("Could not save. ") + reason;
}

QString chooserUnavailable(const QString &reason)
{
    return QStringLiteral("The file chooser is unavailable. ") + reason;
}

// Returns the part after the last slash, or the whole path if there is no slash; "/docs/a.pdf"
// gives "a.pdf".
QString fileNameOf(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

// An already finished task, returned by save's failure handler, which must give back a task even
// when nothing is left to undo.
QCoro::Task<> nothingToUndo()
{
    co_return;
}

} // namespace

// Takes the platform's file dialog functions. If either is empty, pickPdf or pickSaveDestination
// reports it as an error rather than calling it.
DocumentIO::DocumentIO(const EditorContext &context)
    : _fileDialogs(FileDialogs::platform())
    , _document(&context.document)
    , _runner(&context.runner)
    , _host(context.host)
{ }

DocumentIO::~DocumentIO() = default;

QCoro::Task<QByteArray> DocumentIO::readFile(QString path)
{
    // Runs on the worker. A directory, a file that cannot be opened or a read error all become a
    // UserError carrying FileWriter's message, which _readFile words with couldNotOpen.
    QCoro::Task<QByteArray> reading = PdfWorker::run<QByteArray>([path] {
        QFile file(path);
        if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
            throw UserError(FileWriter::errorMessage());
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw UserError(FileWriter::errorMessage());
        return bytes;
    });
    co_return co_await reading;
}

// ---- Open requests, drops, the file chooser ----

void DocumentIO::listenForOpenRequests(ChannelMessenger *messenger)
{
    // Without a messenger there is no platform side, so no channel is set up.
    if (!messenger)
        return;
    _channel = std::make_unique<MethodChannel>(
        messenger, QLatin1String(openFileChannel::name), ChannelEnd::library);
    const QPointer<DocumentIO> self(this);
    // Answers an open request at once and starts the open detached, so the platform side does not
    // wait for the file to load. Any other method gets notImplemented.
    _channel->setHandler(
        [self](const QString &method, const QVariant &argument, const MethodChannel::Reply &reply) {
            if (method != QLatin1String(openFileChannel::openMethod)) {
                reply(MethodReply::notImplemented());
                return;
            }
            reply(MethodReply::ofValue());
            if (self)
                startDetached(self->openPaths(argument.toStringList()));
        });
    // Files asked for before the handler existed. No answer (no host) leaves nothing to open.
    _channel->invoke(
        QLatin1String(openFileChannel::readyMethod), {}, [self](const MethodReply &reply) {
            // A failed reply, or an object that has already gone, opens nothing.
            if (!self || !reply.isSuccess())
                return;
            const QStringList paths = reply.value.toStringList();
            if (!paths.isEmpty())
                startDetached(self->openPaths(paths));
        });
}

QCoro::Task<> DocumentIO::openPaths(QStringList paths)
{
    // An empty list does nothing.
    if (paths.isEmpty())
        co_return;
    const QPointer<DocumentIO> self(this);
    // Two or more paths with a document open are merged into it without asking about unsaved
    // edits. One path, or no open document, replaces the document with the first path, and any
    // other paths are ignored.
    if (paths.size() >= 2 && _document->hasDocument()) {
        QCoro::Task<> merging = mergeWithPaths(paths);
        co_await merging;
        co_return;
    }

    // Replacing a document with unsaved edits needs the user's word, whichever road the new one
    // took.
    QCoro::Task<bool> confirming = confirmDiscard();
    const bool mayReplace = co_await confirming;
    if (!mayReplace || !self)
        co_return;

    const QString path = paths.first();
    QCoro::Task<std::optional<QByteArray>> reading = _readFile(path);
    const std::optional<QByteArray> bytes = co_await reading;
    // _readFile has already reported the failure through perform.
    if (!bytes)
        co_return;
    QCoro::Task<> loading = loadBytes(*bytes, fileNameOf(path), path);
    co_await loading;
}

QCoro::Task<> DocumentIO::onFilesDropped(QStringList paths)
{
    QStringList pdfs;
    // Files are filtered by extension only, ignoring case: "Scan.PDF" passes and "scan.pdf.txt"
    // does not.
    for (const QString &path : paths) {
        if (path.toLower().endsWith(QLatin1String(".pdf")))
            pdfs.append(path);
    }
    if (pdfs.isEmpty()) {
        AppToast::warning(_host, QStringLiteral("Only PDF files can be opened here."));
        co_return;
    }
    QCoro::Task<> opening = openPaths(pdfs);
    co_await opening;
}

QCoro::Task<> DocumentIO::openFile()
{
    const QPointer<DocumentIO> self(this);
    // The discard question comes before the chooser, so declining it never shows the chooser.
    QCoro::Task<bool> confirming = confirmDiscard();
    const bool mayReplace = co_await confirming;
    if (!mayReplace || !self)
        co_return;
    QCoro::Task<std::optional<QString>> picking = pickPdf();
    const std::optional<QString> path = co_await picking;
    if (!path || !self)
        co_return;
    QCoro::Task<std::optional<QByteArray>> reading = _readFile(*path);
    const std::optional<QByteArray> bytes = co_await reading;
    if (!bytes)
        co_return;
    QCoro::Task<> loading = loadBytes(*bytes, QFileInfo(*path).fileName(), *path);
    co_await loading;
}

QCoro::Task<std::optional<QString>> DocumentIO::pickPdf()
{
    // The chooser runs through perform, so a missing chooser or a thrown error becomes the
    // chooserUnavailable toast. The outer optional is perform's failure and the inner one is the
    // user's cancel.
    QCoro::Task<std::optional<std::optional<QString>>> picking = _runner->perform(QString(),
        [pick = _fileDialogs.pickPdf, host = _host](WorkStatus &) {
            if (!pick)
                throw UserError(QStringLiteral("No file chooser is installed."));
            return pick(host);
        },
        {.caller = this,
            .phraseFailure = chooserUnavailable,
            .busy = BusyDisplay::none,
            .start = StartRule::always});
    const std::optional<std::optional<QString>> path = co_await picking;
    // Both a failure and a cancel become none.
    co_return path.value_or(std::nullopt);
}

QCoro::Task<std::optional<QByteArray>> DocumentIO::_readFile(QString path)
{
    // Same perform settings as pickPdf, with read failures worded by couldNotOpen.
    return _runner->perform(QString(), [path](WorkStatus &) { return readFile(path); },
        {.caller = this,
            .phraseFailure = couldNotOpen,
            .busy = BusyDisplay::none,
            .start = StartRule::always});
}

QCoro::Task<std::optional<QByteArray>> DocumentIO::askPassword(QByteArray bytes, QString name)
{
    const QPointer<DocumentIO> self(this);
    // An unprotected file yields an empty password, which mergeWithPaths takes to mean no
    // decryption is needed.
    QCoro::Task<bool> checking = PdfWorker::run(PdfService::isPasswordProtected, bytes);
    const bool needsPassword = co_await checking;
    if (!needsPassword)
        co_return QByteArray();
    // This is checked only once a password is needed, so an unprotected file still yields its
    // empty password even if this object went during the check.
    if (!self)
        co_return std::nullopt;
    // Each try inspects the bytes with the candidate password. Only PasswordFailure counts as a
    // wrong password; other exceptions are not caught here.
    const UnlockDialog::Check opens = [bytes](QByteArray password) -> QCoro::Task<bool> {
        QCoro::Task<bool> trying = PdfWorker::run<bool>([bytes, password] {
            try {
                PdfService::inspect(bytes, password);
                return true;
            } catch (const PasswordFailure &) {
                return false;
            }
        });
        co_return co_await trying;
    };
    QPointer<UnlockDialog> dialog
        = new UnlockDialog(UnlockDialog::openMessage(name), QStringLiteral("Open"), opens, _host);
    QCoro::Task<int> asking = awaitDialog(dialog);
    const int code = co_await asking;
    std::optional<QByteArray> password;
    if (dialog && code == QDialog::Accepted)
        password = dialog->result();
    delete dialog;
    // A password from a dialog that outlived this object is dropped.
    co_return self ? password : std::nullopt;
}

QCoro::Task<> DocumentIO::loadBytes(QByteArray bytes, QString name, std::optional<QString> path)
{
    const QPointer<DocumentIO> self(this);
    // Runs beside an edit: that keeps its own busy state, so the editor stays busy, and refuses
    // new edits, until both are over. The question for a password is part of the open.
    const BusyClaim busy = _runner->claimBusy(QStringLiteral("Opening %1...").arg(name));
    QCoro::Task<std::optional<QByteArray>> unlocking = askPassword(bytes, name);
    const std::optional<QByteArray> password = co_await unlocking;
    if (!password || !self)
        co_return;
    QCoro::Task<bool> opening = _runner->perform(QStringLiteral("Opening %1...").arg(name),
        [self, bytes, name, path, password = *password](WorkStatus &) -> QCoro::Task<> {
            QCoro::Task<DocumentInfo> inspecting
                = PdfWorker::run(PdfService::inspect, bytes, password);
            const DocumentInfo info = co_await inspecting;
            // A document only the renderer reads has no permissions the engine could read.
            DocumentProtection protection;
            // Permissions are read only for documents the engine can edit; otherwise the default
            // DocumentProtection stays.
            if (!info.readOnly()) {
                QCoro::Task<DocumentProtection> reading
                    = PdfWorker::run(PdfService::readProtection, bytes, password);
                protection = co_await reading;
            }
            // Check marks some producers leave without their font are shown, and saved, drawn.
            QByteArray shown = bytes;
            // The repair runs only on editable, unencrypted bytes, and an empty result keeps the
            // original bytes.
            if (!info.readOnly() && !info.encrypted) {
                QCoro::Task<std::optional<QByteArray>> repairing
                    = PdfWorker::run(PdfService::repairButtonMarks, bytes);
                shown = (co_await repairing).value_or(bytes);
            }
            if (!self)
                co_return;
            // _open replaces the document first, so the warnings below follow its success toast.
            self->_open(shown, name, path, password, info);
            if (info.readOnly())
                AppToast::warning(self->_host, EditRunner::readOnlySentence());
            // Only the owner may do what the permissions forbid; a reader is told once.
            if (!protection.ownerPasswordMatched && !protection.restrictions().isEmpty())
                AppToast::info(self->_host, protection.restrictions());
            // A form drawn by its XFA description cannot be filled here: said at once.
            if (info.formScripts.xfaOnly)
                AppToast::info(self->_host, DocumentCommands::xfaSentence());
        },
        {.caller = this,
            .phraseFailure =
                [name](const QString &reason) {
                    return QStringLiteral("Could not open \"%1\". %2").arg(name, reason);
                },
            .start = StartRule::always});
    co_await opening;
}

void DocumentIO::_open(const QByteArray &bytes, const QString &name,
    const std::optional<QString> &path, const QByteArray &password, const DocumentInfo &info)
{
    // The page count comes from the inspection already done, so the bytes are not parsed again.
    _document->open(bytes, name, path, password);
    _document->setPageCount(info.pageCount);
    _runner->startSession(info);
    // documentReplaced is emitted only after the controller and the runner's session both hold the
    // new document.
    Q_EMIT documentReplaced();
    AppToast::success(_host,
        QStringLiteral("%1 opened · %2")
            .arg(name, counted(info.pageCount, QStringLiteral("page"))));
}

// ---- Merging on open ----

QCoro::Task<> DocumentIO::mergeWith()
{
    // With no current document nothing happens, and no message is shown.
    if (!_document->hasDocument())
        co_return;
    const QPointer<DocumentIO> self(this);
    QCoro::Task<std::optional<QString>> picking = pickPdf();
    const std::optional<QString> path = co_await picking;
    if (!path || !self)
        co_return;
    QCoro::Task<> merging = mergeWithPaths({*path});
    co_await merging;
}

QCoro::Task<> DocumentIO::mergeWithPaths(QStringList paths)
{
    const QPointer<DocumentIO> self(this);
    QList<QByteArray> others;
    // Each file is read, unlocked and, if protected, decrypted in turn. A failure or cancel at any
    // file abandons the whole merge, so nothing is merged from a partial list.
    for (const QString &path : std::as_const(paths)) {
        QCoro::Task<std::optional<QByteArray>> reading = _readFile(path);
        const std::optional<QByteArray> bytes = co_await reading;
        if (!bytes || !self)
            co_return;
        QCoro::Task<std::optional<QByteArray>> unlocking = askPassword(*bytes, fileNameOf(path));
        const std::optional<QByteArray> password = co_await unlocking;
        if (!password || !self)
            co_return;
        // An empty password means the file is not encrypted, so its bytes are used as read.
        if (password->isEmpty()) {
            others.append(*bytes);
            continue;
        }
        QCoro::Task<std::optional<QByteArray>> decrypting = _runner->perform(QString(),
            [bytes = *bytes, password = *password](
                WorkStatus &) { return PdfWorker::run(PdfService::decrypt, bytes, password); },
            {.caller = this,
                .phraseFailure = couldNotOpen,
                .busy = BusyDisplay::none,
                .start = StartRule::always});
        const std::optional<QByteArray> plain = co_await decrypting;
        if (!plain)
            co_return;
        others.append(*plain);
    }
    QCoro::Task<> merging = mergeIntoCurrent(others);
    co_await merging;
}

QCoro::Task<> DocumentIO::mergeIntoCurrent(QList<QByteArray> others)
{
    const QPointer<DocumentIO> self(this);
    // Kept in a shared_ptr so the operation's copy and this coroutine share the flag the worker's
    // callback sets.
    auto lossy = std::make_shared<bool>(false);
    const EditRunner::Operation merge = [others, lossy](QByteArray bytes) {
        // The current version comes first, then the other files in path order.
        return PdfWorker::merge(QList<QByteArray> {bytes} + others, [lossy] { *lossy = true; });
    };
    // The count includes the current document, so merging two files into it counts three.
    QCoro::Task<bool> applying = _runner->apply(merge, QStringLiteral("Merge"),
        {.busyMessage = QStringLiteral("Merging %1...")
                            .arg(counted(others.size() + 1, QStringLiteral("document"))),
            .newFileName = QStringLiteral("merged.pdf")});
    const bool merged = co_await applying;
    // The redraw warning follows only a committed merge.
    if (merged && *lossy && self)
        AppToast::warning(_host,
            QStringLiteral(
                "Merged by redrawing the pages: annotations and form fields were flattened."));
}

// ---- Saving ----

QCoro::Task<> DocumentIO::_prepareSaving()
{
    // Saves, save-as and the discard check all await the _before hook first, if one is set.
    if (_before) {
        QCoro::Task<> preparing = _before();
        co_await preparing;
    }
}

QCoro::Task<bool> DocumentIO::save()
{
    if (!_document->hasDocument())
        co_return false;
    {
        const QPointer<DocumentIO> self(this);
        QCoro::Task<> preparing = _prepareSaving();
        co_await preparing;
        // The hook may take time, so both this object and the document are checked again once it
        // has run.
        if (!self || !_document->hasDocument())
            co_return false;
    }
    // A document without a file path goes through saveAs, which runs the hook again.
    if (!_document->filePath()) {
        QCoro::Task<bool> savingAs = saveAs();
        co_return co_await savingAs;
    }
    const QPointer<DocumentIO> self(this);
    const QByteArray bytes = _document->bytes();
    const QString path = *_document->filePath();
    // Read before markSaved so the failure handler knows whether there were unsaved edits to
    // restore.
    const bool wasModified = _document->isModified();
    _document->markSaved(path); // the title loses its bullet before the file is written

    const auto write = [path, bytes] { return FileWriter::writeInBackground(path, bytes); };
    const auto errorMessage
        = [](const std::exception &error) { return couldNotSave(EditRunner::describe(error)); };
    // The edits are still not on disk: a new version makes the document modified again.
    const auto markModifiedAgain = [self, bytes, wasModified] {
        // Commits the same bytes as a "Save failed" version only when there were unsaved edits, so
        // a clean document stays clean.
        if (wasModified && self)
            self->_document->commit(bytes, QStringLiteral("Save failed"));
        return nothingToUndo();
    };
    // The write, its failure message and the undo step go to AppToast::optimistic, and whatever it
    // yields is save's result.
    QCoro::Task<bool> saving = AppToast::optimistic(_host,
        QStringLiteral("Saved to ") + shortPath(path), write, errorMessage, markModifiedAgain);
    co_return co_await saving;
}

QCoro::Task<bool> DocumentIO::saveAs()
{
    if (!_document->hasDocument())
        co_return false;
    const QPointer<DocumentIO> self(this);
    QCoro::Task<> preparing = _prepareSaving();
    co_await preparing;
    if (!self || !_document->hasDocument())
        co_return false;
    const QByteArray bytes = _document->bytes();
    // The revision is taken with the bytes, so markSaved below applies only if the written bytes
    // are still the version shown.
    const qint64 revision = _document->revision();
    QCoro::Task<std::optional<QString>> picking = pickSaveDestination(bytes, QStringLiteral("pdf"),
        _document->fileName().value_or(QStringLiteral("document.pdf")));
    const std::optional<QString> path = co_await picking;
    // A cancel, or a chooser or write failure, returns false.
    if (!path)
        co_return false;
    // The file was written, so true is returned even though this object has gone.
    if (!self)
        co_return true;
    // What was written is the version shown when the user asked; only it matches the file.
    if (_document->revision() == revision)
        _document->markSaved(*path);
    AppToast::success(_host, QStringLiteral("Saved to ") + shortPath(*path));
    co_return true;
}

QCoro::Task<std::optional<QString>> DocumentIO::pickSaveDestination(
    QByteArray bytes, QString extension, QString suggestedName)
{
    const QPointer<DocumentIO> self(this);
    QCoro::Task<std::optional<std::optional<QString>>> picking = _runner->perform(QString(),
        [pick = _fileDialogs.pickSavePath, host = _host, suggestedName, extension](WorkStatus &) {
            if (!pick)
                throw UserError(QStringLiteral("No save dialog is installed."));
            return pick(host, suggestedName, extension);
        },
        {.caller = this,
            .phraseFailure = chooserUnavailable,
            .busy = BusyDisplay::none,
            .start = StartRule::always});
    const std::optional<std::optional<QString>> path = co_await picking;
    // A cancel, a chooser failure or a gone object yields none, and nothing is written.
    if (!path || !*path || !self)
        co_return std::nullopt;

    // The dialog worked; the file may still not be written.
    QCoro::Task<bool> writing = _runner->perform(QString(),
        [path = **path, bytes](WorkStatus &) { return FileWriter::writeInBackground(path, bytes); },
        {.caller = this,
            .phraseFailure = couldNotSave,
            .busy = BusyDisplay::none,
            .start = StartRule::always});
    const bool written = co_await writing;
    // A failed write, reported through couldNotSave, also yields none, so saveAs does not mark the
    // document saved.
    co_return written ? *path : std::nullopt;
}

QString DocumentIO::shortPath(const QString &path)
{
    // "/home/u/docs/a.pdf" splits into five parts and becomes ".../docs/a.pdf"; "/docs/a.pdf" has
    // three parts and is returned whole.
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() <= 3)
        return path;
    return QStringLiteral(".../") + parts.mid(parts.size() - 2).join(QLatin1Char('/'));
}

// ---- Closing ----

QCoro::Task<bool> DocumentIO::confirmDiscard()
{
    const QPointer<DocumentIO> self(this);
    // The modified state is read only after the hook has run.
    if (_document->hasDocument()) {
        QCoro::Task<> preparing = _prepareSaving();
        co_await preparing;
        if (!self)
            co_return false;
    }
    // With no document, or nothing unsaved, nothing needs confirming.
    if (!_document->hasDocument() || !_document->isModified())
        co_return true;
    QPointer<UnsavedChangesDialog> dialog = new UnsavedChangesDialog(
        _document->fileName().value_or(QStringLiteral("Untitled")), _host);
    QCoro::Task<int> asking = awaitDialog(dialog);
    co_await asking;
    // A dialog destroyed during the wait counts as cancel.
    const UnsavedChoice choice = dialog ? dialog->choice() : UnsavedChoice::cancel;
    delete dialog;
    if (!self)
        co_return false;
    switch (choice) {
    // The outcome of save, which may go through saveAs, decides; a cancelled or failed save keeps
    // the document.
    case UnsavedChoice::save: {
        QCoro::Task<bool> saving = save();
        co_return co_await saving;
    }
    case UnsavedChoice::discard:
        co_return true;
    case UnsavedChoice::cancel:
        break;
    }
    co_return false;
}

QCoro::Task<> DocumentIO::closeDocument()
{
    const QPointer<DocumentIO> self(this);
    QCoro::Task<bool> confirming = confirmDiscard();
    const bool mayClose = co_await confirming;
    if (!mayClose || !self)
        co_return;
    // The controller is emptied, then the runner's session restarts with no document info, then
    // listeners learn of the change.
    _document->close();
    _runner->startSession(std::nullopt);
    Q_EMIT documentReplaced();
}

} // namespace papyrion
