/*
 * Runs a find over the whole document on a thread-pool worker and hands the matches to the
 * interface thread in batches. restart() cancels any running Search and clears the results. When
 * there is a query and a document, it then starts runSearch with copies of the bytes, password and
 * query, and runSearch adds each page's matches to the shared Search under its mutex. Every 50 ms
 * a timer calls collect(), which takes what has arrived, adds the per-page highlights and picks
 * the first current match at or after the start page. A new document revision restarts the search,
 * or stops it once the document is gone.
 */
#include "screens/find_commands.h"

#include "pdf/document_search.h"
#include "pdf/page_bounds.h"
#include "screens/edit_runner.h"
#include "services/counted.h"
#include "services/document_controller.h"

#include <QtConcurrent>

#include <atomic>
#include <limits>
#include <mutex>

namespace papyrion {

namespace {

// How often the interface thread takes what the worker found.
constexpr int collectIntervalMs = 50;

} // namespace

// What one search shares between the worker and the interface thread.
struct FindCommands::Search
{
    // Atomic because the interface thread sets it without the mutex; the worker checks it before
    // each page, and once it is set the page callback returns false and adds nothing more.
    std::atomic_bool cancelled {false};
    std::mutex mutex;
    // Guarded by mutex:
    QList<FindMatch> found; // not yet collected
    bool anyText = false;
    QList<PageIndex> skipped; // too complex to read, in page order
    bool done = false;
    bool failed = false;
};

void FindCommands::runSearch(const std::shared_ptr<Search> &search, const QByteArray &bytes,
    const QString &password, const QString &query, Qt::CaseSensitivity cs,
    const std::shared_ptr<PageGate> &gate)
{
    // The worker holds its own shared_ptr to the Search, so the state outlives a FindCommands that
    // restarts or is destroyed while the search runs.
    const DocumentSearchEnd end = searchDocument(
        bytes, password, query, cs, 0, std::numeric_limits<int>::max(),
        [&search](PageMatches &&page) {
            if (search->cancelled)
                return false;
            // Matches are converted before the lock is taken, so the mutex is held only for the
            // appends; the pieces are moved because the page is consumed.
            QList<FindMatch> found;
            for (TextMatch &match : page.matches)
                found.append(
                    FindMatch {PageIndex(page.pageIndex), match.text, std::move(match.pieces)});
            const std::scoped_lock lock(search->mutex);
            // Once any page has text, this stays true; it decides the no-text message.
            search->anyText = search->anyText || page.hasText;
            if (page.tooComplex)
                search->skipped.append(PageIndex(page.pageIndex));
            search->found += found;
            return true;
        },
        gate.get());
    // failed and done are set together under the lock, so collect() never sees done without the
    // final failure state.
    const std::scoped_lock lock(search->mutex);
    search->failed = end == DocumentSearchEnd::unreadable;
    search->done = true;
}

FindCommands::FindCommands(const EditorContext &context)
    : _document(&context.document)
    , _runner(&context.runner)
{
    _collector.setInterval(collectIntervalMs);
    connect(&_collector, &QTimer::timeout, this, &FindCommands::collect);
    connect(_document, &DocumentController::changed, this, [this] {
        // Only a new revision with an active query matters: a changed signal for the revision
        // already searched is ignored.
        if (_query.isEmpty() || _document->revision() == _revision)
            return;
        if (_document->hasDocument())
            restart();
        else
            stop();
    });
}

FindCommands::~FindCommands()
{
    // This only flags the worker. The worker keeps its own reference to the Search and never
    // touches this object.
    if (_search)
        _search->cancelled = true;
}

QString FindCommands::noTextMessage()
{
    return noTextToSearchMessage();
}

void FindCommands::search(const QString &query, Qt::CaseSensitivity cs)
{
    // A query whose folded form is empty is stored as empty, so restart() clears the results and
    // starts nothing.
    _query = foldForSearch(query, Qt::CaseSensitive).isEmpty() ? QString() : query;
    _cs = cs;
    restart();
}

void FindCommands::stop()
{
    _query.clear();
    restart();
}

void FindCommands::restart()
{
    // The flag is set before the pointer is dropped; otherwise the worker, which holds its own
    // copy, would keep filling a Search that nobody collects.
    if (_search)
        _search->cancelled = true;
    _search.reset();
    _collector.stop();
    _matches.clear();
    _highlights.clear();
    _finished = _noText = _failed = false;
    _skipped.clear();
    // Captured before the reset, so currentChanged fires only when a current match is really lost.
    const bool hadCurrent = _current >= 0;
    _current = -1;
    // Recording the revision here lets the changed handler ignore notices about the version
    // already searched.
    _revision = _document->revision();
    if (!_query.isEmpty() && _document->hasDocument()) {
        // The start page is fixed when the search starts, so moving through the pages later does
        // not change which match becomes current first.
        _startPage = _runner->currentPage();
        _search = std::make_shared<Search>();
        // The lambda takes copies of everything it needs, so the worker never reads this object's
        // members.
        QThreadPool::globalInstance()->start(
            [search = _search, bytes = _document->bytes(),
                password = QString::fromUtf8(_document->password()), query = _query, cs = _cs,
                gate = _gate] { runSearch(search, bytes, password, query, cs, gate); });
        _collector.start();
    }
    Q_EMIT resultsChanged();
    if (hadCurrent)
        Q_EMIT currentChanged();
}

void FindCommands::collect()
{
    if (!_search)
        return;
    QList<FindMatch> found;
    bool done = false;
    {
        const std::scoped_lock lock(_search->mutex);
        found.swap(_search->found);
        done = _search->done;
        // No-text applies only to a finished search in which no page had text and none was
        // skipped, since a skipped page may hold text that could not be read.
        _noText = done && !_search->anyText && _search->skipped.isEmpty();
        _skipped = _search->skipped;
        _failed = _search->failed;
    }
    // With nothing new and the search not done, no signals are sent, which avoids refreshing the
    // interface every 50 ms for nothing.
    if (found.isEmpty() && !done)
        return;
    // first marks where this batch starts, so the current-match scan looks only at new matches;
    // earlier ones already failed the page test.
    const qsizetype first = _matches.size();
    for (const FindMatch &match : std::as_const(found))
        _highlights[match.page] += match.rects();
    _matches += found;
    if (done) {
        _search.reset();
        _collector.stop();
        _finished = true;
    }
    Q_EMIT resultsChanged();
    // Example: the search starts on page index 5 and the first batch holds only pages 0 to 3, so
    // there is no current match yet; a later match on index 6 becomes current. If the search ends
    // with matches only before index 5, match 0 becomes current.
    if (_current < 0) {
        for (qsizetype i = first; i < _matches.size(); ++i) {
            if (_matches.at(i).page >= _startPage) {
                setCurrent(int(i));
                return;
            }
        }
        if (done && !_matches.isEmpty())
            setCurrent(0);
    }
}

void FindCommands::setCurrent(int index)
{
    _current = index;
    Q_EMIT resultsChanged();
    Q_EMIT currentChanged();
}

void FindCommands::next()
{
    if (!_matches.isEmpty())
        setCurrent(_current < 0 ? 0 : int((_current + 1) % _matches.size()));
}

void FindCommands::previous()
{
    if (!_matches.isEmpty())
        setCurrent(_current <= 0 ? int(_matches.size()) - 1 : _current - 1);
}

std::optional<FindMatch> FindCommands::currentMatch() const
{
    if (_current < 0 || _current >= _matches.size())
        return std::nullopt;
    return _matches.at(_current);
}

QString FindCommands::statusText() const
{
    if (_query.isEmpty())
        return {};
    // A failed read outranks the no-text message, and both outrank the match counts.
    if (_failed)
        return QStringLiteral("The document's text could not be read.");
    if (_noText)
        return noTextMessage();
    QString status;
    if (_matches.isEmpty())
        status = _finished ? QStringLiteral("No matches") : QStringLiteral("Searching...");
    else if (_current < 0)
        status = counted(_matches.size(), QStringLiteral("match"), QStringLiteral("matches"));
    else
        status = QStringLiteral("%1 of %2").arg(_current + 1).arg(_matches.size());
    // The skipped pages are named only once the search has finished, because the list can still
    // grow while it runs.
    if (_finished && !_skipped.isEmpty())
        status += QStringLiteral(". ") + skippedPagesMessage(_skipped);
    return status;
}

} // namespace papyrion
