// Bookmarks: adding, renaming, removing and moving the entries of a document's outline.

#include "services/pdf_service.h"

#include "pdf/document_rewrite.h"
#include "pdf/outline.h"
#include "pdf/pdf_document.h"
#include "pdf/user_error.h"

namespace papyrion {

namespace {

// Thrown whenever a bookmark path no longer resolves to an outline item, so a stale path fails
// without changing the document.
UserError bookmarkGone()
{
    return UserError(QStringLiteral("That bookmark is no longer in the document."));
}

// Rewrites the document's outline as change leaves it.
template<typename Change> QByteArray changeOutline(const QByteArray &bytes, Change &&change)
{
    // The outline is read, changed and written back inside one rewrite; if change throws,
    // writeOutline is never reached and the rewrite is left by that exception.
    return rewriteDocument(bytes, [&](PdfDocument &document) {
        QList<OutlineItem> items = readOutline(document);
        change(items);
        writeOutline(document, items);
    });
}

// The first page an item or one of its children leads to, in reading order.
std::optional<int> firstPageOf(const OutlineItem &item)
{
    // Depth-first search: the item's own page wins over its children's. For example, an item with
    // no page whose first child has none but whose grandchild leads to page 4 yields 4.
    if (item.page)
        return item.page->value;
    for (const OutlineItem &child : item.children) {
        if (const auto page = firstPageOf(child))
            return page;
    }
    return std::nullopt;
}

} // namespace

std::pair<QByteArray, QList<int>> PdfService::addBookmark(
    const QByteArray &bytes, PageIndex page, const QString &title)
{
    // Stays at the end of the top-level list when no top-level item starts after the page.
    int row = 0;
    QByteArray result = rewriteDocument(bytes, [&](PdfDocument &document) {
        _checkPage(document, page);
        QList<OutlineItem> items = readOutline(document);
        row = int(items.size());
        // With top-level items first leading to pages 0, 3 and 7 and a new bookmark for page 5,
        // row becomes 2. An item on page 5 itself stays before it because the test is strict, and
        // items leading to no page are passed over.
        for (qsizetype i = 0; i < items.size(); ++i) {
            const auto first = firstPageOf(items.at(i));
            if (first && *first > page.value) {
                row = int(i);
                break;
            }
        }
        OutlineItem added;
        added.title = title;
        added.page = page;
        items.insert(row, std::move(added));
        writeOutline(document, items);
    });
    // The path is a single index because the bookmark is always added at the top level.
    return {std::move(result), QList<int> {row}};
}

QByteArray PdfService::renameBookmark(
    const QByteArray &bytes, const QList<int> &path, const QString &title)
{
    return changeOutline(bytes, [&](QList<OutlineItem> &items) {
        OutlineItem *item = outlineItemAt(items, path);
        // An empty path is refused whatever outlineItemAt returns for it.
        if (!item || path.isEmpty())
            throw bookmarkGone();
        item->title = title;
    });
}

QByteArray PdfService::deleteBookmark(const QByteArray &bytes, const QList<int> &path)
{
    return changeOutline(bytes, [&](QList<OutlineItem> &items) {
        // The item is checked before the parent lookup below, which dereferences its result with
        // no null test.
        if (path.isEmpty() || !outlineItemAt(items, path))
            throw bookmarkGone();
        // A one-element path removes from the top-level list. Otherwise it removes from the
        // children of the path without its last index: {2,0,1} removes row 1 from the children of
        // item {2,0}.
        QList<OutlineItem> &level = path.size() == 1
            ? items
            : outlineItemAt(items, path.mid(0, path.size() - 1))->children;
        level.removeAt(path.last());
    });
}

QByteArray PdfService::moveBookmark(
    const QByteArray &bytes, const QList<int> &from, const QList<int> &parent, int row)
{
    return changeOutline(bytes, [&](QList<OutlineItem> &items) {
        // An empty parent is not looked up, so only a non-empty parent has to exist.
        if (from.isEmpty() || !outlineItemAt(items, from)
            || (!parent.isEmpty() && !outlineItemAt(items, parent)))
            throw bookmarkGone();
        // moveOutlineItem returning false is reported only as an attempt to put a bookmark inside
        // itself.
        if (!moveOutlineItem(items, from, parent, row))
            throw UserError(QStringLiteral("A bookmark cannot go inside itself."));
    });
}

} // namespace papyrion
