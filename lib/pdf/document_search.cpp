#include "pdf/document_search.h"

#include "pdf/ordered_pages.h"
#include "pdf/page_bounds.h"
#include "pdf/poppler_file.h"

#include <QThread>

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace papyrion {

namespace {

// How far ahead of the page last reported the readers may go: bounds the matches held back
// while an earlier page is still being read or the caller is slow to take them.
constexpr int readAhead = 64;

PageMatches searchPage(
    const Poppler::Document &document, int index, const QString &query, Qt::CaseSensitivity cs)
{
    PageMatches found {index, false, false, {}};
    if (const std::unique_ptr<Poppler::Page> page = document.page(index)) {
        PageWatch watch;
        const std::optional<QList<TextLine>> lines = textLines(*page, watch);
        found.tooComplex = !lines;
        if (lines) {
            found.hasText = !lines->isEmpty();
            found.matches = findText(*lines, query, cs);
        }
    }
    return found;
}

} // namespace

DocumentSearchEnd searchDocument(const QByteArray &bytes, const QString &password,
    const QString &query, Qt::CaseSensitivity cs, int first, int last,
    const std::function<bool(PageMatches &&page)> &onPage, PageGate *gate)
{
    const RenderSource source {bytes, 0, password.toUtf8()};
    PopplerFile opened = openPopplerFile(source);
    if (opened.failure == PdfLoadFailure::noPages)
        return DocumentSearchEnd::finished;
    if (!opened.document)
        return DocumentSearchEnd::unreadable;
    first = std::max(0, first);
    last = std::min(last, opened.document->numPages() - 1);
    if (first > last)
        return DocumentSearchEnd::finished;

    // Pages are read on every core, each reader with its own copy of the document: a poppler
    // document serves one thread at a time. The first reader takes the copy opened above.
    OrderedPages<PageMatches> queue(first, last, readAhead);
    const int readerCount = std::clamp(QThread::idealThreadCount(), 1, last - first + 1);
    std::vector<std::thread> readers;
    const StopAndJoin<PageMatches> stopAndJoin {queue, readers};
    for (int r = 0; r < readerCount; ++r) {
        readers.emplace_back([&queue, &source, &query, cs,
                                 own = r == 0 ? std::move(opened) : PopplerFile()]() mutable {
            // A copy that cannot be loaded (the bytes did load above) leaves its share of the
            // pages to the other readers.
            const PopplerFile copy = own.document ? std::move(own) : openPopplerFile(source);
            if (!copy.document)
                return;
            for (int index = queue.take(); index >= 0; index = queue.take())
                queue.put(index, searchPage(*copy.document, index, query, cs));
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
