#include "widgets/pdf_viewer_layout.h"

#include <algorithm>
#include <cmath>

namespace papyrion {

namespace {

PageInfo usable(PageInfo shape)
{
    if (!(shape.width > 0) || !(shape.height > 0))
        return PageInfo {612, 792, shape.rotation};
    return shape;
}

} // namespace

void PdfViewerLayout::reset(int pageCount, PageInfo first)
{
    m_shapes = QList<PageInfo>(std::max(pageCount, 0), usable(first));
    relayout();
}

bool PdfViewerLayout::setShapes(int first, const QList<PageInfo> &shapes)
{
    bool changed = false;
    for (int i = 0; i < shapes.size(); ++i) {
        const int index = first + i;
        if (index < 0 || index >= m_shapes.size())
            continue;
        const PageInfo shape = usable(shapes.at(i));
        if (!(m_shapes.at(index) == shape)) {
            m_shapes[index] = shape;
            changed = true;
        }
    }
    if (changed)
        relayout();
    return changed;
}

void PdfViewerLayout::setGeometry(int fitWidth, double zoom)
{
    m_fitWidth = std::max(fitWidth, 0);
    m_zoom = zoom;
    relayout();
}

QSizeF PdfViewerLayout::displayedSize(int index) const
{
    const PageInfo &shape = m_shapes.at(index);
    const bool turned = shape.rotation == 90 || shape.rotation == 270;
    return turned ? QSizeF(shape.height, shape.width) : QSizeF(shape.width, shape.height);
}

void PdfViewerLayout::relayout()
{
    m_pageWidth = std::max(1, int(std::lround(m_zoom * m_fitWidth)));
    m_tops.resize(m_shapes.size());
    m_heights.resize(m_shapes.size());
    int top = gap;
    for (int i = 0; i < m_shapes.size(); ++i) {
        const QSizeF size = displayedSize(i);
        const int height
            = std::max(1, int(std::lround(m_pageWidth * size.height() / size.width())));
        m_tops[i] = top;
        m_heights[i] = height;
        top += height + gap;
    }
}

QRect PdfViewerLayout::pageRect(int index) const
{
    const int left = std::max(0, (contentSize().width() - m_pageWidth) / 2);
    return QRect(left, m_tops.at(index), m_pageWidth, m_heights.at(index));
}

QSize PdfViewerLayout::contentSize() const
{
    if (m_shapes.isEmpty())
        return QSize(m_fitWidth, 0);
    const int bottom = m_tops.last() + m_heights.last() + gap;
    return QSize(std::max(m_fitWidth, m_pageWidth), bottom);
}

int PdfViewerLayout::pageAtY(int y) const
{
    if (m_shapes.isEmpty())
        return -1;
    // The first page whose bottom lies below y.
    int low = 0;
    int high = int(m_shapes.size()) - 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (m_tops.at(middle) + m_heights.at(middle) > y)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

int PdfViewerLayout::pageAt(QPoint point) const
{
    const int index = pageAtY(point.y());
    return index >= 0 && pageRect(index).contains(point) ? index : -1;
}

} // namespace papyrion
