#pragma once

#include "pdf/page_index.h"

#include <QList>
#include <QString>

namespace papyrion {

// Reads page ranges such as "1-3, 7, 12-" against a document of pageCount pages. Returns the
// pages in the order they were first named, each once. Parts that name no page are ignored;
// nothing is ever an error. Costs at most pageCount steps per range, however large its end.
QList<PageIndex> parsePageRange(const QString &text, int pageCount);

// Writes pages back as compact ranges of page numbers: the first three and the seventh page give
// "1-3, 7".
QString formatPageRanges(const QList<PageIndex> &pages);

} // namespace papyrion
