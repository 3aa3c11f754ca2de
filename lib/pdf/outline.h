#pragma once

#include "pdf/page_index.h"

#include <QList>
#include <QString>

#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <optional>

namespace papyrion {

class PdfDocument;

// One bookmark of a document's outline, as a tree: read it, change titles, pages or the tree
// itself, and write it back with writeOutline.
struct OutlineItem
{
    QString title;
    // The page it leads to; none when it leads to no page of its document: a web address,
    // another file, nothing at all, or a page that is gone (then pageMissing is true).
    std::optional<PageIndex> page;
    // It leads to a page that is no longer in the document (removed, or a destination name that
    // names nothing): such an entry points at no page.
    bool pageMissing = false;
    // Where on its page it leads: the top edge of the view in the page's user space (y upward),
    // when its destination names one.
    std::optional<double> top;
    // Shown with its children expanded.
    bool open = false;
    QList<OutlineItem> children;
    // The entry as read, so writing keeps its view on the page, colour, style and action; null
    // for a new item. It may belong to another document (see writeOutline).
    QPDFObjectHandle entry;
};

// The document's outline as a tree in reading order; empty when it has none. A loop or an entry
// that is not a dictionary ends its branch there. Throws what qpdf throws for damaged objects.
QList<OutlineItem> readOutline(PdfDocument &document);

// Replaces the document's outline with `items` (an empty list removes it), written as new entries
// whose /First /Last /Next /Prev /Parent /Count agree. An item keeps its entry's /Dest or GoTo
// action (a named one too) when that still leads to `page`; otherwise it leads to `page` with the
// entry's view (fit the page for a new item), as /Dest or a GoTo action as the entry had it. An
// item without a page keeps its entry's other action. Entries of another document are copied
// over: their named destinations become explicit ones. Items whose page is missing are written
// without destination: drop them first (withoutMissingPages).
void writeOutline(PdfDocument &document, const QList<OutlineItem> &items);

// The items without those whose page is missing, each replaced by its own children.
QList<OutlineItem> withoutMissingPages(const QList<OutlineItem> &items);

// Every item follows its page after pages moved: `newIndex` gives a page's new 0-based index from
// its old one, or none when it is gone (the item's page is then missing).
void followPages(QList<OutlineItem> &items, const std::function<std::optional<int>(int)> &newIndex);

// Whether any item of the tree has a missing page.
bool hasMissingPages(const QList<OutlineItem> &items);

// Where an item sits in a tree: its index among its siblings at each level, from the top level
// down. The empty path stands for the top level itself.
using OutlinePath = QList<int>;

// The item at path; null when there is none.
OutlineItem *outlineItemAt(QList<OutlineItem> &items, const OutlinePath &path);
// Moves the item at from, with its children, to be child number row of the item at parent (row
// counted before the move, held to the children; an empty parent is the top level). False,
// changing nothing, when either path leads nowhere or parent is the item itself or lies below it.
bool moveOutlineItem(
    QList<OutlineItem> &items, const OutlinePath &from, OutlinePath parent, int row);

} // namespace papyrion
