#pragma once

#include <QImage>
#include <QList>

namespace papyrion {

// Where a page's image can be cut across into bands that are read apart without losing a word:
// the rows, from the top, of up to bands - 1 cuts, each in the middle of a blank gap between
// lines, near the points that give bands of equal height of text. Fewer (none at all) where no
// gap lies near enough, and none for a page laid out in columns side by side, whose reading
// order a cut across them would change. image is read as greyscale.
QList<int> bandCuts(const QImage &image, int bands);

} // namespace papyrion
