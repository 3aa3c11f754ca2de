#include "widgets/pdf_viewer_controller.h"

#include "widgets/pdf_viewer_view.h"

#include <algorithm>
#include <cmath>

namespace papyrion {

double PdfViewerController::clampZoom(double zoom, double fallback)
{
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
    _zoomLevel = clampZoom(zoom);
    if (_view)
        _view->setZoomLevel(_zoomLevel);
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
    _zoomLevel = view->zoomLevel();
}

void PdfViewerController::detach(PdfViewerView *view)
{
    if (_view == view)
        _view = nullptr;
}

} // namespace papyrion
