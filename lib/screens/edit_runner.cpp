/*
 * Runs work and edits on the open document while tracking who keeps the interface busy. Each
 * BusyClaim holds an id in the runner's claim list; the busy message and progress come from the
 * newest claim, and the document is covered while any claim asks for it. apply claims busy, asks
 * about signatures, decrypts, runs the operation in turn, re-encrypts and commits a new version.
 * It then re-inspects the bytes and arms a page restore that the viewer's load and page reports
 * settle. The session counter, bumped by startSession, makes work that outlives its document
 * commit nothing, and every failure ends as an error toast worded by describe.
 */
#include "screens/edit_runner.h"

#include "screens/editor_logging.h"

#include "pdf/user_error.h"
#include "services/document_controller.h"
#include "services/file_writer.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "widgets/app_toast.h"
#include "widgets/dialog_result.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/signed_edit_dialog.h"
#include "widgets/version_history_sheet.h"

#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <ios>

namespace papyrion {

// ---- BusyClaim ----

BusyClaim::BusyClaim(EditRunner *runner, quint64 id)
    : _runner(runner)
    , _id(id)
{ }

// The source keeps id 0 and reset skips id 0, so only the new owner releases the claim.
BusyClaim::BusyClaim(BusyClaim &&other) noexcept
    : _runner(std::move(other._runner))
    , _id(std::exchange(other._id, 0))
{ }

BusyClaim &BusyClaim::operator=(BusyClaim &&other) noexcept
{
    if (this != &other) {
        // Releases the claim this object already held before taking the other's, so it is not lost
        // in the runner's list.
        reset();
        _runner = std::move(other._runner);
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

BusyClaim::~BusyClaim()
{
    reset();
}

void BusyClaim::reset()
{
    // Zeroing the id first means a second reset, or the destructor after reset, releases nothing
    // again.
    const quint64 id = std::exchange(_id, 0);
    if (id != 0 && _runner)
        _runner->releaseClaim(id);
    _runner.clear();
}

void BusyClaim::setProgress(std::optional<double> progress)
{
    if (!_runner)
        return;
    // findClaim returns null for a claim already released, so late progress or message updates are
    // dropped without a signal.
    if (EditRunner::Claim *claim = _runner->findClaim(_id)) {
        claim->progress = progress;
        Q_EMIT _runner->busyChanged();
    }
}

void BusyClaim::setMessage(const QString &message)
{
    if (!_runner)
        return;
    if (EditRunner::Claim *claim = _runner->findClaim(_id)) {
        claim->message = message;
        Q_EMIT _runner->busyChanged();
    }
}

// ---- WorkStatus ----

void WorkStatus::setProgress(int step, int steps, const QString &message)
{
    // Zero steps gives 0.0 rather than a division by zero; step 3 of 4 gives 0.75.
    _claim.setProgress(steps > 0 ? double(step) / steps : 0.0);
    _claim.setMessage(message);
}

// ---- EditRunner ----

EditRunner::EditRunner(
    DocumentController *document, PdfViewerController *viewer, QWidget *host, QObject *parent)
    : QObject(parent)
    , _document(document)
    , _viewer(viewer)
    , _host(host)
{ }

EditRunner::~EditRunner() = default;

QString EditRunner::busyMessage() const
{
    // The last claim is the newest still held, so nested work shows its own message; with no claim
    // the text is "Working..." and progress is none.
    return _claims.empty() ? QStringLiteral("Working...") : _claims.back().message;
}

std::optional<double> EditRunner::progress() const
{
    return _claims.empty() ? std::nullopt : _claims.back().progress;
}

bool EditRunner::coversDocument() const
{
    return std::any_of(
        _claims.cbegin(), _claims.cend(), [](const Claim &claim) { return claim.coverDocument; });
}

BusyClaim EditRunner::claimBusy(const QString &message, bool coverDocument)
{
    // Only the first claim after idle replaces a cancelled token; claims joining running work
    // share its token.
    if (_claims.empty() && _cancelToken.isCancelled())
        _cancelToken = CancelToken(); // a Cancel of earlier work does not stop this
    const quint64 id = _nextClaim++;
    _claims.push_back({id, message, std::nullopt, coverDocument});
    Q_EMIT busyChanged();
    return BusyClaim(this, id);
}

EditRunner::Claim *EditRunner::findClaim(quint64 id)
{
    const auto found
        = std::find_if(_claims.begin(), _claims.end(), [id](const Claim &c) { return c.id == id; });
    return found == _claims.end() ? nullptr : &*found;
}

// Unknown ids are ignored, so a release of a claim already removed does nothing.
void EditRunner::releaseClaim(quint64 id)
{
    const auto found
        = std::find_if(_claims.begin(), _claims.end(), [id](const Claim &c) { return c.id == id; });
    if (found == _claims.end())
        return;
    _claims.erase(found);
    Q_EMIT busyChanged();
}

void EditRunner::requestCancel()
{
    _cancelRequested = true;
    // Work started by _startWork carries _cancelToken, so this is what it sees as Cancel.
    _cancelToken.cancel();
    Q_EMIT busyChanged();
}

void EditRunner::clearCancel()
{
    _cancelRequested = false;
    if (_cancelToken.isCancelled())
        _cancelToken = CancelToken();
}

bool EditRunner::canStart() const
{
    return _document->hasDocument() && !isBusy();
}

// ---- Work that makes no new version ----

std::optional<WorkStatus> EditRunner::_startWork(
    const QString &busyMessage, const PerformOptions &options)
{
    // With idleWithDocument, work refuses to start while nothing is open or another claim is held.
    if (options.start == StartRule::idleWithDocument && !canStart())
        return std::nullopt;
    // A Cancel pressed before this work does not stop it.
    if (!isBusy())
        clearCancel();
    BusyClaim claim;
    // BusyDisplay::none adds no claim, so the interface does not show busy for this work.
    if (options.busy != BusyDisplay::none) {
        claim = claimBusy(busyMessage);
        if (options.busy == BusyDisplay::progress)
            claim.setProgress(0.0);
    }
    return WorkStatus(std::move(claim), _cancelToken);
}

void EditRunner::_endWork(
    WorkStatus status, std::exception_ptr failure, const PerformOptions &options, bool callerGone)
{
    // This work's own claim is released first so that isBusy reflects only others still running
    // before the cancel is cleared.
    status._claim.reset();
    if (!isBusy())
        clearCancel();
    // A caller that is gone gets no error toast for its failure.
    if (failure && !callerGone)
        reportFailure(failure, options.phraseFailure);
}

// ---- Edits ----

QString EditRunner::readOnlySentence()
{
    return QStringLiteral("This PDF is damaged in a way that prevents editing; you can read, "
                          "search and print it. Save As writes a repaired copy where possible.");
}

QCoro::Task<bool> EditRunner::apply(Operation operation, QString label, ApplyOptions options)
{
    if (!canStart())
        co_return false;
    if (isReadOnly()) {
        AppToast::warning(_host, readOnlySentence());
        co_return false;
    }
    const QPointer<EditRunner> self(this);
    BusyClaim busy = claimBusy(
        options.busyMessage.value_or(label + QStringLiteral("...")), options.coverDocument);

    // startSession increments _session, so comparing it after each wait tells whether another
    // document was opened meanwhile.
    const quint64 session = _session;
    QCoro::Task<bool> confirming = _confirmSignedEdit(options.kind);
    // The signature question comes before any bytes are read, so an answer of Cancel leaves
    // nothing started.
    if (!co_await confirming || !self || _session != session)
        co_return false;
    const QByteArray source = _document->bytes();
    const QByteArray password = _document->password();
    bool committed = false;
    std::exception_ptr failure;
    try {
        QByteArray plain = source;
        // An empty password means the document is not protected and the operation gets the stored
        // bytes as they are.
        if (!password.isEmpty()) {
            QCoro::Task<QByteArray> decrypting
                = PdfWorker::run(PdfService::decrypt, source, password);
            plain = co_await decrypting;
            if (!self)
                co_return false;
        }
        QCoro::Task<QByteArray> running = operation(plain);
        QByteArray result = co_await running;
        if (!self)
            co_return false;
        QByteArray resultPassword = options.resultPassword.value_or(password);
        // Re-encryption with the old password, shaped like the source, happens only when the
        // options give no password of their own.
        if (!options.resultPassword && !password.isEmpty()) {
            QCoro::Task<QByteArray> encrypting
                = PdfWorker::run(PdfService::encryptLike, result, source, password);
            result = co_await encrypting;
            if (!self)
                co_return false;
        }
        // An edit of a document that has since been replaced or closed belongs to no document.
        if (_session == session && _document->hasDocument()) {
            if (options.restorePage)
                _document->setRestorePage(*options.restorePage);
            // The requested page wins; otherwise the page stored before the edit is restored once
            // the viewer reloads.
            armPageRestore(options.restorePage.value_or(_document->storedRestorePage()));
            _document->commit(result, label, options.newFileName, resultPassword);
            startDetached(refreshInfo(result));
            AppToast::success(
                _host, options.successMessage.value_or(label + QStringLiteral(" — done")),
                [self] {
                    if (self)
                        self->undo();
                },
                QStringLiteral("Undo"));
            committed = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Failures are reported only while the runner exists, since the toast needs its host.
    if (!self)
        co_return false;
    if (failure)
        reportFailure(failure);
    co_return committed;
}

QString EditRunner::signedNotice()
{
    return QStringLiteral("This document is signed. Your changes will be saved after the signed "
                          "version, which stays intact; the signature panel will list them.");
}

QString EditRunner::certificationSentence(int certificationLevel)
{
    switch (certificationLevel) {
    case 2:
        return QStringLiteral("This document is certified to allow only filling in its form and "
                              "signing. This edit will break the certification.");
    case 3:
        return QStringLiteral("This document is certified to allow only filling in its form, "
                              "signing and annotations. This edit will break the certification.");
    default:
        return QStringLiteral("This document is certified with no changes allowed. Editing it "
                              "will break the certification.");
    }
}

QString EditRunner::rewriteSentence()
{
    return QStringLiteral("This document is signed. This change writes the whole file anew, so "
                          "its signatures will no longer be valid.");
}

QCoro::Task<bool> EditRunner::_confirmSignedEdit(EditKind kind)
{
    const QPointer<EditRunner> self(this);
    SignatureState state;
    // The cached inspection is used only when it belongs to the current revision; otherwise the
    // bytes are inspected again.
    if (_info && _infoRevision == _document->revision()) {
        state = _info->signatures;
    } else {
        try {
            QCoro::Task<DocumentInfo> inspecting
                = PdfWorker::run(PdfService::inspect, _document->bytes(), _document->password());
            // When inspection throws, state stays as default-constructed and the signature checks
            // below use that.
            state = (co_await inspecting).signatures;
        } catch (...) {
            // The edit itself says what is wrong with the document.
        }
        if (!self)
            co_return false;
    }
    if (!state.hasSignatures)
        co_return true;
    // A protected version is encrypted again as a whole after each edit, which no signature
    // survives.
    if (!_document->password().isEmpty())
        kind = EditKind::rewrite;

    const int level = state.certificationLevel;
    // Content and rewrite edits always count as forbidden; level 1 forbids every edit, level 2
    // also annotations. A level 3 document with an annotation edit is not forbidden, so only the
    // one-time notice is shown.
    const bool forbidden = kind == EditKind::content || kind == EditKind::rewrite || (level == 1)
        || (level == 2 && kind == EditKind::annotations);
    QString sentence;
    // The rewrite warning comes on every such edit; the certification warning until the user
    // accepts breaking it once; the plain notice once per session.
    if (kind == EditKind::rewrite)
        sentence = rewriteSentence();
    else if (level > 0 && forbidden && !_certificationBroken)
        sentence = certificationSentence(level);
    else if (!_signedNoticeShown)
        sentence = signedNotice();
    if (sentence.isEmpty())
        co_return true;

    QPointer<SignedEditDialog> dialog(new SignedEditDialog(sentence, _host));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QCoro::Task<int> asking = awaitDialog(dialog);
    const int answer = co_await asking;
    if (!self || answer != QDialog::Accepted)
        co_return false;
    // Both flags are reset by startSession, so a newly opened document asks again.
    _signedNoticeShown = true;
    if (level > 0 && forbidden)
        _certificationBroken = true;
    co_return true;
}

QCoro::Task<> EditRunner::refreshInfo(QByteArray bytes)
{
    const QPointer<EditRunner> self(this);
    const qint64 revision = _document->revision();
    // The captured revision lets a late inspection of an older version be discarded.
    const auto stillShown = [&] { return self && _document->revision() == revision; };
    // The previews start on the new bytes at once; they need no inspection to be drawn.
    Q_EMIT bytesShown(bytes);
    try {
        QCoro::Task<DocumentInfo> inspecting
            = PdfWorker::run(PdfService::inspect, bytes, _document->password());
        const DocumentInfo info = co_await inspecting;
        // Only the inspection of what is shown now counts; an older one arriving late does not.
        if (stillShown()) {
            _info = info;
            _infoRevision = revision;
            Q_EMIT infoChanged();
            _document->setPageCount(info.pageCount);
        }
    } catch (...) {
        // The page information stays as it was.
        qCDebug(lcEditor) << "Inspecting the current version failed:"
                          << describe(std::current_exception());
    }
}

void EditRunner::undo()
{
    if (!_document->canUndo())
        return;
    // The label is read before undo moves the current index, so the toast names the version that
    // was undone.
    const QString label = _document->versions().at(_document->currentIndex()).label;
    if (!_document->undo())
        return;
    AppToast::info(_host, QStringLiteral("Undone: ") + label);
    startDetached(refreshInfo(_document->bytes()));
}

void EditRunner::redo()
{
    if (!_document->redo())
        return;
    // After redo the current index is the restored version, so its label is read afterwards.
    const QString label = _document->versions().at(_document->currentIndex()).label;
    AppToast::info(_host, QStringLiteral("Redone: ") + label);
    startDetached(refreshInfo(_document->bytes()));
}

void EditRunner::showVersionHistory()
{
    if (!_host)
        return;
    // The sheet deletes itself on close; restoring a version only needs a toast and a fresh
    // inspection.
    auto *sheet = new VersionHistorySheet(_document, _host);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &VersionHistorySheet::versionRestored, this, [this](const QString &label) {
        AppToast::info(_host, VersionHistorySheet::restoredMessage(label));
        startDetached(refreshInfo(_document->bytes()));
    });
    sheet->open();
}

// ---- The open document ----

void EditRunner::startSession(std::optional<DocumentInfo> info)
{
    // A new session makes pending edits of the old document commit nothing and clears its pending
    // page and signature answers.
    ++_session;
    _info = std::move(info);
    _infoRevision = _document->revision();
    _pendingRestorePage.reset();
    _signedNoticeShown = false;
    _certificationBroken = false;
    Q_EMIT infoChanged();
    Q_EMIT currentPageChanged();
    if (_document->hasDocument())
        Q_EMIT bytesShown(_document->bytes());
}

QCoro::Task<int> EditRunner::currentPageCount()
{
    // Failures of the inspection propagate to the caller.
    if (_info && _infoRevision == _document->revision())
        co_return _info->pageCount;
    QCoro::Task<DocumentInfo> inspecting
        = PdfWorker::run(PdfService::inspect, _document->bytes(), _document->password());
    const DocumentInfo info = co_await inspecting;
    co_return info.pageCount;
}

// ---- The current page and the page restore ----

PageIndex EditRunner::currentPage() const
{
    // A pending page of 7 with 5 pages reads as 4; with no known pages the count is taken as 1,
    // giving page 0.
    if (_pendingRestorePage) {
        // The new viewer opens the pending page, held to the document, as soon as it loads.
        const int pageCount = std::max(1, _document->pageCount());
        return PageIndex(std::clamp(_pendingRestorePage->value, 0, pageCount - 1));
    }
    return _viewer->currentPage().value_or(PageIndex());
}

void EditRunner::armPageRestore(PageIndex page)
{
    _pendingRestorePage = page;
    // A timer from an earlier arm clears only when the pending page still equals its own, so it
    // does not cancel a later restore to another page.
    QTimer::singleShot(_pageRestoreDelay, this, [this, page] {
        if (_pendingRestorePage == page) {
            _pendingRestorePage.reset();
            Q_EMIT currentPageChanged();
        }
    });
    Q_EMIT currentPageChanged();
}

void EditRunner::viewerLoaded(int pageCount)
{
    _document->setPageCount(pageCount);
    if (!_pendingRestorePage)
        return;
    const PageIndex page = *_pendingRestorePage;
    // Page 0 needs no jump, and a page beyond the new count cannot be reached.
    if (page.value < 1 || page.value >= pageCount) {
        // The viewer opened on the first page, or on the last one left.
        _pendingRestorePage.reset();
        Q_EMIT currentPageChanged();
        return;
    }
    _viewer->jumpToPage(page);
    // The jump is recorded as the stored page now, while the pending page stays until the viewer
    // reports it.
    setCurrentPage(page);
}

void EditRunner::viewerPageChanged(PageIndex shown)
{
    // While an edit's page is pending, the new view's own reports are not the user's moves.
    if (!_pendingRestorePage) {
        setCurrentPage(shown);
    } else if (shown == *_pendingRestorePage) {
        _pendingRestorePage.reset();
        Q_EMIT currentPageChanged();
    }
}

void EditRunner::setCurrentPage(PageIndex page)
{
    // An unchanged page emits nothing.
    if (page == _document->storedRestorePage())
        return;
    _document->setRestorePage(page);
    Q_EMIT currentPageChanged();
}

// ---- Failures ----

void EditRunner::reportFailure(std::exception_ptr failure, const FailurePhrase &phrase)
{
    const QString reason = describe(failure);
    // A phrase wraps the reason into the caller's sentence; without one the reason is shown alone.
    reportFailure(phrase ? phrase(reason) : reason);
}

void EditRunner::reportFailure(const QString &sentence)
{
    AppToast::error(_host, sentence);
}

QString EditRunner::describe(const std::exception &error)
{
    // UserError text is shown as is; filesystem and stream errors get FileWriter's message; any
    // other exception its what() text.
    if (const auto *userError = dynamic_cast<const UserError *>(&error))
        return userError->message();
    if (dynamic_cast<const std::filesystem::filesystem_error *>(&error)
        || dynamic_cast<const std::ios_base::failure *>(&error))
        return FileWriter::errorMessage();
    return QString::fromUtf8(error.what());
}

QString EditRunner::describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return describe(e);
    } catch (...) {
        return QStringLiteral("The operation failed for an unknown reason.");
    }
}

} // namespace papyrion
