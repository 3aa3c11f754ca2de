#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>

namespace papyrion {

class PdfDocument;

// One annotation of a page as a reader points at it: where it is, and the text, author and time
// it carries, whichever program wrote it.
struct AnnotationInfo
{
    int index = -1; // its place in the page's /Annots array, 0-based
    QByteArray subtype; // "Text", "Highlight", "FreeText", ... (the name without its slash)
    // Where it lies in the page frame (points from the top-left of the visible box): the union
    // of its /QuadPoints when it has them, else its /Rect.
    QRectF bounds;
    QString contents; // its /Contents, or else its popup's; may be empty
    QString author; // its /T; may be empty
    QDateTime modified; // its /M in UTC; invalid when absent or unreadable

    bool isNote() const { return subtype == "Text"; }
};

// The annotations of one page (0-based) a reader can point at, in /Annots order: every one but
// popups, form widgets and links, which are parts of others or are used rather than read.
QList<AnnotationInfo> readAnnotations(PdfDocument &document, int pageIndex);

} // namespace papyrion
