/*
 * Reads through poppler what the renderer needs to show a document: each page's shape and
 * annotation count, its page labels and its outline, and separately counts the pages poppler can
 * load. Each function opens its own copy of the source with openPopplerFile. When that fails,
 * readRendered passes the failure on and drawablePageCount gives none.
 */
#include "pdf/rendered_reading.h"

#include "pdf/text_lines.h"

#include <poppler-qt6.h>

#include <memory>

namespace papyrion {

namespace {

Bookmark bookmarkOf(const Poppler::OutlineItem &item, int pageCount)
{
    Bookmark bookmark;
    bookmark.title = item.name();
    bookmark.open = item.isOpen();
    if (const QSharedPointer<const Poppler::LinkDestination> destination = item.destination()) {
        // Destinations are 1-based, so pageNumber 1 becomes page 0; one outside 1..pageCount
        // leaves the bookmark without a page.
        const int page = destination->pageNumber() - 1;
        if (page >= 0 && page < pageCount)
            bookmark.page = PageIndex(page);
    }
    const QVector<Poppler::OutlineItem> children = item.children();
    for (const Poppler::OutlineItem &child : children)
        bookmark.children.append(bookmarkOf(child, pageCount));
    return bookmark;
}

} // namespace

RenderedReading readRendered(const RenderSource &source)
{
    const PopplerFile file = openPopplerFile(source);
    RenderedReading reading;
    if (!file.document) {
        reading.failure = file.failure;
        return reading;
    }
    Poppler::Document &document = *file.document;
    DocumentInfo info;
    info.encrypted = document.isEncrypted();
    info.pageCount = document.numPages();
    bool labelled = false;
    QStringList labels;
    for (int i = 0; i < info.pageCount; ++i) {
        PageInfo shape;
        const std::unique_ptr<Poppler::Page> page = document.page(i);
        if (page) {
            shape = pageShape(*page);
            info.annotationCount += int(page->annotations().size());
            labels.append(page->label());
            // Labels stay one per page, so index i is page i. They are kept only when some label
            // is set and differs from the page's plain number, such as "iii" on page 3, so a
            // document labelled 1, 2, 3 and so on gets none.
            labelled
                = labelled || (!labels.last().isEmpty() && labels.last() != QString::number(i + 1));
        } else {
            // A page the page tree names but that cannot be read: shown blank, Letter sized.
            shape.width = 612;
            shape.height = 792;
            labels.append(QString());
        }
        info.pages.append(shape);
    }
    if (labelled)
        info.pageLabels = labels;
    const QVector<Poppler::OutlineItem> outline = document.outline();
    for (const Poppler::OutlineItem &item : outline)
        info.outline.append(bookmarkOf(item, info.pageCount));
    reading.info = info;
    return reading;
}

std::optional<int> drawablePageCount(const RenderSource &source)
{
    const PopplerFile file = openPopplerFile(source);
    if (!file.document)
        return std::nullopt;
    int count = 0;
    // A page counts when poppler returns it; the page object is freed at once.
    for (int i = 0; i < file.document->numPages(); ++i)
        count += file.document->page(i) ? 1 : 0;
    return count;
}

} // namespace papyrion
