#pragma once

#include "pdf/text_lines.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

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
// The word under a point of the page frame (a point of slack around each word), or empty.
WordRange wordAt(const QList<TextLine> &lines, QPointF point);
// The words' text: words joined as their line joins them, lines joined by a line feed.
QString selectedText(const QList<TextLine> &lines, WordRange range);
// One rectangle per line the range touches, around its selected words, in the page frame.
QList<QRectF> selectionRects(const QList<TextLine> &lines, WordRange range);

} // namespace papyrion
