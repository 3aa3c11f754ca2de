/*
 * Lists the annotations of one page that a reader can point at. readAnnotations walks the page's
 * /Annots array and skips non-dictionaries, popups, widgets, links and entries without a valid
 * /Rect. It converts each rectangle from PDF user space, where y grows upward, into points from
 * the top-left of the page box. Text markup takes its bounds from quadBounds when its /QuadPoints
 * are complete. Text falls back from /Contents to the popup's, and /M is parsed as a PDF date.
 */
#include "pdf/annotation_list.h"

#include "pdf/pdf_date.h"
#include "pdf/pdf_document.h"

#include <algorithm>
#include <cmath>

namespace papyrion {

namespace {

// Empty both when the key is missing and when it holds something other than a string, such as a
// name or a number.
QString textOf(QPDFObjectHandle dictionary, const char *key)
{
    QPDFObjectHandle value = dictionary.getKey(key);
    return value.isString() ? QString::fromStdString(value.getUTF8Value()) : QString();
}

// The union of /QuadPoints in user space (y upward: bottom() is the highest y); null when there
// are no whole quadrilaterals of numbers.
QRectF quadBounds(QPDFObjectHandle points)
{
    if (!points.isArray() || points.getArrayNItems() < 8)
        return {};
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    // Trailing numbers that do not complete an eight-number quadrilateral are ignored: 10 entries
    // give count 8.
    const int count = points.getArrayNItems() / 8 * 8;
    for (int i = 0; i < count; i += 2) {
        QPDFObjectHandle x = points.getArrayItem(i);
        QPDFObjectHandle y = points.getArrayItem(i + 1);
        if (!x.isNumber() || !y.isNumber())
            return {};
        const double px = x.getNumericValue();
        const double py = y.getNumericValue();
        // The first point seeds every extreme, so no sentinel values are needed.
        minX = i == 0 ? px : std::min(minX, px);
        maxX = i == 0 ? px : std::max(maxX, px);
        minY = i == 0 ? py : std::min(minY, py);
        maxY = i == 0 ? py : std::max(maxY, py);
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

} // namespace

QList<AnnotationInfo> readAnnotations(PdfDocument &document, int pageIndex)
{
    const PageBox box = document.pageBox(pageIndex);
    QPDFObjectHandle annotations = document.page(pageIndex).getObjectHandle().getKey("/Annots");
    QList<AnnotationInfo> result;
    if (!annotations.isArray())
        return result;
    const int count = annotations.getArrayNItems();
    for (int i = 0; i < count; ++i) {
        QPDFObjectHandle annotation = annotations.getArrayItem(i);
        if (!annotation.isDictionary())
            continue;
        QPDFObjectHandle subtype = annotation.getKey("/Subtype");
        const QByteArray name
            = subtype.isName() ? QByteArray::fromStdString(subtype.getName()).mid(1) : QByteArray();
        if (name == "Popup" || name == "Widget" || name == "Link")
            continue;
        QPDFObjectHandle rect = annotation.getKey("/Rect");
        if (!rect.isRectangle())
            continue;
        const QPDFObjectHandle::Rectangle r = rect.getArrayAsRectangle();
        const double left = std::min(r.llx, r.urx);
        const double top = std::max(r.lly, r.ury);
        AnnotationInfo info;
        info.index = i;
        info.subtype = name;
        // Flips y against the page box. With box.ury 792 and a /Rect top of 700, the annotation
        // starts 92 points below the top of the visible box.
        info.bounds = QRectF(
            left - box.llx, box.ury - top, std::abs(r.urx - r.llx), std::abs(r.ury - r.lly));
        // Text markup covers its quadrilaterals, which some writers get right where they get
        // /Rect wrong.
        if (const QRectF quads = quadBounds(annotation.getKey("/QuadPoints")); !quads.isNull())
            info.bounds = QRectF(
                quads.left() - box.llx, box.ury - quads.bottom(), quads.width(), quads.height());
        info.contents = textOf(annotation, "/Contents");
        // A note whose text is kept only in its popup still shows that text.
        if (info.contents.isEmpty())
            info.contents = textOf(annotation.getKey("/Popup"), "/Contents");
        info.author = textOf(annotation, "/T");
        info.modified = fromPdfDate(textOf(annotation, "/M"));
        result.append(info);
    }
    return result;
}

} // namespace papyrion
