#pragma once

#include <QList>

namespace papyrion {

// One page's shape. width and height are the visible page box (CropBox, else MediaBox) in
// points, unrotated; rotation is the display rotation, always 0, 90, 180 or 270.
struct PageInfo
{
    double width = 0;
    double height = 0;
    int rotation = 0;

    bool operator==(const PageInfo &) const = default;
};

// A document's shape: pageCount == pages.size(); annotationCount sums every page's annotations;
// encrypted: it carries encryption (with a user password, an owner password or both).
struct DocumentInfo
{
    int pageCount = 0;
    QList<PageInfo> pages;
    int annotationCount = 0;
    bool encrypted = false;
};

} // namespace papyrion
