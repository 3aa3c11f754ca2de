#pragma once

#include "pdf/standard_fonts.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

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
class PagePainter
{
public:
    // pageIndex is 0-based and must exist.
    PagePainter(PdfDocument &document, int pageIndex);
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

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace papyrion
