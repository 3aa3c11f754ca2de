#pragma once

#include "pdf/page_index.h"
#include "pdf/page_info.h"
#include "services/cancel_token.h"
#include "widgets/start_detached.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace papyrion {

class DocumentController;
class EditRunner;
class PdfViewerController;

// What an edit does to the document, as a certification signature weighs it: one that allows no
// changes forbids every kind; one that allows form filling and signing forbids content and
// annotations; one that also allows annotations forbids content. rewrite writes the file anew,
// which no signature survives.
enum class EditKind { content, annotations, formFilling, signing, rewrite };

// The optional arguments of EditRunner::apply.
struct ApplyOptions
{
    std::optional<QString> busyMessage {}; // under the progress bar; default "{label}..."
    std::optional<QString> newFileName {}; // the result is a new document with no location
    std::optional<PageIndex> restorePage {}; // the page the viewer comes back to
    std::optional<QString> successMessage {}; // default "{label} — done"
    // Set when the operation settles the result's protection itself (protecting, removing the
    // protection): the result is committed as made, opened by this password (empty: none).
    // Unset, the result of an edit of a password-protected version is encrypted again as that
    // version was, with its password and permissions.
    std::optional<QByteArray> resultPassword {};
    EditKind kind = EditKind::content;
    // False for a quick edit the user goes on working through (a field filled on the page): the
    // editor is busy as for any edit, but the document is not covered while it runs.
    bool coverDocument = true;
};

// How work that makes no new version shows while it runs: an indeterminate bar, a bar that
// starts at 0 (its work reports progress), or nothing (it waits for a dialog, or is quick).
enum class BusyDisplay { indeterminate, progress, none };
// When work may start: with a document open and nothing else running, or at any time (opening a
// document, reading a chosen file).
enum class StartRule { idleWithDocument, always };
// Puts a failure's sentence (reason) into the words of the command that failed, for example
// "Could not save. {reason}".
using FailurePhrase = std::function<QString(const QString &reason)>;

// The optional arguments of EditRunner::perform.
struct PerformOptions
{
    // Who asked: when it is gone once the work ends, nothing is shown and nothing is returned.
    QPointer<QObject> caller {};
    // The failure toast's words; by default the failure's own sentence.
    FailurePhrase phraseFailure {};
    BusyDisplay busy = BusyDisplay::indeterminate;
    StartRule start = StartRule::idleWithDocument;
};

// A hold on the editor's busy state. The editor is busy while at least one claim lives; a claim
// ends when it is destroyed (or reset), so only whoever took it can end it. Move-only.
class BusyClaim
{
public:
    BusyClaim() = default;
    BusyClaim(BusyClaim &&other) noexcept;
    BusyClaim &operator=(BusyClaim &&other) noexcept;
    BusyClaim(const BusyClaim &) = delete;
    BusyClaim &operator=(const BusyClaim &) = delete;
    ~BusyClaim();

    bool isHeld() const { return _id != 0; }
    // Shows progress, 0 … 1, under this claim's message; none = an indeterminate bar.
    void setProgress(std::optional<double> progress);
    void setMessage(const QString &message);
    void reset();

private:
    friend class EditRunner;
    BusyClaim(EditRunner *runner, quint64 id);

    QPointer<EditRunner> _runner;
    quint64 _id = 0;
};

// What work run by EditRunner::perform sees of the busy state it runs under. Move-only; the
// busy state ends with it.
class WorkStatus
{
public:
    // step of steps done: the bar at step / steps, message under it ("Reading page 2 of 5...").
    void setProgress(int step, int steps, const QString &message);
    // Cancelled when the busy overlay's Cancel is pressed: hand it to tool runs and check it
    // between steps.
    CancelToken cancelToken() const { return _cancel; }
    bool isCancelled() const { return _cancel.isCancelled(); }

private:
    friend class EditRunner;
    WorkStatus(BusyClaim claim, CancelToken cancel)
        : _claim(std::move(claim))
        , _cancel(std::move(cancel))
    { }

    BusyClaim _claim; // not held for BusyDisplay::none
    CancelToken _cancel;
};

// What perform hands back for work yielding T: for void, true when the work ended without
// failure; otherwise its result, or none.
template<typename T>
using PerformResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

// Runs the editor's edits: one at a time, each committed as a new version of the document, with
// undo and redo, the busy state (message, progress, Cancel) and the page the viewer comes back
// to after an edit. It also performs the work that makes no new version (export, OCR, reading,
// printing, opening and saving files) under the same busy state and cancel, and is the one place
// where a failure becomes an error toast.
//
// Interface thread only. Asynchronous members check after every wait that the runner still
// exists before they touch it.
class EditRunner : public QObject
{
    Q_OBJECT

public:
    // An edit of bytes, the current version's (decrypted when it is password-protected): yields
    // the document's new bytes or throws; a UserError carries the user's sentence.
    using Operation = std::function<QCoro::Task<QByteArray>(QByteArray bytes)>;

    // Toasts and dialogs are shown over host.
    EditRunner(DocumentController *document, PdfViewerController *viewer, QWidget *host,
        QObject *parent = nullptr);
    ~EditRunner() override;

    // ---- Busy state ----

    bool isBusy() const { return !_claims.empty(); }
    // Some claim asks for the document to be covered while it lasts.
    bool coversDocument() const;
    // The newest claim's message; "Working..." while nothing runs.
    QString busyMessage() const;
    // The newest claim's progress, 0 … 1; none = an indeterminate bar.
    std::optional<double> progress() const;
    // Holds the editor busy with message until the claim goes. Opening, saving and the commands
    // that only read take a claim whether or not an edit runs; an edit takes one through apply.
    // With coverDocument false the busy state leaves the document uncovered (see ApplyOptions).
    [[nodiscard]] BusyClaim claimBusy(const QString &message, bool coverDocument = true);
    // The busy overlay's Cancel was pressed; cleared by the command that honours it.
    bool cancelRequested() const { return _cancelRequested; }
    void requestCancel();
    void clearCancel();
    // Cancelled when Cancel is pressed: a command hands it to its tool runs (a tool still
    // running a few seconds after Cancel is stopped) and checks it at its own cancellation
    // points. A fresh token follows each clearCancel and each new claim while nothing ran.
    CancelToken cancelToken() const { return _cancelToken; }

    // A document is open and nothing runs: an edit or other work could start now.
    bool canStart() const;

    // ---- Work that makes no new version ----

    // Runs work (a callable taking WorkStatus & and returning a QCoro::Task) under the busy
    // state busyMessage, unless options.start refuses it now (then nothing is shown). A failure
    // it raises becomes the one error toast, phrased by options.phraseFailure. The cancel is
    // cleared before and after when nothing else runs. Nothing is shown and nothing returned
    // when the runner or options.caller is gone by the time the work ends. work lives until its
    // task ends, so a coroutine lambda may keep its captures.
    template<typename Work>
    QCoro::Task<PerformResult<typename std::invoke_result_t<Work &, WorkStatus &>::value_type>>
    perform(QString busyMessage, Work work, PerformOptions options = {});

    // ---- Edits ----

    // Runs one edit: false at once, showing nothing, while no document is open or the editor is
    // busy. On a signed document it first asks, in a SignedEditDialog, before the first edit of
    // the document (signedNotice), before an edit its certification forbids
    // (certificationSentence), and before every rewrite (rewriteSentence); Cancel ends it with
    // false. Otherwise shows the busy state, awaits operation, commits its bytes as a new version
    // labelled label, refreshes the page information without waiting and shows
    // "{label} — done" with "Undo". A failure shows one error toast (describe) and leaves the
    // document at its version. A result that arrives after another document was opened or the
    // document was closed is dropped. True when the edit was committed.
    QCoro::Task<bool> apply(Operation operation, QString label, ApplyOptions options = {});
    static QString signedNotice();
    // The question for an edit that a certification of this level (1 to 3) forbids.
    static QString certificationSentence(int certificationLevel);
    static QString rewriteSentence();
    // Toasts "Undone: {label}" / "Redone: {label}" and refreshes; nothing when there is none.
    void undo();
    void redo();
    // The modal version history; a restored version shows "Restored: {label}" and refreshes.
    void showVersionHistory();
    // Announces bytesShown, on which the thumbnails are rendered, then inspects bytes, the
    // current version's, opened with its password, into info() and the controller's page count;
    // failures are ignored.
    QCoro::Task<> refreshInfo(QByteArray bytes);

    // ---- The open document ----

    // Starts a new document session, right after the controller opened or closed a document:
    // an edit that started before is not committed after it. info is the new document's
    // inspection, or none when the document was closed. Clears the page restore and announces
    // the new bytes.
    void startSession(std::optional<DocumentInfo> info);
    // The latest inspection, of the current bytes or, for a moment after an edit, of the
    // version before.
    const std::optional<DocumentInfo> &info() const { return _info; }
    // Whether the open document can only be read (see DocumentInfo::readOnlyReason): apply()
    // then refuses every edit with readOnlySentence().
    bool isReadOnly() const { return _info && _info->readOnly(); }
    static QString readOnlySentence();
    // The page count of the current bytes, inspecting them when info() is not yet theirs.
    // Throws what the inspection throws.
    QCoro::Task<int> currentPageCount();

    // ---- The current page and the page restore ----

    // The current page. While a page restore is pending this is the page being restored
    // (limited to the page count), not the page a freshly made viewer reports before it has
    // caught up; otherwise the viewer's page; the first page while none is shown.
    PageIndex currentPage() const;
    // Holds page (1-based) as the page to come back to, for the page-restore delay.
    void armPageRestore(PageIndex page);
    std::optional<PageIndex> pendingRestorePage() const { return _pendingRestorePage; }
    void setPageRestoreDelay(std::chrono::milliseconds delay) { _pageRestoreDelay = delay; }
    // The viewer of the current revision loaded pageCount pages: sends it to the pending page.
    void viewerLoaded(int pageCount);
    // The viewer shows page: the user's page unless a restore is pending.
    void viewerPageChanged(PageIndex page);

    // ---- Failures ----

    // The one error toast: failure's sentence (describe), in the words of phrase when given.
    void reportFailure(std::exception_ptr failure, const FailurePhrase &phrase = {});
    void reportFailure(const QString &sentence);

    // The one text for every failure: a UserError's sentence; "The file could not be read or
    // written." for file-system failures; otherwise the failure's own description.
    static QString describe(std::exception_ptr error);
    static QString describe(const std::exception &error);

Q_SIGNALS:
    void busyChanged();
    void infoChanged();
    // The remembered current page or the pending restore changed.
    void currentPageChanged();
    // bytes are now the current version's (not yet inspected); renders of them may start.
    void bytesShown(const QByteArray &bytes);

private:
    friend class BusyClaim;
    struct Claim
    {
        quint64 id;
        QString message;
        std::optional<double> progress;
        bool coverDocument = true;
    };

    // The status of work about to start, or none when options refuse it now.
    std::optional<WorkStatus> _startWork(const QString &busyMessage, const PerformOptions &options);
    // Ends the busy state of status and shows failure (unless the caller is gone).
    void _endWork(WorkStatus status, std::exception_ptr failure, const PerformOptions &options,
        bool callerGone);

    // Asks what apply says before an edit of kind; true to go on (also for unsigned documents).
    QCoro::Task<bool> _confirmSignedEdit(EditKind kind);

    void releaseClaim(quint64 id);
    Claim *findClaim(quint64 id);
    void setCurrentPage(PageIndex page);
    DocumentController *_document;
    PdfViewerController *_viewer;
    QPointer<QWidget> _host;
    std::vector<Claim> _claims;
    quint64 _nextClaim = 1;
    bool _cancelRequested = false;
    CancelToken _cancelToken;
    std::optional<DocumentInfo> _info;
    qint64 _infoRevision = -1; // the document revision _info describes
    // Grows when a document is opened or closed; an edit that started on another document is
    // not committed to this one.
    quint64 _session = 0;
    std::optional<PageIndex> _pendingRestorePage;
    std::chrono::milliseconds _pageRestoreDelay {3000};
    // This session's signed document was told what its edits do, or its certification broken.
    bool _signedNoticeShown = false;
    bool _certificationBroken = false;
};

template<typename Work>
QCoro::Task<PerformResult<typename std::invoke_result_t<Work &, WorkStatus &>::value_type>>
EditRunner::perform(QString busyMessage, Work work, PerformOptions options)
{
    using Value = typename std::invoke_result_t<Work &, WorkStatus &>::value_type;
    const QPointer<EditRunner> self(this);
    const bool hasCaller = !options.caller.isNull();
    std::optional<WorkStatus> status = _startWork(busyMessage, options);
    if (!status)
        co_return PerformResult<Value> {};
    PerformResult<Value> result {};
    std::exception_ptr failure;
    try {
        auto running = work(*status);
        if constexpr (std::is_void_v<Value>) {
            co_await running;
            result = true;
        } else {
            result = co_await running;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return PerformResult<Value> {};
    const bool callerGone = hasCaller && options.caller.isNull();
    _endWork(std::move(*status), failure, options, callerGone);
    if (failure || callerGone)
        co_return PerformResult<Value> {};
    co_return result;
}

} // namespace papyrion
