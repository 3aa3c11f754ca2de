#pragma once

#include <QString>

namespace papyrion {

// One rendered page preview: a PNG file on disk. In a list of them, item i shows page index i
// (0-based).
struct PageThumbnail
{
    QString file;

    bool operator==(const PageThumbnail &) const = default;
};

// A run of pages, 1-based, both ends included.
struct PageSpan
{
    int first = 1;
    int last = 1;

    bool operator==(const PageSpan &) const = default;
};

} // namespace papyrion
