#pragma once

#include "pdf/annotation_list.h"
#include "pdf/page_index.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace papyrion {

// The annotations of a document's pages as the viewer points at them: which one lies under a
// point, and the words its bubble shows. Points are in the page frame of the view.
class PageAnnotations
{
public:
    // By page, 0-based; a page beyond the list has none.
    void setPages(const QList<QList<AnnotationInfo>> &pages) { _pages = pages; }
    bool isEmpty() const { return _pages.isEmpty(); }

    // The annotation under point, the last drawn (topmost) first; a point of slack around each.
    // An annotation without text is found only when it is a note.
    std::optional<AnnotationInfo> at(PageIndex page, QPointF point) const;

    // What hovering shows: the text, then a line "Author · time" (each part when known, the
    // time local, in the locale's short form); empty when there is nothing to show.
    static QString bubbleText(const AnnotationInfo &annotation);

private:
    QList<QList<AnnotationInfo>> _pages;
};

} // namespace papyrion
