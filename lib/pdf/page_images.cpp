#include "pdf/page_images.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThread>
#include <QVariant>

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace papyrion {

namespace {

// Pages each thread may render ahead of the page last handed over: bounds the images held while
// an earlier page is still drawn or the caller is slow to take them.
constexpr int readAheadPerThread = 2;

bool askAbort(const QVariant &closure)
{
    const auto *shouldAbort
        = reinterpret_cast<const std::function<bool()> *>(closure.value<quintptr>());
    return (*shouldAbort)();
}

// Pages handed out to the threads in order and their images put back in order. Every member is
// guarded by mutex.
struct PngQueue
{
    std::mutex mutex;
    std::condition_variable changed;
    int nextToRender = 0;
    int nextToReport = 0;
    int last = -1;
    int readAhead = 1;
    bool stopped = false;
    std::map<int, QByteArray> done; // rendered but not yet handed over

    // The next page for a thread, or -1 when there is none left (or the pass stopped).
    int take()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] {
            return stopped || nextToRender > last || nextToRender < nextToReport + readAhead;
        });
        return stopped || nextToRender > last ? -1 : nextToRender++;
    }

    void put(int index, QByteArray &&png)
    {
        const std::scoped_lock lock(mutex);
        done.emplace(index, std::move(png));
        changed.notify_all();
    }

    // The next page in order, waiting until it has been rendered.
    QByteArray next()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return done.count(nextToReport) != 0; });
        QByteArray png = std::move(done.extract(nextToReport).mapped());
        ++nextToReport;
        changed.notify_all();
        return png;
    }

    void stop()
    {
        const std::scoped_lock lock(mutex);
        stopped = true;
        changed.notify_all();
    }
};

// Stops the queue and joins the threads when the pass returns, however it returns.
struct StopAndJoin
{
    PngQueue &queue;
    std::vector<std::thread> &threads;
    ~StopAndJoin()
    {
        queue.stop();
        for (std::thread &thread : threads)
            if (thread.joinable())
                thread.join();
    }
};

} // namespace

OpenedForRendering openForRendering(const RenderSource &source)
{
    OpenedForRendering opened;
    if (!source.bytes.isEmpty())
        opened.document
            = Poppler::Document::loadFromData(source.bytes, source.password, source.password);
    if (!opened.document)
        opened.failure = PdfLoadFailure::damaged;
    else if (opened.document->isLocked())
        opened.failure = source.password.isEmpty() ? PdfLoadFailure::passwordRequired
                                                   : PdfLoadFailure::wrongPassword;
    else if (opened.document->numPages() <= 0)
        opened.failure = PdfLoadFailure::noPages;
    if (opened.failure) {
        opened.document.reset();
        return opened;
    }
    opened.document->setRenderHint(Poppler::Document::Antialiasing);
    opened.document->setRenderHint(Poppler::Document::TextAntialiasing);
    return opened;
}

QImage renderPageImage(
    Poppler::Document &document, int index, double dpi, const std::function<bool()> &shouldAbort)
{
    const std::unique_ptr<Poppler::Page> page = document.page(index);
    return page ? renderPageImage(*page, dpi, shouldAbort) : QImage();
}

QImage renderPageImage(
    const Poppler::Page &page, double dpi, const std::function<bool()> &shouldAbort)
{
    if (dpi <= 0)
        return {};
    // Whole pixels rounded up, as pdftoppm sizes its images: poppler alone rounds down.
    const QSizeF points = page.pageSizeF();
    const int width = int(std::ceil(points.width() * dpi / 72.0));
    const int height = int(std::ceil(points.height() * dpi / 72.0));
    if (!shouldAbort)
        return page.renderToImage(dpi, dpi, 0, 0, width, height);
    QImage image = page.renderToImage(dpi, dpi, 0, 0, width, height, Poppler::Page::Rotate0,
        nullptr, nullptr, &askAbort, QVariant::fromValue(reinterpret_cast<quintptr>(&shouldAbort)));
    return shouldAbort() ? QImage() : image;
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
    OpenedForRendering opened = openForRendering(source);
    if (!opened.document)
        return PageImagesEnd::unreadable;
    const int pageCount = opened.document->numPages();
    first = std::max(0, first);
    last = std::min(last, pageCount - 1);
    if (first > last)
        return PageImagesEnd::finished;

    const int threads = std::clamp(
        threadCount > 0 ? threadCount : QThread::idealThreadCount(), 1, last - first + 1);
    PngQueue queue;
    queue.nextToRender = queue.nextToReport = first;
    queue.last = last;
    queue.readAhead = threads * readAheadPerThread;
    std::vector<std::thread> renderers;
    const StopAndJoin stopAndJoin {queue, renderers};
    for (int t = 0; t < threads; ++t) {
        renderers.emplace_back(
            [&queue, &source, dpi, own = t == 0 ? std::move(opened.document) : nullptr]() mutable {
                // The first thread takes the copy opened above; the others open their own.
                const std::unique_ptr<Poppler::Document> copy
                    = own ? std::move(own) : openForRendering(source).document;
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
