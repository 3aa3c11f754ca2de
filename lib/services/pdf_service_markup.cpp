// Markup, notes and stamps: annotations over selected text and sticky notes, and stamps and
// signature images drawn into the page content.

#include "services/pdf_service.h"

#include "pdf/document_rewrite.h"
#include "pdf/page_painter.h"
#include "pdf/pdf_date.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_failure.h"
#include "pdf/pdf_number.h"
#include "pdf/text_lines.h"
#include "pdf/text_search.h"
#include "pdf/user_error.h"

#include <QBuffer>
#include <QImageReader>

#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace papyrion {

namespace {

using Handle = QPDFObjectHandle;

Handle real(double value)
{
    // qpdf writes the number with at most 4 decimal places, which keeps the annotation
    // dictionaries short.
    return Handle::newReal(value, 4);
}

Handle name(const char *value)
{
    return Handle::newName(value);
}

// An annotation's /M: when it was last changed.
Handle modifiedNow()
{
    // The local current time in PDF date form, set whenever an annotation is created or edited.
    return Handle::newString(pdfDate(QDateTime::currentDateTime()).toStdString());
}

Handle colourArray(const QColor &colour)
{
    // DeviceRGB components from 0 to 1; the colour's alpha is dropped.
    return Handle::newArray({real(colour.redF()), real(colour.greenF()), real(colour.blueF())});
}

// The page's frame (top-left of the visible box, y downward) against PDF user space.
struct Frame
{
    PageBox box;
    int rotation = 0;

    QSizeF size() const { return {box.width(), box.height()}; }
    // The x axis keeps its direction from the box's left edge, while y is flipped from its top
    // edge. E.g. with llx 0 and ury 792, frame point (10, 20) maps to (10, 772).
    QPointF toPdf(QPointF p) const { return {box.llx + p.x(), box.ury - p.y()}; }
    Handle pdfRect(const QRectF &r) const
    {
        const QPointF a = toPdf(r.bottomLeft());
        const QPointF b = toPdf(r.topRight());
        // The frame's bottom-left maps to the lower PDF y and its top-right to the higher one, so
        // the array is [llx lly urx ury].
        return Handle::newArray(Handle::Rectangle(a.x(), a.y(), b.x(), b.y()));
    }
};

Frame frameOf(PdfDocument &document, int pageIndex)
{
    return Frame {document.pageBox(pageIndex), document.rotation(pageIndex)};
}

// A form XObject for an annotation's normal appearance.
Handle appearance(QPDF &qpdf, const QByteArray &content, Handle bbox, Handle resources = {})
{
    auto stream = qpdf.newStream(content.toStdString());
    auto dict = stream.getDict();
    dict.replaceKey("/Type", name("/XObject"));
    dict.replaceKey("/Subtype", name("/Form"));
    dict.replaceKey("/BBox", bbox);
    // Without resources the form still gets an empty /Resources dictionary.
    dict.replaceKey("/Resources", resources.isDictionary() ? resources : Handle::newDictionary());
    return stream;
}

void addAnnotation(PdfDocument &document, int pageIndex, Handle annotation)
{
    auto page = document.page(pageIndex).getObjectHandle();
    // /P ties the annotation to the page holding it.
    annotation.replaceKey("/P", page);
    auto annotations = page.getKey("/Annots");
    // A copy, in case another object shares the array.
    annotations = annotations.isArray() ? annotations.shallowCopy() : Handle::newArray();
    // Annotations in /Annots are stored as indirect objects, which also lets deleteAnnotation and
    // annotationAt find them by identity or object id.
    annotations.appendItem(document.qpdf().makeIndirectObject(annotation));
    page.replaceKey("/Annots", annotations);
}

struct Markup
{
    const char *subtype;
    QColor colour;
};

Markup markupFor(MarkupKind kind)
{
    switch (kind) {
    case MarkupKind::highlight:
        return {"/Highlight", QColor(255, 235, 59)};
    case MarkupKind::underline:
        return {"/Underline", QColor(33, 150, 243)};
    case MarkupKind::strikethrough:
        return {"/StrikeOut", QColor(211, 47, 47)};
    }
    // Each MarkupKind value returns above, so control never reaches here.
    Q_UNREACHABLE();
}

// The corners of a piece of a line as its reader sees it (top-left, top-right, bottom-left,
// bottom-right of the text, whichever way it runs on the page), in PDF user space: the
// QuadPoints order, and the sides an underline or strike-out line follows.
std::array<QPointF, 4> readingQuad(const Frame &frame, const LinePiece &piece)
{
    // The frame in which the text reads left to right, upright.
    const int upright = (360 - piece.rotation) % 360;
    const QRectF shown = QRectF(toDisplayedFrame(piece.bounds.topLeft(), frame.size(), upright),
        toDisplayedFrame(piece.bounds.bottomRight(), frame.size(), upright))
                             .normalized();
    std::array<QPointF, 4> quad {
        shown.topLeft(), shown.topRight(), shown.bottomLeft(), shown.bottomRight()};
    for (QPointF &corner : quad)
        corner = frame.toPdf(toPageFrame(corner, frame.size(), upright));
    return quad;
}

QByteArray markupAppearance(const Markup &markup, const std::array<QPointF, 4> &q)
{
    auto at = [](QPointF p) { return pdfNumber(p.x()) + ' ' + pdfNumber(p.y()); };
    const QColor &c = markup.colour;
    const QByteArray rgb
        = pdfNumber(c.redF()) + ' ' + pdfNumber(c.greenF()) + ' ' + pdfNumber(c.blueF());
    const auto &[topLeft, topRight, bottomLeft, bottomRight] = q;
    if (QByteArray(markup.subtype) == "/Highlight") {
        // The highlight is filled in the order top-left, top-right, bottom-right, bottom-left;
        // QuadPoints order (top-left, top-right, bottom-left, bottom-right) would cross itself.
        // /GS0 names the multiply state that addMarkup puts in the resources.
        return "/GS0 gs " + rgb + " rg " + at(topLeft) + " m " + at(topRight) + " l "
            + at(bottomRight) + " l " + at(bottomLeft) + " l h f\n";
    }
    // The vector from bottom to top of the text gives its height whichever way it runs. The stroke
    // is 7% of that height, at least 0.5, so a 12-point line gets 0.84.
    const QPointF up = topLeft - bottomLeft;
    const double height = std::hypot(up.x(), up.y());
    const double thickness = std::max(0.5, height * 0.07);
    QPointF from;
    QPointF to;
    if (QByteArray(markup.subtype) == "/Underline") {
        // The underline is lifted by one stroke width toward the top. A zero height gives no lift,
        // which avoids dividing by zero.
        const QPointF lift = height > 0 ? up * (thickness / height) : QPointF();
        from = bottomLeft + lift;
        to = bottomRight + lift;
    } else {
        // A strike-out runs through the midpoints of the left and right sides.
        from = (topLeft + bottomLeft) / 2;
        to = (topRight + bottomRight) / 2;
    }
    return rgb + " RG " + pdfNumber(thickness) + " w " + at(from) + " m " + at(to) + " l S\n";
}

// One annotation over the pieces of a page's text: a quadrilateral for each, /Rect their union.
void addMarkup(PdfDocument &document, int pageIndex, const Frame &frame, const PageText &text,
    const Markup &markup)
{
    QRectF bounds;
    QByteArray content;
    auto quadPoints = Handle::newArray();
    for (const LinePiece &piece : text.pieces) {
        // The union is taken in the page frame and becomes /Rect. Callers pass only texts with
        // pieces, so bounds is never left null.
        bounds = bounds.isNull() ? piece.bounds : bounds.united(piece.bounds);
        const auto quad = readingQuad(frame, piece);
        for (QPointF corner : quad) {
            quadPoints.appendItem(real(corner.x()));
            quadPoints.appendItem(real(corner.y()));
        }
        content += markupAppearance(markup, quad);
    }
    const Handle rect = frame.pdfRect(bounds);
    Handle resources;
    if (QByteArray(markup.subtype) == "/Highlight") {
        // Multiply keeps the text under the colour readable.
        auto multiply = Handle::newDictionary();
        multiply.replaceKey("/Type", name("/ExtGState"));
        multiply.replaceKey("/BM", name("/Multiply"));
        auto states = Handle::newDictionary();
        states.replaceKey("/GS0", multiply);
        resources = Handle::newDictionary();
        resources.replaceKey("/ExtGState", states);
    }
    auto appearances = Handle::newDictionary();
    // BBox equals /Rect and no /Matrix is set, so the appearance, drawn in PDF user-space
    // coordinates, lands exactly on the annotation.
    appearances.replaceKey("/N", appearance(document.qpdf(), content, rect, resources));

    auto annotation = Handle::newDictionary();
    annotation.replaceKey("/Type", name("/Annot"));
    annotation.replaceKey("/Subtype", name(markup.subtype));
    annotation.replaceKey("/Rect", rect);
    annotation.replaceKey("/QuadPoints", quadPoints);
    annotation.replaceKey("/C", colourArray(markup.colour));
    // The marked text also becomes the annotation's /Contents.
    annotation.replaceKey("/Contents", Handle::newUnicodeString(text.text.toStdString()));
    annotation.replaceKey("/F", Handle::newInteger(4)); // print
    annotation.replaceKey("/M", modifiedNow());
    annotation.replaceKey("/AP", appearances);
    addAnnotation(document, pageIndex, annotation);
}

// A yellow sheet with a folded corner and three lines, in a 24 × 24 box.
Handle noteAppearance(QPDF &qpdf)
{
    const QByteArray content = "0.8 w 1 0.7686 0 rg 0.55 0.4 0 RG\n"
                               "2 2 m 2 22 l 22 22 l 22 8 l 16 2 l h B\n"
                               "16 2 m 16 8 l 22 8 l S\n"
                               "1 w 0.35 0.25 0 RG 6 17 m 18 17 l 6 13 m 18 13 l 6 9 m 13 9 l S\n";
    // Drawn in a 0…24 box, matching the 24 × 24 /Rect that addNote gives the note.
    return appearance(qpdf, content, Handle::newArray(Handle::Rectangle(0, 0, 24, 24)));
}

// Draws a stamp glyph into box with a round pen and a solid brush of colour.
void drawGlyph(PagePainter &graphics, StampGlyph glyph, const QRectF &box, const QColor &colour)
{
    // The pen width is 10% of the box's shorter side, at least 0.6. p maps fractions of the box,
    // with y measured down from its top.
    const PdfPen pen {colour, std::max(0.1 * std::min(box.width(), box.height()), 0.6), true};
    auto p = [&](double fx, double fy) {
        return QPointF(box.left() + fx * box.width(), box.top() + fy * box.height());
    };
    // Each mode clears the other, so a stroked shape is not also filled and a filled one gets no
    // outline.
    auto stroked = [&] {
        graphics.setPen(pen);
        graphics.setNoBrush();
    };
    auto filled = [&] {
        graphics.setNoPen();
        graphics.setBrush(colour);
    };
    auto line = [&](double ax, double ay, double bx, double by) {
        stroked();
        graphics.drawLine(p(ax, ay), p(bx, by));
    };
    auto outlineEllipse = [&](double ax, double ay, double bx, double by) {
        stroked();
        graphics.drawEllipse(QRectF(p(ax, ay), p(bx, by)));
    };
    auto outlineRect = [&](double ax, double ay, double bx, double by) {
        stroked();
        graphics.drawRect(QRectF(p(ax, ay), p(bx, by)));
    };
    auto triangle = [&](QPointF a, QPointF b, QPointF c) {
        filled();
        graphics.drawPolygon({a, b, c});
    };

    switch (glyph) {
    case StampGlyph::check:
        line(0.16, 0.54, 0.40, 0.78);
        line(0.40, 0.78, 0.86, 0.20);
        break;
    case StampGlyph::cross:
        line(0.2, 0.2, 0.8, 0.8);
        line(0.8, 0.2, 0.2, 0.8);
        break;
    case StampGlyph::ban:
        outlineEllipse(0.1, 0.1, 0.9, 0.9);
        line(0.24, 0.24, 0.76, 0.76);
        break;
    case StampGlyph::eye:
        // An outlined lens is drawn with the same pen, then a filled pupil at the centre.
        PdfService::drawLens(graphics, pen, box);
        filled();
        graphics.drawEllipse(QRectF(p(0.4, 0.38), p(0.6, 0.62)));
        break;
    case StampGlyph::flag:
        line(0.24, 0.08, 0.24, 0.92);
        triangle(p(0.24, 0.14), p(0.84, 0.30), p(0.24, 0.46));
        break;
    case StampGlyph::clock:
        outlineEllipse(0.1, 0.1, 0.9, 0.9);
        line(0.5, 0.5, 0.5, 0.26);
        line(0.5, 0.5, 0.7, 0.6);
        break;
    case StampGlyph::doc:
        outlineRect(0.22, 0.1, 0.78, 0.9);
        for (double y : {0.34, 0.5, 0.66})
            line(0.34, y, 0.66, y);
        break;
    case StampGlyph::lock:
        stroked();
        graphics.drawArc(QRectF(p(0.3, 0.14), p(0.7, 0.54)), 180, 180);
        outlineRect(0.18, 0.46, 0.82, 0.9);
        break;
    case StampGlyph::pen:
        stroked();
        graphics.drawPolygon({p(0.28, 0.72), p(0.66, 0.14), p(0.82, 0.26), p(0.44, 0.84)});
        triangle(p(0.28, 0.72), p(0.44, 0.84), p(0.18, 0.92));
        break;
    case StampGlyph::star:
        filled();
        graphics.drawPolygon(PdfService::starPoints(box));
        break;
    case StampGlyph::inbox:
        line(0.5, 0.1, 0.5, 0.54);
        line(0.32, 0.36, 0.5, 0.54);
        line(0.68, 0.36, 0.5, 0.54);
        line(0.12, 0.56, 0.12, 0.88);
        line(0.12, 0.88, 0.88, 0.88);
        line(0.88, 0.88, 0.88, 0.56);
        break;
    case StampGlyph::badge:
        outlineEllipse(0.18, 0.06, 0.82, 0.7);
        triangle(p(0.34, 0.58), p(0.5, 0.7), p(0.38, 0.96));
        triangle(p(0.66, 0.58), p(0.5, 0.7), p(0.62, 0.96));
        line(0.36, 0.38, 0.46, 0.5);
        line(0.46, 0.5, 0.66, 0.22);
        break;
    }
}

} // namespace

QByteArray PdfService::markSelection(
    const QByteArray &bytes, const QList<PageText> &selection, MarkupKind kind)
{
    // An empty selection, or one whose pages all lack pieces, is refused before the document is
    // loaded.
    if (std::all_of(selection.begin(), selection.end(),
            [](const PageText &page) { return page.pieces.isEmpty(); }))
        throw UserError(QStringLiteral("Select some text in the document first."));
    const Markup markup = markupFor(kind);
    return rewriteDocument(bytes, [&](PdfDocument &document) {
        for (const PageText &text : selection) {
            if (text.pieces.isEmpty())
                continue;
            // A missing page throws inside the rewrite, so none of the marks are saved. Pages
            // without pieces are skipped.
            _checkPage(document, text.page);
            addMarkup(document, text.page.value, frameOf(document, text.page.value), text, markup);
        }
    });
}

QByteArray PdfService::markText(const QByteArray &bytes, PageIndex page, const QString &text,
    MarkupKind kind, Occurrences which)
{
    // Text that folds to nothing, such as "   ", is refused before loading.
    if (foldForSearch(text, Qt::CaseInsensitive).isEmpty())
        throw UserError(QStringLiteral("Select some text in the document first."));
    const Markup markup = markupFor(kind);
    return rewriteDocument(bytes, [&](PdfDocument &document) {
        _checkPage(document, page);
        QList<TextMatch> matches
            = findText(textLines(bytes, page.value), text, Qt::CaseInsensitive);
        if (matches.isEmpty()) {
            throw UserError(
                QStringLiteral("The selected text was not found on page %1.").arg(page.number()));
        }
        if (which == Occurrences::first)
            matches.resize(1);
        const Frame frame = frameOf(document, page.value);
        for (const TextMatch &match : std::as_const(matches))
            addMarkup(
                document, page.value, frame, PageText {page, match.text, match.pieces}, markup);
    });
}

QByteArray PdfService::addNote(
    const QByteArray &bytes, PageIndex page, QPointF position, const QString &text)
{
    const int pageIndex = page.value;
    return rewriteDocument(bytes, [&](PdfDocument &document) {
        _checkPage(document, page);
        const Frame frame = frameOf(document, pageIndex);
        const double side = 24;
        // Lower bounds last, so a page smaller than the note keeps it at the top-left.
        const double left
            = std::max(0.0, std::min(position.x(), std::max(frame.box.width() - side, 0.0)));
        const double top = std::max(
            0.0, std::min(position.y() - side, std::max(frame.box.height() - side, 0.0)));

        auto annotation = Handle::newDictionary();
        annotation.replaceKey("/Type", name("/Annot"));
        annotation.replaceKey("/Subtype", name("/Text"));
        annotation.replaceKey("/Rect", frame.pdfRect(QRectF(left, top, side, side)));
        annotation.replaceKey("/Contents", Handle::newUnicodeString(text.toStdString()));
        annotation.replaceKey("/C", colourArray(QColor(255, 196, 0)));
        annotation.replaceKey("/Name", name("/Note"));
        annotation.replaceKey("/T", Handle::newUnicodeString("Papyrion"));
        annotation.replaceKey("/M", modifiedNow());
        annotation.replaceKey("/Open", Handle::newBool(false));
        // Print, no zoom, no rotate: the icon stays upright and of one size on screen, hanging
        // from the rectangle's upper-left corner, as readers draw sticky notes anyway.
        annotation.replaceKey("/F", Handle::newInteger(4 | 8 | 16));
        auto appearances = Handle::newDictionary();
        appearances.replaceKey("/N", noteAppearance(document.qpdf()));
        annotation.replaceKey("/AP", appearances);
        addAnnotation(document, pageIndex, annotation);
    });
}

QList<QList<AnnotationInfo>> PdfService::readAnnotations(
    const QByteArray &bytes, const QByteArray &password)
{
    // The result has one list per page, in page order, with each list in the order the per-page
    // reader returns.
    PdfDocument document = PdfDocument::load(bytes, password);
    QList<QList<AnnotationInfo>> pages;
    const int count = document.pageCount();
    pages.reserve(count);
    for (int i = 0; i < count; ++i)
        pages.append(papyrion::readAnnotations(document, i));
    return pages;
}

namespace {

// The annotation at index of the page's /Annots, which must be one a reader points at (see
// readAnnotations) and, with noteOnly, a note.
Handle annotationAt(PdfDocument &document, PageIndex page, int index, bool noteOnly)
{
    // Only an index the reader lists can be edited or removed; any other index, or a non-note when
    // noteOnly is set, is refused as no longer there.
    const QList<AnnotationInfo> shown = readAnnotations(document, page.value);
    const auto found = std::find_if(shown.begin(), shown.end(),
        [index](const AnnotationInfo &info) { return info.index == index; });
    if (found == shown.end() || (noteOnly && !found->isNote()))
        throw UserError(
            QStringLiteral("The annotation is no longer on page %1.").arg(page.number()));
    // The index points into the raw /Annots array, which is the same numbering that
    // AnnotationInfo::index uses.
    return document.page(page.value).getObjectHandle().getKey("/Annots").getArrayItem(index);
}

} // namespace

QByteArray PdfService::editNote(
    const QByteArray &bytes, PageIndex page, int index, const QString &text)
{
    return rewriteDocument(bytes, [&](PdfDocument &document) {
        _checkPage(document, page);
        Handle note = annotationAt(document, page, index, true);
        const Handle contents = Handle::newUnicodeString(text.toStdString());
        note.replaceKey("/Contents", contents);
        note.replaceKey("/M", modifiedNow());
        // The popup's text is replaced only when /Popup resolves to a dictionary.
        if (Handle popup = note.getKey("/Popup"); popup.isDictionary())
            popup.replaceKey("/Contents", contents);
    });
}

QByteArray PdfService::deleteAnnotation(const QByteArray &bytes, PageIndex page, int index)
{
    return rewriteDocument(bytes, [&](PdfDocument &document) {
        _checkPage(document, page);
        Handle annotation = annotationAt(document, page, index, false);
        const Handle popup = annotation.getKey("/Popup");
        auto pageObject = document.page(page.value).getObjectHandle();
        auto kept = Handle::newArray();
        // Annotations are dropped by identity, and the popup by object id. An empty result removes
        // /Annots instead of leaving an empty array.
        for (Handle item : pageObject.getKey("/Annots").getArrayAsVector()) {
            const bool isPopup
                = popup.isIndirect() && item.isIndirect() && item.getObjGen() == popup.getObjGen();
            if (!item.isSameObjectAs(annotation) && !isPopup)
                kept.appendItem(item);
        }
        if (kept.getArrayNItems() > 0)
            pageObject.replaceKey("/Annots", kept);
        else
            pageObject.removeKey("/Annots");
    });
}

QByteArray PdfService::clearAnnotations(const QByteArray &bytes)
{
    return rewriteDocument(bytes, [&](PdfDocument &document) {
        QPDFAcroFormDocumentHelper form(document.qpdf());
        std::set<QPDFObjGen> fields;
        int removed = 0;
        for (auto &page : document.pages()) {
            auto kept = QPDFObjectHandle::newArray();
            for (auto &annotation : page.getAnnotations()) {
                if (annotation.getSubtype() == "/Widget") {
                    auto field = form.getFieldForAnnotation(annotation);
                    // A signature that was made stays: removing it would break it.
                    if (field.getFieldType() == "/Sig" && field.getValue().isDictionary()) {
                        kept.appendItem(annotation.getObjectHandle());
                        continue;
                    }
                    auto topLevel = field.getTopLevelField();
                    if (topLevel.getObjectHandle().isDictionary())
                        fields.insert(topLevel.getObjectHandle().getObjGen());
                }
                // Counts every annotation dropped. When the count is zero the throw below aborts
                // the rewrite, so nothing is saved.
                ++removed;
            }
            if (kept.getArrayNItems() > 0)
                page.getObjectHandle().replaceKey("/Annots", kept);
            else
                page.getObjectHandle().removeKey("/Annots");
        }
        if (removed == 0)
            throw UserError(QStringLiteral("There are no annotations to remove."));
        // Fields whose widgets are gone can no longer be seen or filled: drop them too.
        if (!fields.empty())
            form.removeFormFields(fields);
    });
}

double PdfService::fitFontSize(const QString &text, double maxWidth, double base)
{
    // The size starts at 70% of base, capped at 72, so a base of 40 starts at 28 and steps down
    // 27, 26, …. If even 6 is too wide, 6 is returned anyway.
    double size = std::min(0.7 * base, 72.0);
    while (size > 6 && PagePainter::textWidth(text, PdfFont::helveticaBold, size) > maxWidth)
        size -= 1;
    return std::max(size, 6.0);
}

QByteArray PdfService::stampPage(const QByteArray &bytes, PageIndex page, const QString &label,
    const QColor &colour, StampGlyph glyph, const PlacementRatio &ratio)
{
    const int pageIndex = page.value;
    return rewriteDocument(bytes, [&](PdfDocument &document) {
        _checkPage(document, page);
        PagePainter graphics(document, pageIndex);
        const double pageWidth = graphics.width();
        const double pageHeight = graphics.height();
        QColor opaque = colour.toRgb();
        opaque.setAlpha(255);

        // The lower limit wins on a page too narrow for both.
        const double w = std::max(60.0, std::min(ratio.width * pageWidth, 0.95 * pageWidth));
        const double h = 0.32 * w;
        // The stamp is built around the origin, so translating to the placement point and then
        // rotating turns it about its own centre. For w 200: h 64, margin 10.24, a glyph square of
        // 43.52 from x −89.76, and text from x −36 to 89.76 (125.76 wide).
        const QRectF frame(-w / 2, -h / 2, w, h);
        const double m = 0.16 * h;
        const QRectF glyphBox(-w / 2 + m, -h / 2 + m, h - 2 * m, h - 2 * m);
        const double textLeft = glyphBox.right() + m;
        const QRectF textBox(textLeft, -h / 2, w / 2 - m - textLeft, h);
        // Four points of padding are kept inside the text box, and the width never goes below 1.
        // The font starts from 70% of the stamp height.
        const double fontSize = fitFontSize(label, std::max(textBox.width() - 4, 1.0), h);

        graphics.save();
        // ratio.x and ratio.y are fractions of the page's width and height.
        graphics.translate(ratio.x * pageWidth, ratio.y * pageHeight);
        graphics.rotate(ratio.rotation);
        // The frame line is w / 75 wide, at least 1.5 points.
        graphics.setPen(PdfPen {opaque, std::max(w / 75, 1.5)});
        graphics.setNoBrush();
        graphics.drawRect(frame);
        drawGlyph(graphics, glyph, glyphBox, opaque);
        // Text is drawn with the brush and no pen, so glyphs are filled, not outlined.
        graphics.setNoPen();
        graphics.setBrush(opaque);
        graphics.setFont(PdfFont::helveticaBold, fontSize);
        graphics.drawText(textBox, label, Qt::AlignCenter);
        // Restore comes before finish so the translation and rotation do not carry beyond the
        // stamp.
        graphics.restore();
        graphics.finish();
    });
}

QList<QPointF> PdfService::starPoints(const QRectF &box)
{
    const QPointF c = box.center();
    // The outer radius is 48% of the shorter side; the inner radius is 40% of that.
    const double outer = 0.48 * std::min(box.width(), box.height());
    const double inner = 0.4 * outer;
    QList<QPointF> points;
    for (int k = 0; k < 10; ++k) {
        const double radius = k % 2 == 0 ? outer : inner;
        // Points are 36° apart, starting at −90°, which with y downward puts point 0 straight
        // above the centre.
        const double angle = k * M_PI / 5 - M_PI / 2;
        points.append(QPointF(c.x() + std::cos(angle) * radius, c.y() + std::sin(angle) * radius));
    }
    return points;
}

void PdfService::drawLens(PagePainter &graphics, const PdfPen &pen, const QRectF &box)
{
    const QPointF c = box.center();
    // a is the eye's half-width and s the height of each arc above or below the centre line.
    const double a = 0.42 * box.width();
    const double s = 0.2 * box.height();
    graphics.setPen(pen);
    graphics.setNoBrush();
    // A box with no width or no height degenerates to a straight line.
    if (s <= 0 || a <= 0) {
        graphics.drawLine(QPointF(c.x() - a, c.y()), QPointF(c.x() + a, c.y()));
        return;
    }
    // rho is the radius of a circle through both corners (±a, 0) with its arc s from the centre
    // line; d is how far that circle's centre lies beyond the line. E.g. a 5, s 2 gives rho 7.25,
    // d 5.25 and theta ≈ 46.4°.
    const double rho = (a * a + s * s) / (2 * s);
    const double d = rho - s;
    const double theta = std::atan2(d, a) * 180 / M_PI;
    const QSizeF square(2 * rho, 2 * rho);
    // Each arc spans 180 − 2θ degrees, the angle the two corners subtend at that arc's centre. The
    // circle centred below the line gives the upper lid, and the mirrored one gives the lower lid.
    graphics.drawArc(
        QRectF(QPointF(c.x() - rho, c.y() + d - rho), square), theta + 180, 180 - 2 * theta);
    graphics.drawArc(
        QRectF(QPointF(c.x() - rho, c.y() - d - rho), square), 180 - theta, -(180 - 2 * theta));
}

QByteArray PdfService::stampSignature(
    const QByteArray &bytes, const QByteArray &image, PageIndex page, const PlacementRatio &ratio)
{
    const int pageIndex = page.value;
    return rewriteDocument(bytes, [&](PdfDocument &document) {
        _checkPage(document, page);
        QBuffer buffer;
        buffer.setData(image);
        QImageReader reader(&buffer, "png");
        const QImage picture = reader.read();
        // The zero-width check also keeps the height-to-width division below from dividing by
        // zero.
        if (picture.isNull() || picture.width() == 0) {
            throw UserError(QStringLiteral("The signature image could not be read: %1.")
                                .arg(reader.errorString()));
        }
        PagePainter graphics(document, pageIndex);
        const double pageWidth = graphics.width();
        // The width is a fraction of the page width, kept between 30 points and the full page
        // width. The height follows the picture's aspect ratio: a 400 × 100 image at w 120 gets h
        // 30.
        const double w = std::max(30.0, std::min(ratio.width * pageWidth, pageWidth));
        const double h = w * picture.height() / picture.width();
        graphics.save();
        graphics.translate(ratio.x * pageWidth, ratio.y * graphics.height());
        if (ratio.rotation != 0)
            graphics.rotate(ratio.rotation);
        graphics.drawImage(QRectF(-w / 2, -h / 2, w, h), picture);
        graphics.restore();
        graphics.finish();
    });
}

} // namespace papyrion
