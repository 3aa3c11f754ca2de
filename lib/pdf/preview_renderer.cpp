#include "pdf/preview_renderer.h"

#include "pdf/page_images.h"

#include <QThread>

#include <poppler-qt6.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace papyrion {

size_t qHash(const PreviewJob &job, size_t seed) noexcept
{
    return qHashMulti(seed, job.page.value, job.box.width(), job.box.height());
}

struct PreviewRenderer::Shared
{
    PreviewRenderer *owner = nullptr;

    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex:
    std::optional<RenderSource> source;
    QList<PreviewJob> jobs;
    QList<PreviewJob> running; // one entry per thread drawing a job of the current source
    std::optional<int> allowance;
    bool stopping = false;
    quint64 failedGeneration = 0; // the last generation reported as failed; 0 = none
    // The current source's generation (0 while there is none); read while drawing.
    std::atomic<quint64> generation = 0;
    std::vector<std::thread> threads;

    // Posts f to the owner's thread. The owner joins the threads before it goes, so it is alive.
    template<typename F> void post(F f)
    {
        QMetaObject::invokeMethod(owner, std::move(f), Qt::QueuedConnection);
    }

    void serve()
    {
        PopplerFile file;
        quint64 documentGeneration = 0;
        for (;;) {
            RenderSource from;
            PreviewJob job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] {
                    return stopping
                        || (source && !jobs.isEmpty() && (!allowance || *allowance > 0));
                });
                if (stopping)
                    return;
                job = jobs.takeFirst();
                if (allowance)
                    --*allowance;
                running.append(job);
                from = *source; // shares the bytes
            }
            if (documentGeneration != from.generation) {
                file = {}; // the older document goes before the newer is opened
                file = openPopplerFile(from);
                documentGeneration = from.generation;
                if (file.failure)
                    fail(from.generation, *file.failure);
            }
            std::optional<QImage> image;
            bool tooComplex = false;
            if (file.document)
                image = draw(*file.document, from.generation, job, tooComplex);
            {
                // No longer running before its result is posted: a request that comes after the
                // result asks for it anew.
                const std::scoped_lock lock(mutex);
                if (generation == from.generation)
                    running.removeOne(job);
            }
            if (image)
                post([o = owner, drawn = from.generation, job, image = *image, tooComplex] {
                    Q_EMIT o->rendered(drawn, job, image, tooComplex);
                });
        }
    }

    // The preview of job (a null image when the page cannot be drawn), or nothing when a newer
    // source superseded drawn meanwhile. tooComplex says whether the drawing passed its bounds.
    std::optional<QImage> draw(
        Poppler::Document &document, quint64 drawn, const PreviewJob &job, bool &tooComplex)
    {
        const std::function<bool()> superseded = [this, drawn] { return generation != drawn; };
        const std::unique_ptr<Poppler::Page> page = document.page(job.page.value);
        const QSizeF points = page ? page->pageSizeF() : QSizeF();
        QImage image;
        if (points.width() > 0 && points.height() > 0 && !job.box.isEmpty()) {
            const double scale
                = std::min(job.box.width() / points.width(), job.box.height() / points.height());
            image = renderPageImage(*page, 72.0 * scale, superseded, &tooComplex);
        }
        if (superseded())
            return std::nullopt;
        return image;
    }

    void fail(quint64 failing, PdfLoadFailure failure)
    {
        {
            const std::scoped_lock lock(mutex);
            if (generation != failing || failedGeneration == failing)
                return;
            failedGeneration = failing;
            jobs.clear();
        }
        post([o = owner, failing, failure] { Q_EMIT o->failed(failing, failure); });
    }
};

PreviewRenderer::PreviewRenderer(int threadCount, QObject *parent)
    : QObject(parent)
    , _shared(std::make_shared<Shared>())
{
    _shared->owner = this;
    const int count = threadCount > 0 ? threadCount : std::max(1, QThread::idealThreadCount());
    for (int t = 0; t < count; ++t)
        _shared->threads.emplace_back([shared = _shared.get()] { shared->serve(); });
}

PreviewRenderer::~PreviewRenderer()
{
    {
        const std::scoped_lock lock(_shared->mutex);
        _shared->stopping = true;
        _shared->jobs.clear();
        _shared->generation = 0; // aborts what is being drawn
    }
    _shared->wake.notify_all();
    for (std::thread &thread : _shared->threads)
        thread.join();
}

void PreviewRenderer::setSource(RenderSource source)
{
    {
        const std::scoped_lock lock(_shared->mutex);
        _shared->generation = source.generation;
        _shared->source = std::move(source);
        _shared->jobs.clear();
        _shared->running.clear();
    }
    _shared->wake.notify_all();
}

void PreviewRenderer::clear()
{
    const std::scoped_lock lock(_shared->mutex);
    _shared->generation = 0;
    _shared->source.reset();
    _shared->jobs.clear();
    _shared->running.clear();
}

void PreviewRenderer::setJobs(const QList<PreviewJob> &jobs)
{
    {
        const std::scoped_lock lock(_shared->mutex);
        _shared->jobs.clear();
        for (const PreviewJob &job : jobs) {
            if (!_shared->running.contains(job))
                _shared->jobs.append(job);
        }
    }
    _shared->wake.notify_all();
}

void PreviewRenderer::setAllowance(std::optional<int> jobs)
{
    {
        const std::scoped_lock lock(_shared->mutex);
        _shared->allowance = jobs;
    }
    _shared->wake.notify_all();
}

} // namespace papyrion
