#pragma once

#include "pdf/page_info.h"

#include <QList>
#include <QRect>
#include <QSizeF>

namespace papyrion {

// The viewer's continuous strip of pages, one below another, in content coordinates (logical
// pixels, origin at the strip's top-left). Every page is zoom × fitWidth wide, whatever its
// size in points, so at zoom 1.0 a page is exactly as wide as the view; pages narrower than the
// view are centred, and gap pixels separate them and frame the strip. Shapes that are not known
// yet are estimated from the first page. Indexes are 0-based.
class PdfViewerLayout
{
public:
    static constexpr int gap = 12;

    // Starts over with pageCount pages, all shaped like `first`.
    void reset(int pageCount, PageInfo first);
    // Records real shapes of the pages first, first + 1, …; false when nothing changed.
    bool setShapes(int first, const QList<PageInfo> &shapes);
    void setGeometry(int fitWidth, double zoom);

    int pageCount() const { return int(_shapes.size()); }
    const PageInfo &shape(int index) const { return _shapes.at(index); }
    // The page's displayed size in points: its visible box turned by its rotation.
    QSizeF displayedSize(int index) const;
    QRect pageRect(int index) const;
    QSize contentSize() const;
    // The page at content height y, or the next one below when y lies in a gap (the last page
    // below the strip's end); -1 without pages.
    int pageAtY(int y) const;
    // The page under a content point, or -1 in a gap or beside the pages.
    int pageAt(QPoint point) const;

private:
    void relayout();

    QList<PageInfo> _shapes;
    QList<int> _tops;
    QList<int> _heights;
    int _fitWidth = 0;
    double _zoom = 1.0;
    int _pageWidth = 0;
};

} // namespace papyrion
