#pragma once

#include "pdf/page_index.h"
#include "pdf/preview_renderer.h"

#include <QCache>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>

#include <optional>

namespace papyrion {

// The page previews of one version of a document, drawn on demand: whoever shows them asks for
// those it shows (request), gets them from preview() once previewReady says so, and asks again
// for one that is gone. Previews are kept in a cache bounded in bytes whatever the page count;
// the least recently shown go first. A new source forgets every preview of the older one, so no
// older picture is ever handed out. Interface thread only.
class PagePreviews : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 defaultCacheLimit = qint64(48) << 20; // bytes

    // threadCount 0: one rendering thread per core.
    explicit PagePreviews(int threadCount = 0, QObject *parent = nullptr);
    ~PagePreviews() override;

    // Draws from source from now on (its generation above every earlier one's).
    void setSource(RenderSource source);
    // Forgets the source and its previews: nothing is drawn until the next setSource.
    void clear();
    bool hasSource() const { return _generation != 0; }
    quint64 generation() const { return _generation; }
    // Why the current source cannot be drawn, once the renderer found out.
    std::optional<PdfLoadFailure> failure() const { return _failure; }

    // The preview of page drawn to fit box (device pixels), when it is held.
    std::optional<QImage> preview(PageIndex page, QSize box);
    // Whether poppler could not draw that page of the current source.
    bool isBroken(PageIndex page) const { return _broken.contains(page); }
    // Whether drawing that page passed its bounds (pdf/page_bounds.h); such a page is broken too.
    bool isTooComplex(PageIndex page) const { return _tooComplex.contains(page); }
    // Asks for these previews, the first first, in place of those asked for before; those held
    // are not drawn again.
    void request(const QList<PreviewJob> &jobs);
    // Some preview asked for is not drawn yet.
    bool isBusy() const { return !_pending.isEmpty(); }

    // The bytes of the previews held, and their bound.
    qint64 cacheBytes() const { return qint64(_cache.totalCost()) * 1024; }
    qint64 cacheLimit() const { return qint64(_cache.maxCost()) * 1024; }
    void setCacheLimit(qint64 bytes);

    // For tests: how many more previews may start drawing; none lets every one start.
    void setAllowance(std::optional<int> jobs) { _renderer.setAllowance(jobs); }

Q_SIGNALS:
    // A preview of the current source arrived.
    void previewReady(papyrion::PageIndex page);
    // isBusy() or failure() changed, or the source did.
    void changed();

private:
    void _onRendered(
        quint64 generation, const PreviewJob &job, const QImage &image, bool tooComplex);
    void _setPending(QSet<PreviewJob> pending);

    PreviewRenderer _renderer;
    quint64 _generation = 0;
    std::optional<PdfLoadFailure> _failure;
    QCache<PreviewJob, QImage> _cache; // cost in KiB
    QSet<PreviewJob> _pending; // asked for and not drawn yet
    QSet<PageIndex> _broken;
    QSet<PageIndex> _tooComplex;
};

} // namespace papyrion
