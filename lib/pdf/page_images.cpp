#include "pdf/page_images.h"

#include "pdf/ordered_pages.h"
#include "pdf/page_bounds.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThread>
#include <QVariant>

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace papyrion {

namespace {

// Pages each thread may render ahead of the page last handed over: bounds the images held while
// an earlier page is still drawn or the caller is slow to take them.
constexpr int readAheadPerThread = 2;

} // namespace

QImage renderPageImage(Poppler::Document &document, int index, double dpi,
    const std::function<bool()> &shouldAbort, bool *tooComplex)
{
    const std::unique_ptr<Poppler::Page> page = document.page(index);
    return page ? renderPageImage(*page, dpi, shouldAbort, tooComplex) : QImage();
}

QImage renderPageImage(const Poppler::Page &page, double dpi,
    const std::function<bool()> &shouldAbort, bool *tooComplex)
{
    if (dpi <= 0)
        return {};
    // Whole pixels rounded up, as pdftoppm sizes its images: poppler alone rounds down.
    const QSizeF points = page.pageSizeF();
    const int width = int(std::ceil(points.width() * dpi / 72.0));
    const int height = int(std::ceil(points.height() * dpi / 72.0));
    PageWatch watch(PageBounds(), shouldAbort, pictureBytes(QSize(width, height)));
    QImage image = page.renderToImage(dpi, dpi, 0, 0, width, height, Poppler::Page::Rotate0,
        nullptr, nullptr, &PageWatch::shouldAbort, watch.closure());
    if (tooComplex)
        *tooComplex = watch.passedBound();
    // A drawing poppler stopped is a partial one.
    if (watch.passedBound() || (shouldAbort && shouldAbort()))
        return {};
    return image;
}

qint64 pictureBytes(QSize pixels)
{
    return 2 * 4 * qint64(std::max(0, pixels.width())) * std::max(0, pixels.height());
}

QByteArray encodePng(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // RGB without alpha, as pdftoppm writes: a quarter smaller than RGBA.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        return {};
    return png;
}

PageImagesEnd renderPngPages(const RenderSource &source, double dpi, int first, int last,
    const std::function<bool(int pageIndex, int pageCount, QByteArray &&png)> &onPage,
    int threadCount)
{
    PopplerFile opened = openPopplerFile(source);
    if (!opened.document)
        return PageImagesEnd::unreadable;
    const int pageCount = opened.document->numPages();
    first = std::max(0, first);
    last = std::min(last, pageCount - 1);
    if (first > last)
        return PageImagesEnd::finished;

    const int threads = std::clamp(
        threadCount > 0 ? threadCount : QThread::idealThreadCount(), 1, last - first + 1);
    OrderedPages<QByteArray> queue(first, last, threads * readAheadPerThread);
    std::vector<std::thread> renderers;
    const StopAndJoin<QByteArray> stopAndJoin {queue, renderers};
    for (int t = 0; t < threads; ++t) {
        renderers.emplace_back(
            [&queue, &source, dpi, own = t == 0 ? std::move(opened) : PopplerFile()]() mutable {
                // The first thread takes the document opened above; the others open their own.
                const PopplerFile file = own.document ? std::move(own) : openPopplerFile(source);
                Poppler::Document *copy = file.document.get();
                for (int index = queue.take(); index >= 0; index = queue.take())
                    queue.put(
                        index, copy ? encodePng(renderPageImage(*copy, index, dpi)) : QByteArray());
            });
    }
    for (int index = first; index <= last; ++index) {
        if (!onPage(index, pageCount, queue.next()))
            return PageImagesEnd::stopped;
    }
    return PageImagesEnd::finished;
}

} // namespace papyrion
