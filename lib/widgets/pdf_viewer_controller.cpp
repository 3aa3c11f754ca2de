/*
 * Keeps the zoom mode, zoom level and kept percent across views. It forwards page, selection and
 * zoom requests to the view attached now, or gives defaults when none is attached. Views call
 * attach and detach, and the QPointer also turns null when the view is destroyed. Zoom requests
 * first set the controller's own state and then ask the view to apply it. The view reads the mode
 * and kept percent back from here, and writes the resulting zoom level into the controller
 * directly.
 */
#include "widgets/pdf_viewer_controller.h"

#include "widgets/pdf_viewer_view.h"

#include <algorithm>
#include <cmath>

namespace papyrion {

double PdfViewerController::clampZoom(double zoom, double fallback)
{
    // A NaN or infinite zoom gives fallback; any finite value is held between 0.5 and 4.0.
    if (!std::isfinite(zoom))
        return fallback;
    return std::clamp(zoom, minimumZoom, maximumZoom);
}

PdfViewerController::PdfViewerController(QObject *parent)
    : QObject(parent)
{ }

PdfViewerView *PdfViewerController::view() const
{
    return _view;
}

std::optional<PageIndex> PdfViewerController::currentPage() const
{
    return _view ? _view->currentPage() : std::nullopt;
}

int PdfViewerController::pageCount() const
{
    return _view ? _view->pageCount() : 0;
}

void PdfViewerController::setZoomLevel(double zoom)
{
    if (!std::isfinite(zoom))
        return;
    _zoomMode = ZoomMode::custom;
    _zoomLevel = clampZoom(zoom);
    if (_view)
        _view->setZoomLevel(_zoomLevel);
    // The percent the view shows after applying the zoom becomes the kept one, so later resizes
    // keep that real size. Without a loaded view it becomes none.
    _keptPercent = zoomPercent();
    Q_EMIT zoomChanged();
}

void PdfViewerController::fitWidth()
{
    _zoomMode = ZoomMode::fitWidth;
    // Fit width is zoom 1.0 by definition, so no view measurement is needed.
    _zoomLevel = 1.0;
    if (_view)
        _view->setZoomLevel(1.0);
    Q_EMIT zoomChanged();
}

void PdfViewerController::fitPage()
{
    _zoomMode = ZoomMode::fitPage;
    // keepZoomMode reads _zoomMode back from the controller, so the mode must be set before the
    // call.
    if (_view)
        _view->keepZoomMode();
    Q_EMIT zoomChanged();
}

void PdfViewerController::setZoomPercent(double percent)
{
    if (!std::isfinite(percent) || percent <= 0)
        return;
    _zoomMode = ZoomMode::custom;
    // Set before keepZoomMode because the view computes its zoom from this value. Afterwards it
    // becomes the percent actually shown, which is smaller or larger when the zoom limits held the
    // request back. Without a view, the requested percent stays.
    _keptPercent = percent;
    if (_view)
        _view->keepZoomMode();
    _keptPercent = zoomPercent().value_or(percent);
    Q_EMIT zoomChanged();
}

std::optional<double> PdfViewerController::zoomPercent() const
{
    return _view ? _view->zoomPercent() : std::nullopt;
}

void PdfViewerController::restoreZoom(ZoomMode mode, std::optional<double> percent)
{
    _zoomMode = mode;
    // Custom mode without a percent has nothing to keep, so it falls back to fit width.
    _keptPercent = mode == ZoomMode::custom ? percent : std::nullopt;
    if (mode == ZoomMode::custom && !percent)
        _zoomMode = ZoomMode::fitWidth;
}

void PdfViewerController::jumpToPage(PageIndex page, std::optional<double> top)
{
    if (_view)
        _view->jumpToPage(page, top);
}

QString PdfViewerController::selectedText() const
{
    return _view ? _view->selectedText() : QString();
}

void PdfViewerController::clearSelection()
{
    if (_view)
        _view->clearSelection();
}

void PdfViewerController::attach(PdfViewerView *view)
{
    _view = view;
    // The controller's level takes the new view's starting zoom.
    _zoomLevel = view->zoomLevel();
}

void PdfViewerController::detach(PdfViewerView *view)
{
    // Only the attached view detaches. An older view destroyed after a newer one attached leaves
    // the newer one in place.
    if (_view == view)
        _view = nullptr;
}

} // namespace papyrion
