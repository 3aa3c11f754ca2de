#pragma once

#include "pdf/text_lines.h"
#include "pdf/text_piece.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace papyrion {

// A run of words of one page in reading order, by flat index: the lines of textLines() one
// after another, each line's words in order. Empty when first is -1.
struct WordRange
{
    int first = -1;
    int last = -1;

    bool isEmpty() const { return first < 0; }
    bool operator==(const WordRange &) const = default;
};

// The words a drag from anchor to focus covers (points in the page frame): every word in reading
// order from the one nearest the anchor to the one nearest the focus. Empty when the page has no
// words, or when both ends are nearest the same word and neither lies on it.
WordRange wordsBetween(const QList<TextLine> &lines, QPointF anchor, QPointF focus);
// The words of one page of a selection that runs over several pages: from the word nearest from
// (or the page's first word when there is none) to the word nearest to (or its last word), in
// reading order. Empty when the page has no words.
WordRange wordsAcross(
    const QList<TextLine> &lines, std::optional<QPointF> from, std::optional<QPointF> to);
// The word under a point of the page frame (a point of slack around each word), or empty.
WordRange wordAt(const QList<TextLine> &lines, QPointF point);
// The words' text: words joined as their line joins them, lines joined by a line feed.
QString selectedText(const QList<TextLine> &lines, WordRange range);
// One piece per line the range touches, around its selected words, in the page frame.
QList<LinePiece> selectionPieces(const QList<TextLine> &lines, WordRange range);

} // namespace papyrion
