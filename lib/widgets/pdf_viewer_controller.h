#pragma once

#include "pdf/page_index.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace papyrion {

class PdfViewerView;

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
    void setZoomLevel(double zoom);
    // Shows the top of a page (held to the document), or the place top points below it; before
    // the document has loaded, the page becomes the first page shown.
    void jumpToPage(PageIndex page, std::optional<double> top = std::nullopt);
    QString selectedText() const;
    void clearSelection();

private:
    friend class PdfViewerView;
    void attach(PdfViewerView *view);
    void detach(PdfViewerView *view);

    QPointer<PdfViewerView> _view;
    double _zoomLevel = 1.0;
};

} // namespace papyrion
