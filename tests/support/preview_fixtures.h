#pragma once

#include <QByteArray>
#include <QImage>

namespace papyrion::test {

// Pages with a red-framed annotation each: a preview of any of them has red pixels, a plain
// page's preview none.
QByteArray redPages(int count);
// Whether any pixel of image is clearly red.
bool hasRed(const QImage &image);

} // namespace papyrion::test
