#pragma once

#include "pdf/page_index.h"
#include "pdf/page_renderer.h"
#include "widgets/page_annotations.h"
#include "widgets/pdf_text_selection.h"
#include "widgets/pdf_viewer_layout.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>
#include <optional>

namespace papyrion {

class PdfViewerController;

// How a viewer starts.
struct PdfViewerOptions
{
    QString password; // empty: none
    PageIndex firstPage {}; // held to the document
    double firstZoom = 1.0; // held between the controller's limits
};

// Shows a PDF from bytes in memory: pages one below another, centred, with a gap, each page as
// wide as zoom × the view's width. Pages are rendered by poppler on a thread of their own at the
// screen's pixel density, only those in or near view; a grey page number stands in for a page
// until it arrives; a page whose drawing passes its bounds (pdf/page_bounds.h) shows one sentence
// saying so instead, for as long as the view lives. The user scrolls with the wheel, zooms with
// Ctrl+wheel (unless turned off), selects words by dragging or double-clicking, and copies them
// with Ctrl+C. Hovering an annotation with text shows its text, author and time in a bubble; its
// context menu offers "Edit…" for a note and "Delete annotation".
//
// Page points reported by the view are in the page's own unrotated frame: points from the
// top-left corner of the visible page box, y downward, whatever the page's /Rotate.
class PdfViewerView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // Starts loading bytes at once; the outcome arrives as documentLoaded or documentLoadFailed.
    // The view attaches itself to controller (which may be null).
    PdfViewerView(const QByteArray &bytes, const PdfViewerOptions &options,
        PdfViewerController *controller = nullptr, QWidget *parent = nullptr);
    ~PdfViewerView() override;

    bool isLoaded() const { return _loaded; }
    int pageCount() const { return _loaded ? _layout.pageCount() : 0; }
    // None until the document has loaded.
    std::optional<PageIndex> currentPage() const;
    double zoomLevel() const { return _zoom; }
    // Held between 0.5 and 4.0, a value that is not finite is ignored; keeps the view's centre.
    void setZoomLevel(double zoom);
    // The zoom as a percentage of the current page's real size at the screen's logical
    // resolution; none before loading.
    std::optional<double> zoomPercent() const;
    // Applies the controller's zoom mode: the width, the whole current page, or the kept
    // percentage. Done by itself after loading and on every resize.
    void keepZoomMode();
    // Brings the top of a page (held to the document), or the place top points below it (page
    // points), to the top of the view and makes it the current page; before loading, the page
    // becomes the first page shown.
    void jumpToPage(PageIndex page, std::optional<double> top = std::nullopt);
    // Ctrl+wheel zooms while this is on (the default); while off, the view leaves Ctrl+wheel
    // events to its parent and does not scroll for them.
    bool isWheelZoomEnabled() const { return _wheelZoom; }
    void setWheelZoomEnabled(bool enabled) { _wheelZoom = enabled; }
    // The selected words' text, pages joined by a line feed, and the selection page by page.
    QString selectedText() const { return _selectedText; }
    const QList<PageText> &selection() const { return _selection; }
    void clearSelection();
    // Where a page is drawn, in the viewport's logical pixels; null when there is no such page.
    QRect pageRect(PageIndex page) const;
    // Found text to mark: rectangles in page points (the page frame) by page. The current ones
    // are drawn stronger; no page = none.
    void setFindHighlights(const QHash<PageIndex, QList<QRectF>> &byPage);
    void setCurrentFindHighlight(std::optional<PageIndex> page, const QList<QRectF> &rects);
    // The annotations to point at, by page; set again for each version shown.
    void setAnnotations(const QList<QList<AnnotationInfo>> &byPage);
    // The annotation at a point of a page (page points), topmost first; see PageAnnotations.
    std::optional<AnnotationInfo> annotationAt(PageIndex page, QPointF position) const;
    // Scrolls so that rect (page points) of a page is in view, centred when it was not, and
    // makes that page the current page.
    void revealArea(PageIndex page, const QRectF &rect);
    // Where rect (page points) of a page is drawn, with the zoom and the page's rotation, in the
    // viewport's logical pixels; null when there is no such page.
    QRectF viewRect(PageIndex page, const QRectF &rect) const;
    // The pages that show in the viewport, first and last (0-based); none before loading.
    std::optional<std::pair<PageIndex, PageIndex>> pagesInView() const;

    // A point of a page held as a fraction of the page, and where it sits in the viewport.
    struct Anchor
    {
        int page = -1; // 0-based; -1: none
        QPointF fraction;
        QPoint at;
    };
    // Where the view stands: the page point at its top-left corner. Another view of the same
    // document (the next version) moves there with moveTo, once loaded; before, it does nothing.
    Anchor place() const { return anchorAt(QPoint(0, 0)); }
    void moveTo(const Anchor &place);

    // Whether the page shows the placeholder of a page too complex to draw.
    bool isTooComplex(PageIndex page) const { return _tooComplex.contains(page.value); }

    // A user sentence for a load failure.
    static QString describe(PdfLoadFailure failure);

Q_SIGNALS:
    void documentLoaded(int pageCount);
    void documentLoadFailed(papyrion::PdfLoadFailure failure, const QString &description);
    // The current page changed: the page filling most of the view, the page jumped to, or the
    // page where text was just selected.
    void currentPageChanged(papyrion::PageIndex page);
    void zoomChanged(double zoomLevel);
    // A click on a page that did not drag: the page and the point in page points.
    void tapped(papyrion::PageIndex page, QPointF position);
    // The selection changed: its words page by page (which need not include the current page),
    // each with its text and its pieces of lines; empty when the selection is cleared.
    void textSelectionChanged(const QList<papyrion::PageText> &selection);
    // The context menu of an annotation (its index in the page's /Annots) was used.
    void annotationEditRequested(papyrion::PageIndex page, int index);
    void annotationDeleteRequested(papyrion::PageIndex page, int index);
    // Every page in view has just been drawn from its final image, for the first time since the
    // view last moved, zoomed or resized.
    void viewportComplete();
    // The pages moved in the viewport: it scrolled, zoomed or resized, or a page's shape was read.
    void pagesMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Tile
    {
        QImage image;
        quint64 lastUse = 0;
    };

    void onOpened(int pageCount, PageInfo firstPage);
    void onFailed(PdfLoadFailure failure);
    void onShapesRead(int first, const QList<PageInfo> &shapes);
    void onTileRendered(const PageJob &job, const QImage &image, PageInfo shape);
    void onTextRead(int pageIndex, const QList<TextLine> &lines);

    QRect visibleArea() const;
    Anchor anchorAt(QPoint viewportPoint) const;
    void relayout(const Anchor &anchor);
    void updateScrollRanges();
    void scrollTo(QPoint contentPoint);
    void applyZoom(double zoom, QPoint around);
    void updateCurrentPage();
    void setCurrentPage(int pageNumber);

    QList<PageJob> tilesFor(int pageIndex, const QRect &area, qreal dpr) const;
    void scheduleJobs();
    void sendJobs();
    void insertTile(const PageJob &job, const QImage &image);
    void paintPage(QPainter &painter, int pageIndex, qreal dpr, bool *complete);

    QPointF toPagePoint(int pageIndex, QPointF viewportPoint) const;
    // A rectangle of page points as drawn, in content pixels relative to the page's corner.
    QRectF toShownRect(int pageIndex, const QRectF &onPage) const;
    void updateSelection();
    bool inSelection(int pageIndex) const;
    // The page under a viewport point, -1 for none, and the annotation there.
    std::optional<AnnotationInfo> annotationUnder(QPointF viewportPoint, int *page) const;
    void showBubble(QMouseEvent *event);

    QPointer<PdfViewerController> _controller;
    std::unique_ptr<PageRenderer> _renderer;
    PdfViewerLayout _layout;
    bool _loaded = false;
    int _firstPage = 1; // 1-based
    int _currentPage = 0; // 1-based; 0 until loaded
    double _zoom = 1.0;
    bool _wheelZoom = true;
    bool _programmaticScroll = false;
    bool _inRelayout = false;

    QHash<PageJob, Tile> _tiles;
    QSet<int> _tooComplex; // pages whose drawing passed its bounds
    qint64 _tileBytes = 0;
    quint64 _useClock = 0;
    QSet<PageJob> _wanted;
    QTimer _jobTimer;
    QHash<int, QList<TextLine>> _text;
    QList<int> _textOrder; // least recently read first
    bool _completeReported = false; // viewportComplete sent since the view last moved
    qreal _dpr = 0;

    bool _pressed = false;
    bool _dragging = false;
    QPointF _pressPos;
    int _pressPage = -1;
    // A drag runs from the anchor on one page to the focus on the same or another page; -1: none.
    int _anchorPage = -1;
    int _focusPage = -1;
    bool _selectWord = false;
    QPointF _anchorPoint;
    QPointF _focusPoint;
    QHash<int, WordRange> _ranges; // by page index
    QList<PageText> _selection;
    QString _selectedText;

    PageAnnotations _annotations;

    QHash<PageIndex, QList<QRectF>> _findHighlights;
    int _currentFindPage = -1;
    QList<QRectF> _currentFind;
};

} // namespace papyrion
