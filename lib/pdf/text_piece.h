#pragma once

#include "pdf/page_index.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace papyrion {

// Some characters of one line of text: the box around them in the page frame of textLines()
// (points from the top-left of the visible page box, y downward, unrotated) and the way their
// line runs (TextLine::rotation: 0, 90, 180 or 270 degrees clockwise).
struct LinePiece
{
    QRectF bounds;
    int rotation = 0;

    friend bool operator==(const LinePiece &a, const LinePiece &b)
    {
        return a.bounds == b.bounds && a.rotation == b.rotation;
    }
    friend bool operator!=(const LinePiece &a, const LinePiece &b) { return !(a == b); }
};

// Text chosen on one page, by a selection or a search: what it reads (lines joined by a line
// feed) and one piece per line it touches, in reading order.
struct PageText
{
    PageIndex page;
    QString text;
    QList<LinePiece> pieces;

    friend bool operator==(const PageText &a, const PageText &b)
    {
        return a.page == b.page && a.text == b.text && a.pieces == b.pieces;
    }
    friend bool operator!=(const PageText &a, const PageText &b) { return !(a == b); }
};

// The pieces' bounds, in their order.
inline QList<QRectF> boundsOf(const QList<LinePiece> &pieces)
{
    QList<QRectF> bounds;
    bounds.reserve(pieces.size());
    for (const LinePiece &piece : pieces)
        bounds.append(piece.bounds);
    return bounds;
}

} // namespace papyrion
