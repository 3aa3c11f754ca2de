#pragma once

#include "pdf/text_lines.h"
#include "pdf/text_piece.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace papyrion {

// One occurrence of a searched text on a page: the text as the page has it (line breaks as
// spaces) and one piece per line it covers, around exactly its characters.
struct TextMatch
{
    QString text;
    QList<LinePiece> pieces;

    QList<QRectF> rects() const { return boundsOf(pieces); }
};

// text as a search compares it: every run of white space one space, no space at either end, and
// case folded unless cs is Qt::CaseSensitive.
QString foldForSearch(const QString &text, Qt::CaseSensitivity cs);

// Every occurrence of query in a page's lines, in reading order, not overlapping. The lines are
// read as one text, lines joined by a space, so a phrase is found across a line break; case and
// runs of white space are folded as foldForSearch does. A match that covers part of a word gets
// the boxes of those characters (see characterSpan). Nothing for an empty query.
QList<TextMatch> findText(
    const QList<TextLine> &lines, const QString &query, Qt::CaseSensitivity cs);

} // namespace papyrion
