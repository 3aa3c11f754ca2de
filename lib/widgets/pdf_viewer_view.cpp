/*
 * A scroll area that shows a PDF as a continuous strip laid out by PdfViewerLayout, with pages
 * rendered asynchronously by PageRenderer. The renderer's signals drive the view. onOpened sets up
 * the layout, onShapesRead and onTileRendered refine page shapes and fill the tile cache, and
 * onTextRead fills the word cache used for selection. Every scroll, resize or zoom ends in
 * scheduleJobs, whose zero-interval timer merges the requests into one sendJobs that replaces the
 * renderer's queue. Geometry changes go through relayout with an Anchor, a point held as a
 * fraction of a page, so the same content stays under the same viewport point. The view also keeps
 * the attached controller's zoom in step, paints find highlights and the selection, and turns
 * pointer gestures into selections, taps, annotation bubbles and menus.
 */
#include "widgets/pdf_viewer_view.h"

#include "pdf/page_bounds.h"
#include "widgets/pdf_viewer_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace papyrion {

namespace {

// A page image up to this many device pixels is rendered whole; a larger one in square tiles.
constexpr qint64 wholePagePixels = 2048 * 2048;
// Side of the square tiles in device pixels; tiles at the image's edge are cut short.
constexpr int tileSide = 1024;
// Rendered images kept beyond those in or near view, in bytes.
constexpr qint64 tileBudget = 64 * 1024 * 1024;
// Pages whose words are kept.
constexpr int textPages = 48;
// Pixels per arrow key or scroll bar step.
constexpr int scrollStep = 48;
// Ctrl+wheel multiplies the zoom by this for each notch (120 units).
constexpr double wheelZoomStep = 1.1;

} // namespace

// The starting zoom is held to the limits, and a non-finite one becomes 1.0. _firstPage keeps the
// wanted 1-based page until the document opens.
PdfViewerView::PdfViewerView(const QByteArray &bytes, const PdfViewerOptions &options,
    PdfViewerController *controller, QWidget *parent)
    : QAbstractScrollArea(parent)
    , _controller(controller)
    , _firstPage(options.firstPage.number())
    , _zoom(PdfViewerController::clampZoom(options.firstZoom))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Zoom 1.0 fits the viewport's width; a scroll bar that came and went would change it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true); // for the annotations' bubbles
    verticalScrollBar()->setSingleStep(scrollStep);
    horizontalScrollBar()->setSingleStep(scrollStep);

    // One-shot timer with zero interval: any number of scheduleJobs calls within one pass of the
    // event loop lead to a single sendJobs.
    _jobTimer.setSingleShot(true);
    _jobTimer.setInterval(0);
    connect(&_jobTimer, &QTimer::timeout, this, &PdfViewerView::sendJobs);

    _renderer = std::make_unique<PageRenderer>(bytes, options.password);
    connect(_renderer.get(), &PageRenderer::opened, this, &PdfViewerView::onOpened);
    connect(_renderer.get(), &PageRenderer::failed, this, &PdfViewerView::onFailed);
    connect(_renderer.get(), &PageRenderer::shapesRead, this, &PdfViewerView::onShapesRead);
    connect(_renderer.get(), &PageRenderer::tileRendered, this, &PdfViewerView::onTileRendered);
    connect(_renderer.get(), &PageRenderer::textRead, this, &PdfViewerView::onTextRead);
    connect(_renderer.get(), &PageRenderer::pageTooComplex, this, [this](int pageIndex) {
        // A page marked too complex is never asked for tiles again (tilesFor returns none), and
        // paintPage shows a message on it.
        _tooComplex.insert(pageIndex);
        viewport()->update();
    });

    // Attaching replaces whatever view the controller drove before.
    if (_controller)
        _controller->attach(this);
}

PdfViewerView::~PdfViewerView()
{
    // detach removes only this view, so a newer view already attached stays in place.
    if (_controller)
        _controller->detach(this);
    // Destroyed in the body, so the renderer is gone before any member of the view is destroyed.
    _renderer.reset();
}

QString PdfViewerView::describe(PdfLoadFailure failure)
{
    switch (failure) {
    case PdfLoadFailure::passwordRequired:
        return tr("The document is protected with a password.");
    case PdfLoadFailure::wrongPassword:
        return tr("The password does not open this document.");
    case PdfLoadFailure::noPages:
        return tr("The document has no pages.");
    case PdfLoadFailure::damaged:
        break;
    }
    // damaged, and any value outside the cases above, share the generic message.
    return tr("The document could not be read: it is damaged or is not a PDF.");
}

// Loading ---------------------------------------------------------------------------------------

void PdfViewerView::onOpened(int pageCount, PageInfo firstPage)
{
    // Every page starts shaped like the first one until its real shape arrives.
    _layout.reset(pageCount, firstPage);
    _loaded = true;
    // An empty Anchor keeps no position, since nothing was shown before.
    relayout(Anchor {});
    // The wanted page is held to the document: asking for page 30 of a 12-page file gives 12.
    const int first = std::clamp(_firstPage, 1, pageCount);
    const QSize content = _layout.contentSize();
    // Horizontally centred, with the page's top gap at the top of the view. A negative x is
    // clamped by the scroll bar's range.
    scrollTo(QPoint((content.width() - viewport()->width()) / 2,
        _layout.pageRect(first - 1).top() - PdfViewerLayout::gap));
    _currentPage = first;
    // Now that page sizes are known, fit page or a kept percent can be turned into a zoom.
    keepZoomMode();
    Q_EMIT documentLoaded(pageCount);
}

void PdfViewerView::onFailed(PdfLoadFailure failure)
{
    Q_EMIT documentLoadFailed(failure, describe(failure));
}

void PdfViewerView::onShapesRead(int first, const QList<PageInfo> &shapes)
{
    // The anchor is taken before the shapes change, so the content at the top-left corner stays
    // put while pages above it change height.
    const Anchor anchor = anchorAt(QPoint(0, 0));
    if (_layout.setShapes(first, shapes))
        relayout(anchor);
}

void PdfViewerView::onTileRendered(const PageJob &job, const QImage &image, PageInfo shape)
{
    const Anchor anchor = anchorAt(QPoint(0, 0));
    // The real shape of the rendered page comes with its tile and may move the pages.
    if (_layout.setShapes(job.pageIndex, {shape}))
        relayout(anchor);
    insertTile(job, image);
    viewport()->update();
}

void PdfViewerView::onTextRead(int pageIndex, const QList<TextLine> &lines)
{
    _text.insert(pageIndex, lines);
    // Moved to the end, so the list runs from the page read longest ago to the one read last.
    _textOrder.removeAll(pageIndex);
    _textOrder.append(pageIndex);
    // Drops the oldest pages while more than textPages are kept, skipping pages inside the
    // selection because updateSelection needs their words. If only selected pages remain, i runs
    // off the end and the loop stops above the limit.
    for (int i = 0; _textOrder.size() > textPages && i < _textOrder.size();) {
        if (inSelection(_textOrder.at(i))) {
            ++i;
            continue;
        }
        _text.remove(_textOrder.takeAt(i));
    }
    // A selection that was waiting for this page's words can now be worked out.
    if (inSelection(pageIndex))
        updateSelection();
}

// Geometry --------------------------------------------------------------------------------------

QRect PdfViewerView::visibleArea() const
{
    // The visible part of the content: the scroll values are the content position of the
    // viewport's top-left corner.
    return QRect(
        QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
}

std::optional<PageIndex> PdfViewerView::currentPage() const
{
    // _currentPage holds a 1-based number.
    return _loaded ? std::optional(PageIndex::fromNumber(_currentPage)) : std::nullopt;
}

QRect PdfViewerView::pageRect(PageIndex page) const
{
    // Empty before loading or for a page outside the document; otherwise in viewport coordinates.
    if (!_loaded || page.value < 0 || page.value >= _layout.pageCount())
        return {};
    return _layout.pageRect(page.value).translated(-visibleArea().topLeft());
}

// A point in a gap is held by its distance in pixels above the page below it, so the gaps, whose
// size never changes, do not grow or shrink with the pages.
PdfViewerView::Anchor PdfViewerView::anchorAt(QPoint viewportPoint) const
{
    // Viewport point to content point.
    const QPoint content = viewportPoint + visibleArea().topLeft();
    const int page = _layout.pageAtY(content.y());
    if (!_loaded || page < 0)
        return {};
    const QRect rect = _layout.pageRect(page);
    // above is negative when the point lies in the gap over a page (pageAtY gives the page below a
    // gap), and 0 otherwise. Example: a point 5 pixels above a page's top gives above -5 and a y
    // fraction of 0. at then moves 5 pixels down, so after relayout the page's top lands 5 pixels
    // below the point again, whatever the zoom.
    const int above = std::min(0, content.y() - rect.y());
    return Anchor {page,
        QPointF(double(content.x() - rect.x()) / rect.width(),
            double(content.y() - above - rect.y()) / rect.height()),
        viewportPoint - QPoint(0, above)};
}

void PdfViewerView::relayout(const Anchor &anchor)
{
    // Changing the scroll ranges can show or hide a scroll bar and resize the viewport, which can
    // lead back into relayout. The flag makes that nested call return.
    if (_inRelayout)
        return;
    _inRelayout = true;
    // A scroll bar that appears or goes resizes the viewport while the ranges change.
    for (int pass = 0; pass < 3; ++pass) {
        const QSize before = viewport()->size();
        _layout.setGeometry(before.width(), _zoom);
        updateScrollRanges();
        if (viewport()->size() == before)
            break;
    }
    _inRelayout = false;
    // An empty Anchor, or one on a page that no longer exists, leaves the scroll position as it
    // is.
    if (anchor.page >= 0 && anchor.page < _layout.pageCount()) {
        const QRect rect = _layout.pageRect(anchor.page);
        const QPointF point = QPointF(rect.topLeft())
            + QPointF(anchor.fraction.x() * rect.width(), anchor.fraction.y() * rect.height());
        // The anchored point's new content position minus its viewport position gives the scroll
        // values that put it back under that same viewport point.
        scrollTo(point.toPoint() - anchor.at);
    }
    // The pages moved, so viewportComplete must be reported again once they are all drawn.
    _completeReported = false;
    scheduleJobs();
    viewport()->update();
    Q_EMIT pagesMoved();
}

void PdfViewerView::updateScrollRanges()
{
    const QSize content = _layout.contentSize();
    const QSize view = viewport()->size();
    // One page step is one viewport. The ranges let the content's end meet the viewport's end, and
    // content smaller than the view gives a range of 0.
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
}

void PdfViewerView::scrollTo(QPoint contentPoint)
{
    // Setting the values calls scrollContentsBy. The flag keeps it from picking the current page
    // from what is in view, because the callers of scrollTo set that themselves.
    _programmaticScroll = true;
    horizontalScrollBar()->setValue(contentPoint.x());
    verticalScrollBar()->setValue(contentPoint.y());
    _programmaticScroll = false;
}

void PdfViewerView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Keeps what is at the top-left, then applies the zoom mode again because fit page and a kept
    // percent depend on the view's size, and finally picks the current page.
    relayout(anchorAt(QPoint(0, 0)));
    keepZoomMode();
    updateCurrentPage();
}

void PdfViewerView::scrollContentsBy(int, int)
{
    _completeReported = false;
    scheduleJobs();
    viewport()->update();
    // Only scrolls by the user choose the current page from what is in view.
    if (!_programmaticScroll)
        updateCurrentPage();
    Q_EMIT pagesMoved();
}

void PdfViewerView::moveTo(const Anchor &place)
{
    // Ignored before loading or for a page outside the document. Otherwise the layout is redone
    // and the content scrolls so the place is shown.
    if (_loaded && place.page >= 0 && place.page < _layout.pageCount())
        relayout(place);
}

// Zoom and pages --------------------------------------------------------------------------------

void PdfViewerView::setZoomLevel(double zoom)
{
    // Zooms around the viewport's centre, so the centre keeps its content.
    if (std::isfinite(zoom))
        applyZoom(zoom, viewport()->rect().center());
}

std::optional<double> PdfViewerView::zoomPercent() const
{
    if (!_loaded || _layout.pageCount() == 0)
        return std::nullopt;
    // The current page's width is the measure, with its number held to the pages.
    const int page = std::clamp(_currentPage, 1, _layout.pageCount()) - 1;
    const double points = _layout.displayedSize(page).width();
    if (points <= 0)
        return std::nullopt;
    // Percent is the shown width over the width at real size, which is points × logical DPI / 72.
    // Example: a 612-point page at 96 DPI is 816 pixels at real size, so a page shown 1224 pixels
    // wide gives 150.
    return 100.0 * _layout.pageRect(page).width() / (points * logicalDpiX() / 72.0);
}

void PdfViewerView::keepZoomMode()
{
    // Only the controller's current view applies the mode; an older view, or one not loaded yet,
    // does nothing.
    if (!_loaded || !_controller || _controller->view() != this || _layout.pageCount() == 0)
        return;
    const int page = std::clamp(_currentPage, 1, _layout.pageCount()) - 1;
    const QRect rect = _layout.pageRect(page);
    double zoom = _zoom;
    switch (_controller->zoomMode()) {
    case ZoomMode::fitWidth:
        // A zoom follows the view's width by itself; choosing fit width set it to 1.0.
        break;
    case ZoomMode::fitPage:
        // Scales the current zoom by the available height (viewport minus the top and bottom gaps)
        // over the page's height, never above 1.0. Example: zoom 1.0, a page 1553 high and a
        // viewport 900 high give 876 / 1553 = 0.564.
        if (rect.height() > 0)
            zoom = std::min(
                1.0, _zoom * (viewport()->height() - 2 * PdfViewerLayout::gap) / rect.height());
        break;
    case ZoomMode::custom:
        if (const std::optional<double> kept = _controller->keptPercent()) {
            // Scales the current zoom by kept over shown. Example: zoom 1.0 showing 150% with 100
            // kept gives 0.667.
            if (const std::optional<double> now = zoomPercent(); now && *now > 0)
                zoom = _zoom * *kept / *now;
        }
        break;
    }
    // A rounding pixel is no reason to zoom.
    if (std::abs(zoom - _zoom) > 0.002)
        applyZoom(zoom, viewport()->rect().center());
}

void PdfViewerView::applyZoom(double zoom, QPoint around)
{
    // A non-finite zoom keeps the current one. An unchanged zoom returns before any relayout or
    // signal.
    zoom = PdfViewerController::clampZoom(zoom, _zoom);
    if (zoom == _zoom)
        return;
    // The anchor is taken before _zoom changes, so the content under around stays under it.
    const Anchor anchor = anchorAt(around);
    _zoom = zoom;
    relayout(anchor);
    // Only the controller's current view writes the controller's level and emits its signal; it
    // can do so because the view is a friend.
    if (_controller && _controller->view() == this) {
        _controller->_zoomLevel = zoom;
        Q_EMIT _controller->zoomChanged();
    }
    Q_EMIT zoomChanged(zoom);
    updateCurrentPage();
}

void PdfViewerView::jumpToPage(PageIndex wanted, std::optional<double> top)
{
    if (!_loaded) {
        // Remembered; onOpened scrolls there once the document is loaded.
        _firstPage = wanted.number();
        return;
    }
    const int page = std::clamp(wanted.number(), 1, _layout.pageCount());
    // The page's top gap at the top of the view, as in onOpened.
    int y = _layout.pageRect(page - 1).top() - PdfViewerLayout::gap;
    const PageInfo shape = _layout.shape(page - 1);
    // A place on a page turned sideways runs across the screen: its top is the page's top.
    if (top && (shape.rotation == 0 || shape.rotation == 180)) {
        // A zero-height line at top, in page points, turned into shown pixels. Its top is the
        // offset below the page's top, whichever way up the page is.
        const QRectF line = toShownRect(page - 1, QRectF(0, *top, shape.width, 0));
        y = _layout.pageRect(page - 1).top() + int(line.top()) - PdfViewerLayout::gap;
    }
    // The horizontal position is kept.
    scrollTo(QPoint(horizontalScrollBar()->value(), y));
    setCurrentPage(page);
}

void PdfViewerView::updateCurrentPage()
{
    if (!_loaded)
        return;
    const QRect visible = visibleArea();
    int best = _layout.pageAtY(visible.top());
    const QScrollBar *bar = verticalScrollBar();
    // Scrolled to the end of the strip, the last page counts as current even if an earlier page
    // fills more of the view.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum()) {
        best = _layout.pageCount() - 1; // the end of the strip shows the last page
    } else {
        int bestHeight = -1;
        // Otherwise the page showing the most height wins. The comparison is strict, so on a tie
        // the earlier page stays.
        for (int i = best; i < _layout.pageCount(); ++i) {
            const QRect rect = _layout.pageRect(i);
            if (rect.top() >= visible.bottom())
                break;
            const int height = rect.intersected(visible).height();
            if (height > bestHeight) {
                best = i;
                bestHeight = height;
            }
        }
    }
    setCurrentPage(best + 1);
}

void PdfViewerView::setCurrentPage(int pageNumber)
{
    // Emits only on a real change.
    if (pageNumber == _currentPage)
        return;
    _currentPage = pageNumber;
    Q_EMIT currentPageChanged(PageIndex::fromNumber(pageNumber));
}

// Rendering -------------------------------------------------------------------------------------

QList<PageJob> PdfViewerView::tilesFor(int pageIndex, const QRect &area, qreal dpr) const
{
    // A page marked too complex gets no jobs.
    if (_tooComplex.contains(pageIndex))
        return {};
    const QRect rect = _layout.pageRect(pageIndex);
    const int width = std::max(1, int(std::lround(rect.width() * dpr)));
    const int height = std::max(1, int(std::lround(rect.height() * dpr)));
    // A small page is one job covering the whole image, whatever area is asked for. Example: 1200
    // × 1553 logical pixels at a ratio of 2 is 2400 × 3106, about 7.45 million pixels, so it is
    // tiled; at a ratio of 1 it is rendered whole.
    if (qint64(width) * height <= wholePagePixels)
        return {PageJob {PageJob::Kind::tile, pageIndex, width, QRect(0, 0, width, height)}};
    // Only the part of the page inside area, in logical pixels relative to the page's top-left.
    const QRect part = area.intersected(rect).translated(-rect.topLeft());
    if (part.isEmpty())
        return {};
    const QRect image(0, 0, width, height);
    // Logical pixels to device pixels, then to a tile column or row. The +1 is needed because
    // QRect's right and bottom are inclusive. Example: part columns 0..599 at a ratio of 2 give
    // columns 0 to 1200 / 1024 = 1.
    const int left = int(std::floor(part.left() * dpr)) / tileSide;
    const int right = int(std::floor((part.right() + 1) * dpr)) / tileSide;
    const int top = int(std::floor(part.top() * dpr)) / tileSide;
    const int bottom = int(std::floor((part.bottom() + 1) * dpr)) / tileSide;
    QList<PageJob> tiles;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            // Tiles at the image's right and bottom edges are cut to the image; an empty result is
            // skipped.
            const QRect tile = QRect(column * tileSide, row * tileSide, tileSide, tileSide) & image;
            if (!tile.isEmpty())
                tiles.append(PageJob {PageJob::Kind::tile, pageIndex, width, tile});
        }
    }
    return tiles;
}

void PdfViewerView::scheduleJobs()
{
    // Starting only when idle keeps at most one sendJobs pending.
    if (_loaded && !_jobTimer.isActive())
        _jobTimer.start();
}

// Asks for the tiles in view (nearest the centre first), then the words of the pages in view
// and of the selection, then the tiles one screen above and below. Everything else waiting is
// dropped.
void PdfViewerView::sendJobs()
{
    if (!_loaded)
        return;
    const qreal dpr = viewport()->devicePixelRatioF();
    const QRect visible = visibleArea();
    // near reaches one viewport height above and below what is visible.
    const QRect near = visible.adjusted(0, -visible.height(), 0, visible.height());
    QList<PageJob> inView;
    QList<PageJob> nearView;
    QList<int> pagesInView;
    // Starts at the page at near's top and stops at the first page that starts below near.
    for (int i = std::max(0, _layout.pageAtY(near.top())); i < _layout.pageCount(); ++i) {
        const QRect rect = _layout.pageRect(i);
        if (rect.top() >= near.bottom())
            break;
        if (rect.intersects(visible)) {
            inView += tilesFor(i, visible, dpr);
            pagesInView.append(i);
        }
        // Tiles for near include those in view; leaving those out keeps each job in one list.
        for (const PageJob &tile : tilesFor(i, near, dpr)) {
            if (!inView.contains(tile))
                nearView.append(tile);
        }
    }
    const auto distance = [&](const PageJob &job) {
        const QRect rect = _layout.pageRect(job.pageIndex);
        // Tile centre in content pixels: device coordinates scaled back by page width over image
        // width. Only the vertical distance from the view's centre counts.
        const double scale = double(rect.width()) / job.pageWidth;
        const QPointF centre = QPointF(rect.topLeft()) + QPointF(job.tile.center()) * scale;
        return std::abs(centre.y() - visible.center().y());
    };
    // The sort is stable, so tiles at equal distance keep their page and tile order.
    std::stable_sort(inView.begin(), inView.end(),
        [&](const PageJob &a, const PageJob &b) { return distance(a) < distance(b); });

    // Everything in or near view; insertTile never evicts these tiles.
    _wanted = QSet<PageJob>(inView.begin(), inView.end());
    _wanted.unite(QSet<PageJob>(nearView.begin(), nearView.end()));
    QList<PageJob> jobs;
    for (const PageJob &tile : std::as_const(inView)) {
        if (!_tiles.contains(tile))
            jobs.append(tile);
    }
    // Selected pages are prepended from the highest down, so they lead the word requests in
    // ascending order.
    if (_anchorPage >= 0) {
        for (int page = std::max(_anchorPage, _focusPage);
             page >= std::min(_anchorPage, _focusPage); --page)
            pagesInView.prepend(page);
    }
    for (int page : std::as_const(pagesInView)) {
        const PageJob text {PageJob::Kind::text, page, 0, {}};
        // Skips pages whose words are kept, and a selected page that is also in view.
        if (!_text.contains(page) && !jobs.contains(text))
            jobs.append(text);
    }
    for (const PageJob &tile : std::as_const(nearView)) {
        if (!_tiles.contains(tile))
            jobs.append(tile);
    }
    // The order of the list is the order of asking: tiles in view, then words, then tiles near
    // view.
    _renderer->setJobs(jobs);
}

// Keeps the new tile and drops the least recently drawn ones that are not in or near view while
// the images pass the budget.
void PdfViewerView::insertTile(const PageJob &job, const QImage &image)
{
    // A tile rendered again replaces the old image and its bytes.
    if (auto old = _tiles.find(job); old != _tiles.end()) {
        _tileBytes -= old->image.sizeInBytes();
        _tiles.erase(old);
    }
    // _useClock rises with each insertion and each draw, so a smaller lastUse means drawn longer
    // ago.
    _tiles.insert(job, Tile {image, ++_useClock});
    _tileBytes += image.sizeInBytes();
    // Each eviction scans for the oldest tile that is not wanted. The loop stops when only wanted
    // tiles remain, so tiles in or near view can together exceed the budget.
    while (_tileBytes > tileBudget) {
        auto oldest = _tiles.end();
        for (auto it = _tiles.begin(); it != _tiles.end(); ++it) {
            if (!_wanted.contains(it.key())
                && (oldest == _tiles.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        }
        if (oldest == _tiles.end())
            break;
        _tileBytes -= oldest->image.sizeInBytes();
        _tiles.erase(oldest);
    }
}

void PdfViewerView::paintEvent(QPaintEvent *)
{
    if (!_loaded)
        return;
    const qreal dpr = viewport()->devicePixelRatioF();
    // A new device pixel ratio, for example on another screen, asks for tiles at the new
    // resolution.
    if (dpr != _dpr) {
        _dpr = dpr;
        scheduleJobs();
    }
    QPainter painter(viewport());
    const QRect visible = visibleArea();
    bool complete = true;
    // Paints only the pages that reach into the visible rows.
    for (int i = std::max(0, _layout.pageAtY(visible.top())); i < _layout.pageCount(); ++i) {
        if (_layout.pageRect(i).top() >= visible.bottom())
            break;
        paintPage(painter, i, dpr, &complete);
    }
    // Reported once per change of the pages, and emitted from the event loop after this paint
    // rather than during it.
    if (complete && !_completeReported) {
        _completeReported = true;
        QTimer::singleShot(0, this, &PdfViewerView::viewportComplete);
    }
}

// Draws one page: white paper; while its tiles for this zoom are missing, any older rendering of
// it stretched to fit, or else its number; the tiles; the selection.
void PdfViewerView::paintPage(QPainter &painter, int pageIndex, qreal dpr, bool *complete)
{
    const QRect rect = _layout.pageRect(pageIndex).translated(-visibleArea().topLeft());
    painter.fillRect(rect, Qt::white);
    painter.setPen(QColor(0, 0, 0, 60));
    // A faint one-pixel outline around the paper.
    painter.drawRect(rect.adjusted(-1, -1, 0, 0));
    painter.save();
    // Clipping to the page keeps stretched older images and highlights out of the gaps.
    painter.setClipRect(rect);
    const auto target = [&](const PageJob &job) {
        // Scales a job's device-pixel tile back to logical pixels at the page's current position.
        const double scale = double(rect.width()) / job.pageWidth;
        return QRectF(rect.x() + job.tile.x() * scale, rect.y() + job.tile.y() * scale,
            job.tile.width() * scale, job.tile.height() * scale);
    };

    if (_tooComplex.contains(pageIndex)) {
        QFont font = painter.font();
        // Font size follows the page's width, held between 10 and 28 pixels.
        font.setPixelSize(std::clamp(rect.width() / 28, 10, 28));
        painter.setFont(font);
        painter.setPen(QColor(0x5F, 0x66, 0x73));
        painter.drawText(rect.adjusted(rect.width() / 10, 0, -rect.width() / 10, 0),
            Qt::AlignCenter | Qt::TextWordWrap, tooComplexToShowMessage(PageIndex(pageIndex)));
    }
    // The tiles, at the current zoom and resolution, needed for the visible part of the page.
    const QList<PageJob> wanted = tilesFor(pageIndex, visibleArea(), dpr);
    const bool whole = std::all_of(
        wanted.begin(), wanted.end(), [&](const PageJob &job) { return _tiles.contains(job); });
    // Any missing tile marks the frame as incomplete.
    if (!whole) {
        *complete = false;
        bool drewOlder = false;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (auto it = _tiles.begin(); it != _tiles.end(); ++it) {
            // Older images are any cached tiles of this page that are not wanted now, such as
            // those from an earlier zoom or from beyond the visible part. target stretches each
            // one to the current page rectangle, and touching lastUse keeps it from eviction.
            if (it.key().pageIndex != pageIndex || wanted.contains(it.key()))
                continue;
            painter.drawImage(target(it.key()), it->image);
            it->lastUse = ++_useClock;
            drewOlder = true;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (!drewOlder) {
            QFont font = painter.font();
            font.setPixelSize(std::max(10, rect.width() / 10));
            painter.setFont(font);
            painter.setPen(QColor(0xB8, 0xBC, 0xC4));
            painter.drawText(rect, Qt::AlignCenter, QString::number(pageIndex + 1));
        }
    }
    // Current tiles are drawn over any older images.
    for (const PageJob &job : wanted) {
        if (auto it = _tiles.find(job); it != _tiles.end()) {
            painter.drawImage(target(job), it->image);
            it->lastUse = ++_useClock;
        }
    }

    const auto mark = [&](const QList<QRectF> &onPage, QColor colour) {
        for (const QRectF &area : onPage)
            painter.fillRect(toShownRect(pageIndex, area).translated(rect.topLeft()), colour);
    };
    // All find matches in faint yellow, then the current match in stronger orange, then the
    // selection in blue on top.
    if (const auto found = _findHighlights.constFind(PageIndex(pageIndex));
        found != _findHighlights.cend())
        mark(*found, QColor(250, 204, 21, 80));
    if (pageIndex == _currentFindPage)
        mark(_currentFind, QColor(249, 115, 22, 140));
    if (const auto range = _ranges.constFind(pageIndex); range != _ranges.cend()) {
        // value gives an empty list when the page's words are gone, and then nothing is marked.
        for (const LinePiece &piece : selectionPieces(_text.value(pageIndex), *range))
            mark({piece.bounds}, QColor(40, 110, 230, 80));
    }
    painter.restore();
}

QRectF PdfViewerView::toShownRect(int pageIndex, const QRectF &onPage) const
{
    const PageInfo shape = _layout.shape(pageIndex);
    const QSizeF size(shape.width, shape.height);
    const double scale
        = _layout.pageRect(pageIndex).width() / _layout.displayedSize(pageIndex).width();
    // Both corners are turned into the displayed frame and normalized, since rotation can swap
    // which corner is top-left. The result is then scaled from points to pixels.
    const QRectF shown = QRectF(toDisplayedFrame(onPage.topLeft(), size, shape.rotation),
        toDisplayedFrame(onPage.bottomRight(), size, shape.rotation))
                             .normalized();
    return QRectF(shown.topLeft() * scale, shown.size() * scale);
}

// Found text ------------------------------------------------------------------------------------

void PdfViewerView::setFindHighlights(const QHash<PageIndex, QList<QRectF>> &byPage)
{
    // A search reports pages many times a second, mostly pages out of view: repaint only when
    // what the pages in view show changes.
    bool shownChanged = !_loaded;
    // Before loading, the view always repaints; after loading, it compares only the pages in view.
    if (_loaded) {
        const QRect area = visibleArea();
        const int first = std::max(0, _layout.pageAtY(area.top()));
        const int last = _layout.pageAtY(area.bottom());
        // The index >= 0 test stops the loop when pageAtY gives -1.
        for (int index = first; index <= last && index >= 0 && !shownChanged; ++index)
            shownChanged
                = _findHighlights.value(PageIndex(index)) != byPage.value(PageIndex(index));
    }
    _findHighlights = byPage;
    if (shownChanged)
        viewport()->update();
}

void PdfViewerView::setCurrentFindHighlight(
    std::optional<PageIndex> page, const QList<QRectF> &rects)
{
    _currentFindPage = page ? page->value : -1;
    _currentFind = rects;
    viewport()->update();
}

void PdfViewerView::revealArea(PageIndex page, const QRectF &rect)
{
    const int pageIndex = page.value;
    if (!_loaded || pageIndex < 0 || pageIndex >= _layout.pageCount())
        return;
    // The 24-pixel margin keeps the revealed area from ending at the edge of the view.
    const QRect area = toShownRect(pageIndex, rect)
                           .translated(_layout.pageRect(pageIndex).topLeft())
                           .toAlignedRect()
                           .marginsAdded(QMargins(24, 24, 24, 24));
    const QRect visible = visibleArea();
    QPoint target = visible.topLeft();
    // Each axis scrolls only when the area is not wholly shown on it, and then centres the area on
    // that axis.
    if (area.top() < visible.top() || area.bottom() > visible.bottom())
        target.setY(area.center().y() - visible.height() / 2);
    if (area.left() < visible.left() || area.right() > visible.right())
        target.setX(area.center().x() - visible.width() / 2);
    scrollTo(target);
    setCurrentPage(pageIndex + 1);
}

QRectF PdfViewerView::viewRect(PageIndex page, const QRectF &rect) const
{
    if (!_loaded || page.value < 0 || page.value >= _layout.pageCount())
        return {};
    return toShownRect(page.value, rect).translated(pageRect(page).topLeft());
}

std::optional<std::pair<PageIndex, PageIndex>> PdfViewerView::pagesInView() const
{
    if (!_loaded || _layout.pageCount() == 0)
        return std::nullopt;
    const QRect area = visibleArea();
    const int first = std::max(0, _layout.pageAtY(area.top()));
    // last is never before first.
    const int last = std::max(first, _layout.pageAtY(area.bottom()));
    return std::pair(PageIndex(first), PageIndex(last));
}

// Pointer and keys ------------------------------------------------------------------------------

QPointF PdfViewerView::toPagePoint(int pageIndex, QPointF viewportPoint) const
{
    const QRect rect = _layout.pageRect(pageIndex).translated(-visibleArea().topLeft());
    const QSizeF shown = _layout.displayedSize(pageIndex);
    // Scales the viewport offset into the displayed size in points, then undoes the rotation to
    // reach the page frame.
    const QPointF displayed((viewportPoint.x() - rect.x()) * shown.width() / rect.width(),
        (viewportPoint.y() - rect.y()) * shown.height() / rect.height());
    const PageInfo shape = _layout.shape(pageIndex);
    return toPageFrame(displayed, QSizeF(shape.width, shape.height), shape.rotation);
}

void PdfViewerView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_loaded) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    _pressed = true;
    _dragging = false;
    _pressPos = event->position();
    // -1 when the press is in a gap or beside the pages: no drag can start, and the release taps
    // nothing.
    _pressPage = _layout.pageAt(event->position().toPoint() + visibleArea().topLeft());
    event->accept();
}

void PdfViewerView::mouseMoveEvent(QMouseEvent *event)
{
    // Hovering with no button pressed updates the annotation bubble.
    if (event->buttons() == Qt::NoButton)
        showBubble(event);
    if (!_pressed || !(event->buttons() & Qt::LeftButton))
        return;
    if (!_dragging) {
        // A drag starts only after the pointer moves startDragDistance from the press, and only if
        // the press was on a page.
        if ((event->position() - _pressPos).manhattanLength() < QApplication::startDragDistance()
            || _pressPage < 0)
            return;
        _dragging = true;
        _anchorPage = _focusPage = _pressPage;
        _selectWord = false;
        // The anchor is the press position, not the point where the threshold was crossed.
        _anchorPoint = toPagePoint(_pressPage, _pressPos);
    }
    // Over the gap between pages, the focus stays on the page it was last on.
    const int page = _layout.pageAt(event->position().toPoint() + visibleArea().topLeft());
    if (page >= 0)
        _focusPage = page;
    _focusPoint = toPagePoint(_focusPage, event->position());
    updateSelection();
    // The pages the selection reaches may need their words, and sendJobs asks for them.
    scheduleJobs();
}

void PdfViewerView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_pressed)
        return;
    _pressed = false;
    // A drag keeps its selection. A click without a drag clears it and reports a tap on the page
    // pressed.
    if (_dragging)
        return;
    clearSelection();
    if (_pressPage >= 0)
        Q_EMIT tapped(PageIndex(_pressPage), toPagePoint(_pressPage, _pressPos));
}

void PdfViewerView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_loaded)
        return;
    _pressed = false; // the release that follows is not a tap
    const int page = _layout.pageAt(event->position().toPoint() + visibleArea().topLeft());
    if (page < 0)
        return;
    // Anchor and focus share the point, and _selectWord makes updateSelection use wordAt.
    _anchorPage = _focusPage = page;
    _selectWord = true;
    _anchorPoint = _focusPoint = toPagePoint(page, event->position());
    updateSelection();
    scheduleJobs();
}

void PdfViewerView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    const int delta = event->angleDelta().y();
    // With wheel zoom off, before loading, or with no vertical turn, Ctrl+wheel is ignored and
    // passes on to the parent.
    if (!_wheelZoom || !_loaded || delta == 0) {
        event->ignore();
        return;
    }
    // Each notch of 120 multiplies by 1.1: one notch up gives ×1.1, two notches down give ÷1.21.
    // The zoom is applied around the pointer.
    applyZoom(_zoom * std::pow(wheelZoomStep, delta / 120.0), event->position().toPoint());
    if (_controller && _controller->view() == this) {
        // Wheel zoom switches the controller to custom mode and keeps the percent now shown, so
        // later resizes keep that size.
        _controller->_zoomMode = ZoomMode::custom;
        _controller->_keptPercent = zoomPercent();
        Q_EMIT _controller->zoomChanged();
    }
    event->accept();
}

void PdfViewerView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        // Copy is accepted even with nothing selected.
        if (!_selectedText.isEmpty())
            QGuiApplication::clipboard()->setText(_selectedText);
        event->accept();
        return;
    }
    // Home and End go to the first and last page; Page Up and Page Down a page at a time.
    if (_loaded && event->modifiers() == Qt::NoModifier) {
        // 0 means the key is not one of the page keys.
        int target = 0;
        switch (event->key()) {
        case Qt::Key_Home:
            target = 1;
            break;
        case Qt::Key_End:
            target = _layout.pageCount();
            break;
        case Qt::Key_PageUp:
            // Page Up on page 1 stays on page 1 and scrolls back to its top.
            target = std::max(1, _currentPage - 1);
            break;
        case Qt::Key_PageDown:
            target = std::min(_layout.pageCount(), _currentPage + 1);
            break;
        default:
            break;
        }
        if (target > 0) {
            jumpToPage(PageIndex::fromNumber(target));
            event->accept();
            return;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Annotations -----------------------------------------------------------------------------------

void PdfViewerView::setAnnotations(const QList<QList<AnnotationInfo>> &byPage)
{
    _annotations.setPages(byPage);
}

std::optional<AnnotationInfo> PdfViewerView::annotationAt(PageIndex page, QPointF position) const
{
    return _annotations.at(page, position);
}

std::optional<AnnotationInfo> PdfViewerView::annotationUnder(QPointF viewportPoint, int *page) const
{
    *page = _loaded ? _layout.pageAt(viewportPoint.toPoint() + visibleArea().topLeft()) : -1;
    if (*page < 0)
        return std::nullopt;
    return _annotations.at(PageIndex(*page), toPagePoint(*page, viewportPoint));
}

// The bubble follows the pointer from one annotation to the next and goes when it leaves them.
void PdfViewerView::showBubble(QMouseEvent *event)
{
    int page = -1;
    const std::optional<AnnotationInfo> under = annotationUnder(event->position(), &page);
    // An annotation whose bubble text is empty hides the bubble, as if there were no annotation.
    const QString text = under ? PageAnnotations::bubbleText(*under) : QString();
    if (text.isEmpty()) {
        if (QToolTip::isVisible())
            QToolTip::hideText();
        return;
    }
    const QRect area = toShownRect(page, under->bounds)
                           .translated(_layout.pageRect(page).topLeft() - visibleArea().topLeft())
                           .toAlignedRect();
    // The area is in viewport coordinates; the tooltip hides once the pointer leaves it.
    QToolTip::showText(event->globalPosition().toPoint(), text, viewport(), area);
}

void PdfViewerView::contextMenuEvent(QContextMenuEvent *event)
{
    int page = -1;
    const std::optional<AnnotationInfo> under = annotationUnder(event->pos(), &page);
    if (!under) {
        QAbstractScrollArea::contextMenuEvent(event);
        return;
    }
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("annotationMenu"));
    // Deleted on close, so repeated right-clicks do not pile up menus.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int index = under->index;
    // Only notes offer Edit; every annotation offers Delete.
    if (under->isNote()) {
        menu->addAction(QStringLiteral("Edit…"), this,
            [this, page, index] { Q_EMIT annotationEditRequested(PageIndex(page), index); });
    }
    menu->addAction(QStringLiteral("Delete annotation"), this,
        [this, page, index] { Q_EMIT annotationDeleteRequested(PageIndex(page), index); });
    menu->popup(event->globalPos());
    event->accept();
}

// Selection -------------------------------------------------------------------------------------

bool PdfViewerView::inSelection(int pageIndex) const
{
    // Pages from the anchor's to the focus's, inclusive and in either order; none while
    // _anchorPage is -1.
    return _anchorPage >= 0 && pageIndex >= std::min(_anchorPage, _focusPage)
        && pageIndex <= std::max(_anchorPage, _focusPage);
}

// Recomputes the selected words from the drag's ends (or the double-clicked point) once the
// words of every page it spans are known; the page of the focus becomes the current page. A drag
// over several pages takes the rest of the first page from the upper end, the pages between
// whole and the last page up to the lower end.
void PdfViewerView::updateSelection()
{
    QHash<int, WordRange> ranges;
    QList<PageText> selection;
    if (_anchorPage >= 0) {
        const int first = std::min(_anchorPage, _focusPage);
        const int last = std::max(_anchorPage, _focusPage);
        for (int page = first; page <= last; ++page) {
            if (!_text.contains(page))
                return; // asked for by the next sendJobs; comes back through onTextRead
        }
        // The upper end is the one on the earlier page, whichever way the drag went.
        const bool forward = _anchorPage <= _focusPage;
        const QPointF upper = forward ? _anchorPoint : _focusPoint;
        const QPointF lower = forward ? _focusPoint : _anchorPoint;
        for (int page = first; page <= last; ++page) {
            const QList<TextLine> &lines = *_text.constFind(page);
            // A drag within one page uses wordsBetween. Across pages, the first page runs from the
            // upper end, the last page up to the lower end, and pages in between pass neither end
            // and are taken whole.
            const WordRange range = _selectWord ? wordAt(lines, _anchorPoint)
                : first == last
                ? wordsBetween(lines, upper, lower)
                : wordsAcross(lines, page == first ? std::optional(upper) : std::nullopt,
                    page == last ? std::optional(lower) : std::nullopt);
            // Pages where nothing is selected get no range and no PageText.
            if (range.isEmpty())
                continue;
            ranges.insert(page, range);
            selection.append(PageText {PageIndex(page), papyrion::selectedText(lines, range),
                selectionPieces(lines, range)});
        }
    }
    // Repaints when the highlighted ranges change, even if the text stays the same.
    if (ranges != _ranges)
        viewport()->update();
    _ranges = ranges;
    // An unchanged selection emits nothing, so pointer moves within one word stay quiet.
    if (selection == _selection)
        return;
    _selection = selection;
    QStringList texts;
    for (const PageText &page : std::as_const(_selection))
        texts.append(page.text);
    _selectedText = texts.join(QLatin1Char('\n'));
    // The focus page becomes current only when something is selected.
    if (!_selection.isEmpty())
        setCurrentPage(_focusPage + 1);
    Q_EMIT textSelectionChanged(_selection);
}

void PdfViewerView::clearSelection()
{
    // -1 ends the selection; updateSelection then clears the ranges and emits an empty selection
    // if there was one.
    _anchorPage = _focusPage = -1;
    updateSelection();
}

} // namespace papyrion
