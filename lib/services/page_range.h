#pragma once

#include <QList>
#include <QString>

namespace papyrion {

// Reads page ranges such as "1-3, 7, 12-" against a document of pageCount pages. Returns 0-based
// indexes in the order they were first named, each once. Parts that name no page are ignored;
// nothing is ever an error. Costs at most pageCount steps per range, however large its end.
QList<int> parsePageRange(const QString &text, int pageCount);

// Writes 0-based indexes back as compact 1-based ranges: {0,1,2,6} gives "1-3, 7".
QString formatPageRanges(const QList<int> &indexes);

} // namespace papyrion
