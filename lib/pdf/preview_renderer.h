#pragma once

#include "pdf/page_index.h"
#include "pdf/page_renderer.h"
#include "pdf/render_source.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>

#include <memory>
#include <optional>

namespace papyrion {

// One page preview asked for: the page drawn to fit box (device pixels), keeping its shape.
struct PreviewJob
{
    PageIndex page;
    QSize box;

    bool operator==(const PreviewJob &) const = default;
};

size_t qHash(const PreviewJob &job, size_t seed = 0) noexcept;

// Draws page previews of one source at a time with poppler on worker threads (one per core
// unless told otherwise), each with its own copy of the document, straight to images. Work is a
// queue the owner replaces as a whole (setJobs), the first job first: what drops out of it is
// never done. A new source drops the queue and aborts what is being drawn for the older one.
// Results arrive as queued signals on the thread that created the renderer, tagged with their
// source's generation. Destroying the renderer aborts the work in progress and joins its threads.
class PreviewRenderer : public QObject
{
    Q_OBJECT

public:
    // threadCount 0: one thread per core.
    explicit PreviewRenderer(int threadCount = 0, QObject *parent = nullptr);
    ~PreviewRenderer() override;

    // Draws from source from now on; queued work goes.
    void setSource(RenderSource source);
    // Draws nothing until the next setSource; queued work goes.
    void clear();
    // Replaces the waiting work; the first job is started first. A job being drawn that is in
    // jobs is not queued again.
    void setJobs(const QList<PreviewJob> &jobs);
    // For tests: how many more jobs may start (0 holds every thread before its next job); none
    // lets every job start (the default).
    void setAllowance(std::optional<int> jobs);

Q_SIGNALS:
    // A preview of source generation; a null image when poppler could not draw the page, or when
    // drawing it passed its bounds (pdf/page_bounds.h; then tooComplex is true).
    void rendered(
        quint64 generation, papyrion::PreviewJob job, const QImage &image, bool tooComplex);
    // Source generation cannot be drawn; its queued work went. Emitted once per source.
    void failed(quint64 generation, papyrion::PdfLoadFailure failure);

private:
    struct Shared;
    std::shared_ptr<Shared> _shared;
};

} // namespace papyrion
