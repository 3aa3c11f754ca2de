#include "pdf/page_renderer.h"

#include "pdf/page_bounds.h"
#include "pdf/page_images.h"

#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QVariant>

#include <poppler-qt6.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace papyrion {

namespace {

// Pages whose shapes are read in one go while idle; small enough that a render waits little.
constexpr int shapeChunk = 100;
// Shown for a page poppler cannot read (US Letter).
constexpr PageInfo unreadablePage {612, 792, 0};

} // namespace

size_t qHash(const PageJob &job, size_t seed) noexcept
{
    return qHashMulti(seed, int(job.kind), job.pageIndex, job.pageWidth, job.tile.x(), job.tile.y(),
        job.tile.width(), job.tile.height());
}

struct PageRenderer::Worker
{
    PageRenderer *owner;
    QByteArray bytes;
    QString password;

    std::mutex mutex;
    std::condition_variable wake;
    QList<PageJob> jobs; // guarded by mutex
    std::optional<PageJob> running; // guarded by mutex
    bool stopping = false; // guarded by mutex
    std::atomic<bool> abortRunning = false;
    QSet<int> tooComplex; // worker thread only: pages whose drawing passed its bounds

    // Used by the worker thread only; the document reads from the device until it goes.
    std::unique_ptr<QIODevice> device;
    std::unique_ptr<Poppler::Document> document;
    int nextShape = 1;
    bool jobDone = false; // shapes wait until the first job is done, so the first page shows soon
    std::thread thread;

    // Posts f to the owner's thread. The owner joins this thread before it goes, so it is alive.
    template<typename F> void post(F f)
    {
        QMetaObject::invokeMethod(owner, f, Qt::QueuedConnection);
    }

    void run()
    {
        serve();
        document.reset();
        device.reset();
    }

    void serve()
    {
        if (!openDocument())
            return;
        for (;;) {
            std::optional<PageJob> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] {
                    return stopping || !jobs.isEmpty()
                        || (jobDone && nextShape < document->numPages());
                });
                if (stopping)
                    return;
                if (!jobs.isEmpty()) {
                    job = jobs.takeFirst();
                    running = job;
                    abortRunning = false;
                }
            }
            if (job) {
                perform(*job);
                jobDone = true;
            } else
                readShapes();
            std::lock_guard lock(mutex);
            running.reset();
        }
    }

    bool openDocument()
    {
        PopplerFile opened = openPopplerFile(RenderSource {bytes, 0, password.toUtf8()});
        bytes = {};
        device = std::move(opened.device);
        document = std::move(opened.document);
        if (opened.failure) {
            post([o = owner, f = *opened.failure] { Q_EMIT o->failed(f); });
            return false;
        }
        const std::unique_ptr<Poppler::Page> first = document->page(0);
        const PageInfo shape = first ? pageShape(*first) : unreadablePage;
        post([o = owner, count = document->numPages(), shape] { Q_EMIT o->opened(count, shape); });
        return true;
    }

    void perform(const PageJob &job)
    {
        const std::unique_ptr<Poppler::Page> page = document->page(job.pageIndex);
        if (!page)
            return;
        if (job.kind == PageJob::Kind::text) {
            // Text no longer wanted stops like a tile; text that passed its bounds reads as none.
            PageWatch watch(PageBounds(), [this] { return abortRunning.load(); });
            const std::optional<QList<TextLine>> lines = textLines(*page, watch);
            if (lines || watch.passedBound())
                post([o = owner, i = job.pageIndex, lines = lines.value_or(QList<TextLine>())] {
                    Q_EMIT o->textRead(i, lines);
                });
            return;
        }
        const PageInfo shape = pageShape(*page);
        const double displayedWidth = page->pageSizeF().width();
        if (displayedWidth <= 0 || job.pageWidth <= 0 || job.tile.isEmpty()
            || tooComplex.contains(job.pageIndex))
            return;
        const double dpi = 72.0 * job.pageWidth / displayedWidth;
        PageWatch watch(
            PageBounds(), [this] { return abortRunning.load(); }, pictureBytes(job.tile.size()));
        QImage image = page->renderToImage(dpi, dpi, job.tile.x(), job.tile.y(), job.tile.width(),
            job.tile.height(), Poppler::Page::Rotate0, nullptr, nullptr, &PageWatch::shouldAbort,
            watch.closure());
        if (watch.passedBound()) {
            tooComplex.insert(job.pageIndex);
            post([o = owner, i = job.pageIndex] { Q_EMIT o->pageTooComplex(i); });
            return;
        }
        if (image.isNull() || abortRunning)
            return;
        post([o = owner, job, image, shape] { Q_EMIT o->tileRendered(job, image, shape); });
    }

    void readShapes()
    {
        const int first = nextShape;
        const int end = std::min(document->numPages(), first + shapeChunk);
        QList<PageInfo> shapes;
        shapes.reserve(end - first);
        for (int i = first; i < end; ++i) {
            const std::unique_ptr<Poppler::Page> page = document->page(i);
            shapes.append(page ? pageShape(*page) : unreadablePage);
        }
        nextShape = end;
        post([o = owner, first, shapes] { Q_EMIT o->shapesRead(first, shapes); });
    }
};

PageRenderer::PageRenderer(const QByteArray &bytes, const QString &password, QObject *parent)
    : QObject(parent)
    , _worker(std::make_shared<Worker>())
{
    _worker->owner = this;
    _worker->bytes = bytes;
    _worker->password = password;
    _worker->thread = std::thread([worker = _worker.get()] { worker->run(); });
}

PageRenderer::~PageRenderer()
{
    {
        std::lock_guard lock(_worker->mutex);
        _worker->stopping = true;
        _worker->jobs.clear();
        _worker->abortRunning = true;
    }
    _worker->wake.notify_one();
    _worker->thread.join();
}

void PageRenderer::setJobs(const QList<PageJob> &jobs)
{
    {
        std::lock_guard lock(_worker->mutex);
        _worker->jobs = jobs;
        // A job in progress that is still wanted is not queued twice; one no longer wanted stops.
        const auto &running = _worker->running;
        if (running && !jobs.contains(*running))
            _worker->abortRunning = true;
        else if (running && !_worker->abortRunning)
            _worker->jobs.removeOne(*running);
    }
    _worker->wake.notify_one();
}

} // namespace papyrion
