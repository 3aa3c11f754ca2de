/*
 * Keeps one PageInfo per page and derives from them each page's top and height in a vertical
 * strip. Every change (reset, setShapes with a real change, setGeometry) ends in relayout.
 * relayout recomputes the common page width from zoom and fit width, then stacks the pages with
 * gap pixels before, between and after them. pageRect, contentSize, pageAtY and pageAt read these
 * cached lists. pageRect, shape and displayedSize take indexes that the caller must keep below
 * pageCount.
 */
#include "widgets/pdf_viewer_layout.h"

#include <algorithm>
#include <cmath>

namespace papyrion {

namespace {

PageInfo usable(PageInfo shape)
{
    // Zero, negative or NaN sizes (the negated comparisons also catch NaN) become a fixed 612 ×
    // 792 point shape that keeps its rotation. This way relayout never divides by a zero width.
    if (!(shape.width > 0) || !(shape.height > 0))
        return PageInfo {612, 792, shape.rotation};
    return shape;
}

} // namespace

void PdfViewerLayout::reset(int pageCount, PageInfo first)
{
    // A negative count gives an empty strip.
    _shapes = QList<PageInfo>(std::max(pageCount, 0), usable(first));
    relayout();
}

bool PdfViewerLayout::setShapes(int first, const QList<PageInfo> &shapes)
{
    bool changed = false;
    for (int i = 0; i < shapes.size(); ++i) {
        const int index = first + i;
        // Indexes outside the strip are skipped, so shapes that run past the last page are
        // ignored.
        if (index < 0 || index >= _shapes.size())
            continue;
        const PageInfo shape = usable(shapes.at(i));
        if (!(_shapes.at(index) == shape)) {
            _shapes[index] = shape;
            changed = true;
        }
    }
    // Relayout only on a real change, so repeated reports of known shapes move nothing.
    if (changed)
        relayout();
    return changed;
}

void PdfViewerLayout::setGeometry(int fitWidth, double zoom)
{
    _fitWidth = std::max(fitWidth, 0);
    _zoom = zoom;
    relayout();
}

QSizeF PdfViewerLayout::displayedSize(int index) const
{
    const PageInfo &shape = _shapes.at(index);
    const bool turned = shape.rotation == 90 || shape.rotation == 270;
    return turned ? QSizeF(shape.height, shape.width) : QSizeF(shape.width, shape.height);
}

void PdfViewerLayout::relayout()
{
    // At least one pixel wide. Example: zoom 1.5 and a fit width of 800 give 1200.
    _pageWidth = std::max(1, int(std::lround(_zoom * _fitWidth)));
    _tops.resize(_shapes.size());
    _heights.resize(_shapes.size());
    int top = gap;
    for (int i = 0; i < _shapes.size(); ++i) {
        const QSizeF size = displayedSize(i);
        // Height follows the displayed aspect ratio. Example: a page 1200 wide showing 612 × 792
        // points is 1200 × 792 / 612 = 1552.9, which rounds to 1553.
        const int height = std::max(1, int(std::lround(_pageWidth * size.height() / size.width())));
        _tops[i] = top;
        _heights[i] = height;
        top += height + gap;
    }
}

QRect PdfViewerLayout::pageRect(int index) const
{
    // Centred in the content width. When the page is wider than the fit width, the content is as
    // wide as the page and left is 0.
    const int left = std::max(0, (contentSize().width() - _pageWidth) / 2);
    return QRect(left, _tops.at(index), _pageWidth, _heights.at(index));
}

QSize PdfViewerLayout::contentSize() const
{
    // Without pages the content keeps the view's width, so no horizontal range appears.
    if (_shapes.isEmpty())
        return QSize(_fitWidth, 0);
    const int bottom = _tops.last() + _heights.last() + gap;
    return QSize(std::max(_fitWidth, _pageWidth), bottom);
}

int PdfViewerLayout::pageAtY(int y) const
{
    if (_shapes.isEmpty())
        return -1;
    // The first page whose bottom lies below y.
    int low = 0;
    int high = int(_shapes.size()) - 1;
    // Binary search over page bottoms. Example: page 0 at top 12 and 1553 high ends at 1565, and
    // page 1 starts at 1577. A y of 1570 lies in the gap between them and gives page 1.
    while (low < high) {
        const int middle = (low + high) / 2;
        if (_tops.at(middle) + _heights.at(middle) > y)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

int PdfViewerLayout::pageAt(QPoint point) const
{
    const int index = pageAtY(point.y());
    // pageAtY may name the page below a gap; contains rejects the gap and the margins beside the
    // page.
    return index >= 0 && pageRect(index).contains(point) ? index : -1;
}

} // namespace papyrion
