#pragma once

#include <QByteArray>

namespace papyrion::test {

// Three US Letter pages reading "Page 1", (page 2 below), "Page 3", made by hand in a few
// kilobytes. Page 2 draws "Laughs" and a form XObject that draws the next one twice, depth levels
// deep; the last draws "ha": 2^depth drawings of a word, beyond any bound from about 20 levels.
QByteArray makeLaughsPdf(int depth = 28);

// The same three pages, but page 2's content is one Flate stream that inflates to hundreds of
// megabytes: millions of words, each with a fill of the whole page, in a file of a few hundred
// kilobytes.
QByteArray makeContentBombPdf();

} // namespace papyrion::test
