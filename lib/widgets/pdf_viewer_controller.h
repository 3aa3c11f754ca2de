#pragma once

#include "pdf/page_index.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace papyrion {

class PdfViewerView;

// How the zoom follows the view's size: the page as wide as the view, the whole page in view, or
// a percentage of the page's real size that stays as the view changes.
enum class ZoomMode { fitWidth, fitPage, custom };

// Drives the PDF viewer view that is shown now. It outlives the views: a new view is made for
// every revision of the document and attaches itself to the controller given to it, replacing
// the one before. Interface thread only.
class PdfViewerController : public QObject
{
    Q_OBJECT

public:
    // Zoom 1.0 shows a page as wide as the view.
    static constexpr double minimumZoom = 0.5;
    static constexpr double maximumZoom = 4.0;
    // zoom held between the limits; a value that is not finite gives fallback.
    static double clampZoom(double zoom, double fallback = 1.0);

    explicit PdfViewerController(QObject *parent = nullptr);

    // The attached view, or null.
    PdfViewerView *view() const;
    // The attached view's current page; none while no document is loaded.
    std::optional<PageIndex> currentPage() const;
    int pageCount() const;
    // The attached view's zoom; without a view, the last zoom set or shown.
    double zoomLevel() const { return _zoomLevel; }
    // Held between the limits; a value that is not finite is ignored. The view keeps its centre.
    // The zoom mode becomes custom.
    void setZoomLevel(double zoom);
    ZoomMode zoomMode() const { return _zoomMode; }
    // Fits the page's width (zoom 1.0), or the whole current page, and keeps it so as the view
    // resizes and for every later view.
    void fitWidth();
    void fitPage();
    // Shows pages at percent of their real size (100: a point is 1/72 inch at the screen's
    // logical resolution), held to the zoom limits, and keeps that size as the view resizes.
    void setZoomPercent(double percent);
    // The zoom as a percentage of the current page's real size; none while no view is loaded.
    std::optional<double> zoomPercent() const;
    // Takes up a remembered mode before any view is shown; percent counts for custom only.
    void restoreZoom(ZoomMode mode, std::optional<double> percent);
    // The percentage kept in custom mode.
    std::optional<double> keptPercent() const { return _keptPercent; }
    // Shows the top of a page (held to the document), or the place top points below it; before
    // the document has loaded, the page becomes the first page shown.
    void jumpToPage(PageIndex page, std::optional<double> top = std::nullopt);
    QString selectedText() const;
    void clearSelection();

Q_SIGNALS:
    // The zoom or the zoom mode changed.
    void zoomChanged();

private:
    friend class PdfViewerView;
    void attach(PdfViewerView *view);
    void detach(PdfViewerView *view);

    QPointer<PdfViewerView> _view;
    double _zoomLevel = 1.0;
    ZoomMode _zoomMode = ZoomMode::fitWidth;
    std::optional<double> _keptPercent;
};

} // namespace papyrion
