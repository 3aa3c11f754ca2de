#include "services/pdf_worker.h"

#include "services/native_pdf_service.h"
#include "services/pdf_service.h"
#include "services/services_logging.h"

#include "pdf/pdf_document.h"
#include "pdf/trailer_size.h"

namespace papyrion {

namespace {

// The library fallback of rebuildPages loads the whole source once per entry of the order.
constexpr qsizetype maxFallbackEntries = 120;

} // namespace

QCoro::Task<QByteArray> PdfWorker::_tidy(QByteArray bytes)
{
    QCoro::Task<QByteArray> rewriting = run<QByteArray>([bytes] {
        try {
            // pdfunite states too small a /Size in its trailer. Mending that one number is enough
            // when the library then reads the cross-reference data without a warning; a full
            // rewrite of a long document costs more than the merge itself.
            const std::optional<QByteArray> mended = withTrailerSizeFixed(bytes);
            if (mended && crossReferenceReadsCleanly(*mended))
                return *mended;
            return PdfDocument::load(bytes).save();
        } catch (const UserError &error) {
            qCDebug(lcWorker) << "Tool output kept as written, it does not load:"
                              << error.message();
            return bytes;
        }
    });
    co_return co_await rewriting;
}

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

QCoro::Task<DocumentInfo> PdfWorker::inspect(QByteArray bytes)
{
    return run<DocumentInfo>([bytes] { return PdfService::inspect(bytes); });
}

QCoro::Task<bool> PdfWorker::isPasswordProtected(QByteArray bytes)
{
    return run<bool>([bytes] { return PdfService::isPasswordProtected(bytes); });
}

// Every task below is made before it is awaited: GCC 12 destroys temporaries made inside a
// co_await expression (a job's closure, an argument copy) twice.

QCoro::Task<QByteArray> PdfWorker::merge(QList<QByteArray> documents, LossyCallback onLossy)
{
    if (NativePdfService::isAvailable()) {
        try {
            QCoro::Task<QByteArray> merging = NativePdfService::mergeLossless(documents);
            QByteArray merged = co_await merging;
            QCoro::Task<QByteArray> tidying = _tidy(std::move(merged));
            co_return co_await tidying;
        } catch (const std::exception &error) {
            // Not shown: the library merge below takes over, and onLossy tells the caller.
            qCDebug(lcWorker) << "Lossless merge failed, merging with the library:" << error.what();
        } catch (...) {
            qCDebug(lcWorker) << "Lossless merge failed, merging with the library";
        }
    }
    if (onLossy)
        onLossy();
    QCoro::Task<QByteArray> fallback
        = run<QByteArray>([documents] { return PdfService::mergeBytes(documents); });
    co_return co_await fallback;
}

QCoro::Task<QByteArray> PdfWorker::movePage(
    QByteArray bytes, int from, int to, int pageCount, LossyCallback onLossy)
{
    if (from < 0 || from >= pageCount || to < 0 || to >= pageCount)
        throw UserError(QStringLiteral("Cannot move page %1 to position %2.")
                            .arg(qint64(from) + 1)
                            .arg(qint64(to) + 1));
    QList<int> order;
    order.reserve(pageCount);
    for (int index = 0; index < pageCount; ++index)
        order.append(index);
    order.removeAt(from);
    order.insert(to, from);
    QCoro::Task<QByteArray> rebuilding
        = rebuildPages(std::move(bytes), std::move(order), std::move(onLossy));
    co_return co_await rebuilding;
}

QCoro::Task<QByteArray> PdfWorker::rebuildPages(
    QByteArray bytes, QList<int> order, LossyCallback onLossy)
{
    if (order.isEmpty())
        throw UserError(QStringLiteral("A document must keep at least one page."));
    // A failed lossless reorder is shown: its message names the problem.
    if (NativePdfService::isAvailable()) {
        QCoro::Task<QByteArray> reordering = NativePdfService::reorderPages(bytes, order);
        QByteArray reordered = co_await reordering;
        QCoro::Task<QByteArray> tidying = _tidy(std::move(reordered));
        co_return co_await tidying;
    }
    if (order.size() > maxFallbackEntries)
        throw UserError(QStringLiteral("Reordering a document this long needs poppler. ")
            + NativePdfService::installHint(QStringLiteral("poppler")));
    if (onLossy)
        onLossy();
    QCoro::Task<QByteArray> fallback = run<QByteArray>([bytes, order] {
        QList<QByteArray> pages;
        pages.reserve(order.size());
        for (const int index : order)
            pages.append(PdfService::extractPages(bytes, QList<int> {index}));
        return PdfService::mergeBytes(pages);
    });
    co_return co_await fallback;
}

QCoro::Task<QByteArray> PdfWorker::insertBlankPage(QByteArray bytes, int index)
{
    return run<QByteArray>([bytes, index] { return PdfService::insertBlankPage(bytes, index); });
}

QCoro::Task<QByteArray> PdfWorker::extractPages(QByteArray bytes, QList<int> indexes)
{
    return run<QByteArray>([bytes, indexes] { return PdfService::extractPages(bytes, indexes); });
}

QCoro::Task<QByteArray> PdfWorker::deletePages(QByteArray bytes, QList<int> indexes)
{
    return run<QByteArray>([bytes, indexes] { return PdfService::deletePages(bytes, indexes); });
}

QCoro::Task<QByteArray> PdfWorker::rotatePage(QByteArray bytes, int index)
{
    return run<QByteArray>([bytes, index] { return PdfService::rotatePage(bytes, index); });
}

QCoro::Task<QByteArray> PdfWorker::rotateAllPages(QByteArray bytes)
{
    return run<QByteArray>([bytes] { return PdfService::rotateAllPages(bytes); });
}

QCoro::Task<QByteArray> PdfWorker::rotatePages(QByteArray bytes, QList<int> indexes, bool clockwise)
{
    return run<QByteArray>(
        [bytes, indexes, clockwise] { return PdfService::rotatePages(bytes, indexes, clockwise); });
}

} // namespace papyrion
