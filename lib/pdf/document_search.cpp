#include "pdf/document_search.h"

#include <QThread>

#include <poppler-qt6.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace papyrion {

namespace {

// How far ahead of the page last reported the readers may go: bounds the matches held back
// while an earlier page is still being read or the caller is slow to take them.
constexpr int readAhead = 64;

std::unique_ptr<Poppler::Document> load(const QByteArray &bytes, const QByteArray &password)
{
    std::unique_ptr<Poppler::Document> document
        = Poppler::Document::loadFromData(bytes, password, password);
    if (!document || document->isLocked())
        return nullptr;
    return document;
}

PageMatches searchPage(
    const Poppler::Document &document, int index, const QString &query, Qt::CaseSensitivity cs)
{
    PageMatches found {index, false, {}};
    if (const std::unique_ptr<Poppler::Page> page = document.page(index)) {
        const QList<TextLine> lines = textLines(*page);
        found.hasText = !lines.isEmpty();
        found.matches = findText(lines, query, cs);
    }
    return found;
}

// Pages handed out to the readers in order and their results put back in order. Every member
// is guarded by mutex.
struct PageQueue
{
    std::mutex mutex;
    std::condition_variable changed;
    int nextToRead = 0;
    int nextToReport = 0;
    int last = -1;
    bool stopped = false;
    std::map<int, PageMatches> done; // read but not yet reported

    // The next page for a reader, or -1 when there is none left (or the search stopped).
    int take()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] {
            return stopped || nextToRead > last || nextToRead < nextToReport + readAhead;
        });
        return stopped || nextToRead > last ? -1 : nextToRead++;
    }

    void put(PageMatches &&page)
    {
        const std::scoped_lock lock(mutex);
        done.emplace(page.pageIndex, std::move(page));
        changed.notify_all();
    }

    // The next page in order, waiting until it has been read.
    PageMatches next()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return done.count(nextToReport) != 0; });
        PageMatches page = std::move(done.extract(nextToReport).mapped());
        ++nextToReport;
        changed.notify_all();
        return page;
    }

    void stop()
    {
        const std::scoped_lock lock(mutex);
        stopped = true;
        changed.notify_all();
    }
};

// Stops the queue when the search returns, however it returns, so no reader waits for a page.
struct StopOnExit
{
    PageQueue &queue;
    ~StopOnExit() { queue.stop(); }
};

// Joins the reader threads when the search returns, however it returns.
struct JoinAll
{
    std::vector<std::thread> &threads;
    ~JoinAll()
    {
        for (std::thread &thread : threads)
            if (thread.joinable())
                thread.join();
    }
};

} // namespace

DocumentSearchEnd searchDocument(const QByteArray &bytes, const QString &password,
    const QString &query, Qt::CaseSensitivity cs, int first, int last,
    const std::function<bool(PageMatches &&page)> &onPage, PageGate *gate)
{
    const QByteArray utf8 = password.toUtf8();
    std::unique_ptr<Poppler::Document> document = load(bytes, utf8);
    if (!document)
        return DocumentSearchEnd::unreadable;
    first = std::max(0, first);
    last = std::min(last, document->numPages() - 1);
    if (first > last)
        return DocumentSearchEnd::finished;

    // Pages are read on every core, each reader with its own copy of the document: a poppler
    // document serves one thread at a time. The first reader takes the copy loaded above.
    PageQueue queue;
    queue.nextToRead = queue.nextToReport = first;
    queue.last = last;
    const int readerCount = std::clamp(QThread::idealThreadCount(), 1, last - first + 1);
    std::vector<std::thread> readers; // joined when this function returns or throws, after
    const JoinAll joinAll {readers};
    const StopOnExit stopOnExit {queue}; // the readers are told to stop
    for (int r = 0; r < readerCount; ++r) {
        readers.emplace_back([&queue, &bytes, &utf8, &query, cs,
                                 own = r == 0 ? std::move(document) : nullptr]() mutable {
            // A copy that cannot be loaded (the bytes did load above) leaves its share of the
            // pages to the other readers.
            const std::unique_ptr<Poppler::Document> copy
                = own ? std::move(own) : load(bytes, utf8);
            if (!copy)
                return;
            for (int index = queue.take(); index >= 0; index = queue.take())
                queue.put(searchPage(*copy, index, query, cs));
        });
    }
    for (int index = first; index <= last; ++index) {
        if (!onPage(queue.next()))
            return DocumentSearchEnd::stopped;
        if (gate)
            gate->pass(index - first + 1);
    }
    return DocumentSearchEnd::finished;
}

QString noTextToSearchMessage()
{
    return QStringLiteral("No text to search in this document. If it is a scan, use OCR first.");
}

} // namespace papyrion
