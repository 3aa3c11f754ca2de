/*
 * Runs the page-copying operations on background workers and redraws the pages only when qpdf's
 * copy fails. copyOutcome turns a PageCopyFailure into a value, so the coroutine can pick the
 * redrawing path after the await; any other exception passes through run to the caller. merge and
 * rebuildPages first try PdfService's copy, then call onLossy and run the redrawing variant.
 * movePage only builds a page order and hands it to rebuildPages. _isUnsupported sorts a caught
 * failure for run's fallback to the calling thread.
 */
#include "services/pdf_worker.h"

#include "services/pdf_service.h"
#include "services/services_logging.h"

#include "pdf/page_copy.h"

#include <variant>

namespace papyrion {

namespace {

// The redrawing fallback of rebuildPages loads the whole source once per entry of the order.
constexpr qsizetype maxFallbackEntries = 120;

// A page copy's bytes, or the sentence of qpdf's failure to copy the pages; other failures are
// raised as they are.
using CopyOutcome = std::variant<QByteArray, QString>;

// Calls copy exactly once. Its bytes go in index 0, or a PageCopyFailure's message goes in index
// 1; any other exception leaves uncaught.
template<typename Copy> CopyOutcome copyOutcome(Copy &&copy)
{
    try {
        return CopyOutcome(std::in_place_index<0>, copy());
    } catch (const PageCopyFailure &failure) {
        qCDebug(lcWorker) << "Copying the pages failed, redrawing them:" << failure.message();
        return CopyOutcome(std::in_place_index<1>, failure.message());
    }
}

} // namespace

// Rethrowing is the only way to test the type held by an exception_ptr. The answer is true for
// UnsupportedOperation and any type derived from it.
bool PdfWorker::_isUnsupported(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const UnsupportedOperation &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Every task below is made before it is awaited: GCC 12 destroys temporaries made inside a
// co_await expression (a job's closure, an argument copy) twice.

QCoro::Task<QByteArray> PdfWorker::merge(QList<QByteArray> documents, LossyCallback onLossy)
{
    // The closure holds its own copy of documents, so the worker never reads the coroutine's
    // argument.
    QCoro::Task<CopyOutcome> copying = run<CopyOutcome>(
        [documents] { return copyOutcome([&] { return PdfService::mergeDocuments(documents); }); });
    CopyOutcome copied = co_await copying;
    if (copied.index() == 0)
        co_return std::get<0>(std::move(copied));
    // This runs on the calling thread after the await and before the redraw starts; an empty
    // callback is skipped.
    if (onLossy)
        onLossy();
    QCoro::Task<QByteArray> redrawing
        = run<QByteArray>([documents] { return PdfService::mergeBytes(documents); });
    co_return co_await redrawing;
}

QCoro::Task<QByteArray> PdfWorker::movePage(
    QByteArray bytes, PageIndex from, PageIndex to, int pageCount, LossyCallback onLossy)
{
    // Both indices must lie in 0 … pageCount−1, and the message counts from 1. Moving index 5 in a
    // 3-page document reports "Cannot move page 6 …".
    if (from.value < 0 || from.value >= pageCount || to.value < 0 || to.value >= pageCount)
        throw UserError(QStringLiteral("Cannot move page %1 to position %2.")
                            .arg(qint64(from.value) + 1)
                            .arg(qint64(to.value) + 1));
    QList<PageIndex> order;
    order.reserve(pageCount);
    for (int index = 0; index < pageCount; ++index)
        order.append(PageIndex(index));
    // With pageCount 4, from 0 and to 2, [0,1,2,3] becomes [1,2,3] and then [1,2,0,3]. The moved
    // page ends at position to of the final list.
    order.removeAt(from.value);
    order.insert(to.value, from);
    QCoro::Task<QByteArray> rebuilding
        = rebuildPages(std::move(bytes), std::move(order), std::move(onLossy));
    co_return co_await rebuilding;
}

QCoro::Task<QByteArray> PdfWorker::rebuildPages(
    QByteArray bytes, QList<PageIndex> order, LossyCallback onLossy)
{
    if (order.isEmpty())
        throw UserError(QStringLiteral("A document must keep at least one page."));
    QCoro::Task<CopyOutcome> copying = run<CopyOutcome>([bytes, order] {
        return copyOutcome([&] { return PdfService::rebuildPages(bytes, order); });
    });
    CopyOutcome copied = co_await copying;
    if (copied.index() == 0)
        co_return std::get<0>(std::move(copied));
    // Above 120 entries the qpdf failure is raised with its own message, and onLossy is not
    // called.
    if (order.size() > maxFallbackEntries)
        throw PageCopyFailure(std::get<1>(copied));
    if (onLossy)
        onLossy();
    QCoro::Task<QByteArray> redrawing = run<QByteArray>([bytes, order] {
        QList<QByteArray> pages;
        pages.reserve(order.size());
        // Each entry becomes a one-page document of its own, so a page named twice is extracted
        // twice.
        for (const PageIndex page : order)
            pages.append(PdfService::extractPages(bytes, {page}));
        return PdfService::mergeBytes(pages);
    });
    co_return co_await redrawing;
}

} // namespace papyrion
