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

} // namespace papyrion
