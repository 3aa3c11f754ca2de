/*
 * Maps points in a page's frame to runs of words, and turns runs back into text and highlight
 * pieces. Every function walks the page's lines through forEachWord, which numbers the words by a
 * flat index in reading order. So a WordRange from wordsBetween, wordsAcross or wordAt indexes the
 * same words when passed to selectedText or selectionPieces with the same lines. Hit-testing rests
 * on nearestWord, which picks the word whose bounds lie closest to a point and records whether the
 * point lies on it.
 */
#include "widgets/pdf_text_selection.h"

#include <cmath>
#include <limits>

namespace papyrion {

namespace {

// Distance from the point to the rectangle, zero inside it or on its edge. On each axis the
// overshoot is taken on whichever side the point lies. Example: a rect spanning x 0..10, with the
// point at x 13 and inside vertically, gives dx 3, dy 0 and a distance of 3.
double distance(const QRectF &rect, QPointF point)
{
    const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
    const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
    return std::hypot(dx, dy);
}

// Calls f(flat index, line index, word) for every word in reading order.
template<typename F> void forEachWord(const QList<TextLine> &lines, F f)
{
    int flat = 0;
    for (int l = 0; l < lines.size(); ++l) {
        for (const TextWord &word : lines.at(l).words)
            f(flat++, l, word);
    }
}

// index stays -1 when the lines hold no words; inside is true only at distance zero.
struct Nearest
{
    int index = -1;
    bool inside = false;
};

Nearest nearestWord(const QList<TextLine> &lines, QPointF point)
{
    Nearest nearest;
    double best = std::numeric_limits<double>::infinity();
    forEachWord(lines, [&](int index, int, const TextWord &word) {
        const double d = distance(word.bounds, point);
        // Strict less-than keeps the earlier word in reading order on a tie, so of two overlapping
        // words both containing the point, the first wins.
        if (d < best) {
            best = d;
            nearest = Nearest {index, d == 0};
        }
    });
    return nearest;
}

} // namespace

WordRange wordsBetween(const QList<TextLine> &lines, QPointF anchor, QPointF focus)
{
    const Nearest from = nearestWord(lines, anchor);
    const Nearest to = nearestWord(lines, focus);
    // When both ends are nearest the same word and neither touches it, the gesture is a click or a
    // short drag beside the text, and it selects nothing. If either end lies on that word, the
    // word itself is selected.
    if (from.index < 0 || (from.index == to.index && !from.inside && !to.inside))
        return {};
    // The ends are ordered, so a drag upward gives the same range as a drag downward.
    return WordRange {std::min(from.index, to.index), std::max(from.index, to.index)};
}

WordRange wordsAcross(
    const QList<TextLine> &lines, std::optional<QPointF> from, std::optional<QPointF> to)
{
    int count = 0;
    for (const TextLine &line : lines)
        count += int(line.words.size());
    if (count == 0)
        return {};
    // A missing end stands for the page's first or last word; min and max order the result either
    // way.
    const int first = from ? nearestWord(lines, *from).index : 0;
    const int last = to ? nearestWord(lines, *to).index : count - 1;
    return WordRange {std::min(first, last), std::max(first, last)};
}

WordRange wordAt(const QList<TextLine> &lines, QPointF point)
{
    const Nearest nearest = nearestWord(lines, point);
    if (nearest.index < 0)
        return {};
    WordRange range;
    forEachWord(lines, [&](int index, int, const TextWord &word) {
        // Only the nearest word can match, and only if the point lies within one unit of its
        // bounds. Otherwise the range stays empty.
        if (index == nearest.index && word.bounds.adjusted(-1, -1, 1, 1).contains(point))
            range = WordRange {index, index};
    });
    return range;
}

QString selectedText(const QList<TextLine> &lines, WordRange range)
{
    QString text;
    int previousLine = -1;
    bool spaceAfterPrevious = false;
    forEachWord(lines, [&](int index, int line, const TextWord &word) {
        if (index < range.first || index > range.last)
            return;
        // Separators go only between words: a line feed when the line changes, a space when the
        // previous word has spaceAfter, and nothing otherwise.
        if (previousLine >= 0)
            text += line != previousLine ? QStringLiteral("\n")
                : spaceAfterPrevious     ? QStringLiteral(" ")
                                         : QString();
        text += word.text;
        previousLine = line;
        spaceAfterPrevious = word.spaceAfter;
    });
    return text;
}

QList<LinePiece> selectionPieces(const QList<TextLine> &lines, WordRange range)
{
    QList<LinePiece> pieces;
    int previousLine = -1;
    forEachWord(lines, [&](int index, int line, const TextWord &word) {
        if (index < range.first || index > range.last)
            return;
        // Each new line opens a piece with its first selected word, and later words on that line
        // widen it by union. A line therefore gives one rectangle, including the gaps between its
        // words.
        if (line != previousLine)
            pieces.append(LinePiece {word.bounds, lines.at(line).rotation});
        else
            pieces.last().bounds = pieces.last().bounds.united(word.bounds);
        previousLine = line;
    });
    return pieces;
}

} // namespace papyrion
