#pragma once

#include "pdf/standard_fonts.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <qpdf/QPDFObjectHandle.hh>

#include <memory>

namespace papyrion {

class PdfDocument;

// A stroking pen: width in points; the colour's alpha is the stroke opacity.
struct PdfPen
{
    QColor color = Qt::black;
    double width = 1.0;
    bool round = false; // round caps and round joins; otherwise butt caps and miter joins
};

// Draws into one page's own content, like a QPainter.
//
// Coordinates are points in the page's unrotated frame, measured from the top-left corner of
// the visible page box (CropBox, else MediaBox), y downward; angles are degrees, positive turning
// clockwise on the page. Shapes are filled with the brush (when set) and then stroked with the
// pen (when set); text is filled with the brush. save()/restore() keep the transform, pen, brush
// and font.
//
// Nothing reaches the page until finish(), which appends one content stream that draws above the
// existing content (that content is wrapped in q/Q, so its graphics state cannot leak into ours)
// and adds the fonts, images and opacity states to the page's resources. Fonts are shared by the
// whole document (one object per face). One painter per page at a time; not thread-safe.
//
// A painter made with a size draws a new form XObject (an annotation's appearance) instead, in
// the same frame measured from the form's top-left corner; finishForm() returns it.
class PagePainter
{
public:
    // pageIndex is 0-based and must exist.
    PagePainter(PdfDocument &document, int pageIndex);
    // A form XObject of formSize points, with /BBox [0 0 width height].
    PagePainter(PdfDocument &document, QSizeF formSize);
    ~PagePainter();
    PagePainter(const PagePainter &) = delete;
    PagePainter &operator=(const PagePainter &) = delete;

    // The visible page box, unrotated, in points.
    double width() const;
    double height() const;

    void save();
    void restore();
    void translate(double dx, double dy);
    void rotate(double degrees);

    void setPen(const PdfPen &pen);
    void setNoPen();
    // A solid brush; the colour's alpha is the fill opacity.
    void setBrush(const QColor &color);
    void setNoBrush();
    void setFont(PdfFont font, double size);

    void drawLine(QPointF from, QPointF to);
    void drawRect(const QRectF &rect);
    void drawEllipse(const QRectF &rect);
    // An open arc of the ellipse inscribed in rect, stroked only. Angles in degrees, measured
    // clockwise from the positive x axis; a negative sweep runs anticlockwise.
    void drawArc(const QRectF &rect, double startDegrees, double sweepDegrees);
    // A closed polygon.
    void drawPolygon(const QList<QPointF> &points);
    // Draws the image scaled into target; an alpha channel becomes a soft mask.
    void drawImage(const QRectF &target, const QImage &image);

    // One line of text starting at the left end of its baseline.
    void drawText(QPointF baselineStart, const QString &text);
    // One line of text aligned in box: horizontally left, right or centred, vertically top, bottom
    // or centred (the line from ascender to descender is centred).
    void drawText(
        const QRectF &box, const QString &text, Qt::Alignment alignment = Qt::AlignCenter);

    // Width in points of one line of text as drawText draws it (the standard font's AFM widths,
    // or the Unicode font's for characters WinAnsi cannot encode). Thread-safe.
    static double textWidth(const QString &text, PdfFont font, double size);
    // Ascender above and descender below the baseline, both positive, in points.
    static double ascent(PdfFont font, double size);
    static double descent(PdfFont font, double size);

    // Writes what was drawn into the page. Call once; drawing after it is an error. Throws
    // UserError with qpdf's words when the page cannot be changed.
    void finish();
    // Of a form painter: the new form XObject (an indirect stream of the document) with what was
    // drawn and its resources. matrix becomes its /Matrix when given (six numbers). Call once.
    QPDFObjectHandle finishForm(const QList<double> &matrix = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace papyrion
