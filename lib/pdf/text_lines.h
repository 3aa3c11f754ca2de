#pragma once

#include "pdf/page_info.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace Poppler {
class Page;
}

namespace papyrion {

class PageWatch;

// One word as poppler's text extractor reports it; bounds in the page frame (below).
// characters holds the box of each character of text, in the same frame, or nothing when poppler
// counts the word's characters differently from text (characters beyond the BMP).
struct TextWord
{
    QString text;
    QRectF bounds;
    bool spaceAfter = false;
    QList<QRectF> characters;
};

// One line of text: its words joined (a space where poppler reports one), in reading order.
// bounds is the union of the words' bounds. rotation is the way the text runs in the page frame,
// in degrees clockwise: 0 left to right, 90 top to bottom, 180 right to left (upside down), 270
// bottom to top. A line too short to tell is taken to read upright on the displayed page.
struct TextLine
{
    QString text;
    QRectF bounds;
    QList<TextWord> words;
    int rotation = 0;
};

// The text lines of a page, in poppler's reading order. Rectangles are in the page's unrotated
// frame: points from the top-left corner of the visible page box, y downward, whatever the
// page's /Rotate. Shared by the text-markup matcher and the viewer's text selection, so what a
// user selects is what the matcher finds. Safe on any thread for pages of different documents.
// Nothing when watch stopped the reading (watch.passedBound() tells whether the page is too
// complex).
std::optional<QList<TextLine>> textLines(const Poppler::Page &page, PageWatch &watch);
// The same within the default bounds (PageBounds); no lines for a page that passes them.
QList<TextLine> textLines(const Poppler::Page &page);

// Loads the document with poppler and returns the lines of one page (0-based). Throws UserError
// when poppler cannot read the document, the page does not exist or passes the default bounds.
QList<TextLine> textLines(const QByteArray &bytes, int pageIndex);

// A page's text as lines in reading order, each ended by a line feed when there are several;
// nothing when watch stopped the reading.
std::optional<QString> pageText(const Poppler::Page &page, PageWatch &watch);

// The part of word's box that holds its characters first … last (0-based, inclusive), on a line
// that runs rotation degrees (TextLine::rotation): the union of those characters' boxes, across
// the line as high as the word; in proportion to the characters when poppler gave no boxes.
QRectF characterSpan(const TextWord &word, int rotation, int first, int last);

// Converts a rectangle from poppler's displayed frame (the page turned by its rotation, as
// poppler reports text boxes and page sizes) to the unrotated page frame. unrotatedSize is the
// page's width × height before rotation; rotation is 0, 90, 180 or 270 (clockwise).
QRectF toPageFrame(const QRectF &displayed, QSizeF unrotatedSize, int rotation);
// The same for one point, and back from the page frame to the displayed frame.
QPointF toPageFrame(QPointF displayed, QSizeF unrotatedSize, int rotation);
QPointF toDisplayedFrame(QPointF onPage, QSizeF unrotatedSize, int rotation);

// The page's visible box in points, unrotated, and its display rotation (0, 90, 180 or 270):
// poppler's displayed size turned back. Reading it makes poppler load that page's object.
PageInfo pageShape(const Poppler::Page &page);

} // namespace papyrion
