/*
 * Keeps the previews of one source generation in a QCache whose costs are in KiB, fed by a
 * PreviewRenderer whose signals carry the generation they belong to. setSource and clear empty the
 * cache and every set before passing the new state to the renderer. Results for any other
 * generation are dropped. _setPending emits changed only when isBusy turns on or off.
 */
#include "services/page_previews.h"

#include <algorithm>

namespace papyrion {

PagePreviews::PagePreviews(int threadCount, QObject *parent)
    : QObject(parent)
    , _renderer(threadCount)
    , _cache(int(defaultCacheLimit / 1024))
{
    connect(&_renderer, &PreviewRenderer::rendered, this, &PagePreviews::_onRendered);
    connect(&_renderer, &PreviewRenderer::failed, this,
        [this](quint64 generation, PdfLoadFailure failure) {
            if (generation != _generation)
                return;
            _failure = failure;
            // A source that failed draws nothing more, so pending work is dropped outright and
            // changed is always emitted.
            _pending.clear();
            Q_EMIT changed();
        });
}

PagePreviews::~PagePreviews() = default;

void PagePreviews::setSource(RenderSource source)
{
    _generation = source.generation;
    _failure.reset();
    _cache.clear();
    _broken.clear();
    _tooComplex.clear();
    _pending.clear();
    _renderer.setSource(std::move(source));
    Q_EMIT changed();
}

void PagePreviews::clear()
{
    // Generation 0 is what hasSource reads as no source.
    _generation = 0;
    _failure.reset();
    _cache.clear();
    _broken.clear();
    _tooComplex.clear();
    _pending.clear();
    _renderer.clear();
    Q_EMIT changed();
}

std::optional<QImage> PagePreviews::preview(PageIndex page, QSize box)
{
    if (const QImage *held = _cache.object(PreviewJob {page, box}))
        return *held;
    return std::nullopt;
}

void PagePreviews::request(const QList<PreviewJob> &jobs)
{
    if (!hasSource() || _failure)
        return;
    QList<PreviewJob> missing;
    for (const PreviewJob &job : jobs) {
        // _broken holds pages, not jobs, so a broken page is skipped at every box size. A job
        // listed twice is asked for once, at its first place.
        if (!_cache.contains(job) && !_broken.contains(job.page) && !missing.contains(job))
            missing.append(job);
    }
    _renderer.setJobs(missing);
    _setPending(QSet<PreviewJob>(missing.cbegin(), missing.cend()));
}

void PagePreviews::setCacheLimit(qint64 bytes)
{
    // A limit under 1 KiB still gives a bound of 1: 100 bytes gives a max cost of 1.
    _cache.setMaxCost(int(std::max<qint64>(1, bytes / 1024)));
}

void PagePreviews::_onRendered(
    quint64 generation, const PreviewJob &job, const QImage &image, bool tooComplex)
{
    if (generation != _generation)
        return;
    if (image.isNull()) {
        _broken.insert(job.page);
        if (tooComplex)
            _tooComplex.insert(job.page);
    } else {
        // Rounds down but never below 1 KiB, so even a 500-byte image counts against the bound.
        const qint64 kib = std::max<qint64>(1, image.sizeInBytes() / 1024);
        _cache.insert(job, new QImage(image), int(kib));
    }
    QSet<PreviewJob> pending = _pending;
    pending.remove(job);
    _setPending(std::move(pending));
    // Emitted for a broken page too, whose preview() stays empty.
    Q_EMIT previewReady(job.page);
}

void PagePreviews::_setPending(QSet<PreviewJob> pending)
{
    const bool wasBusy = isBusy();
    _pending = std::move(pending);
    if (wasBusy != isBusy())
        Q_EMIT changed();
}

} // namespace papyrion
