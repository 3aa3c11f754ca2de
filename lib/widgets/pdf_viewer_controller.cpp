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
    return m_view;
}

int PdfViewerController::pageNumber() const
{
    return m_view ? m_view->currentPage() : 0;
}

int PdfViewerController::pageCount() const
{
    return m_view ? m_view->pageCount() : 0;
}

void PdfViewerController::setZoomLevel(double zoom)
{
    if (!std::isfinite(zoom))
        return;
    m_zoomLevel = clampZoom(zoom);
    if (m_view)
        m_view->setZoomLevel(m_zoomLevel);
}

void PdfViewerController::jumpToPage(int pageNumber)
{
    if (m_view)
        m_view->jumpToPage(pageNumber);
}

QString PdfViewerController::selectedText() const
{
    return m_view ? m_view->selectedText() : QString();
}

void PdfViewerController::clearSelection()
{
    if (m_view)
        m_view->clearSelection();
}

void PdfViewerController::attach(PdfViewerView *view)
{
    m_view = view;
    m_zoomLevel = view->zoomLevel();
}

void PdfViewerController::detach(PdfViewerView *view)
{
    if (m_view == view)
        m_view = nullptr;
}

} // namespace papyrion
