/*
 * Reads a document's outline and page labels before its pages change, then writes them back
 * afterwards. A failed read is logged, and the structure is marked unreadable so that neither
 * writer touches the document. writeArranged maps each original page to the first new page that
 * came from it. It drops destinations to pages that are gone and rewrites the outline only when it
 * lost a page. writeAppended shifts the source's bookmarks past our pages and joins both outlines
 * and both sets of labels.
 */
#include "pdf/page_structure.h"

#include "pdf/destinations.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_logging.h"

#include <exception>
#include <vector>

namespace papyrion {

PageStructure PageStructure::read(PdfDocument &document)
{
    PageStructure structure;
    structure._pageCount = document.pageCount();
    try {
        structure._outline = readOutline(document);
        structure._labels = PageLabels::read(document);
    } catch (const std::exception &error) {
        qCWarning(lcPdf) << "Bookmarks and page labels left as they are:" << error.what();
        structure._readable = false;
        structure._outline.clear();
        structure._labels = PageLabels::plain(structure._pageCount);
    }
    return structure;
}

void PageStructure::writeArranged(PdfDocument &document, const QList<int> &origins) const
{
    if (!_readable)
        return;
    if (_labels.isFromDocument())
        _labels.arranged(origins).write(document);
    std::vector<int> firstUse(size_t(_pageCount), -1);
    bool anyGone = false;
    for (int i = 0; i < origins.size(); ++i) {
        const int origin = origins.at(i);
        // Blank pages (-1) and out-of-range origins are skipped, and a repeated origin keeps its
        // first index. For example, origins [2,-1,0,2] over three pages give firstUse [2,-1,0], so
        // page 1 is gone.
        if (origin >= 0 && origin < int(firstUse.size()) && firstUse[size_t(origin)] < 0)
            firstUse[size_t(origin)] = i;
    }
    for (const int use : firstUse)
        anyGone = anyGone || use < 0;
    if (anyGone)
        dropDestinationsToMissingPages(document);
    if (_outline.isEmpty())
        return;
    QList<OutlineItem> outline = _outline;
    followPages(outline, [&](int page) -> std::optional<int> {
        if (page < 0 || page >= int(firstUse.size()) || firstUse[size_t(page)] < 0)
            return std::nullopt;
        return firstUse[size_t(page)];
    });
    // An outline that lost no page is left as the document has it, even though its copy was
    // remapped.
    if (hasMissingPages(outline))
        writeOutline(document, withoutMissingPages(outline));
}

void PageStructure::writeAppended(PdfDocument &document, const PageStructure &source) const
{
    if (!_readable || !source._readable)
        return;
    if (_labels.isFromDocument() || source._labels.isFromDocument()) {
        PageLabels labels = _labels;
        labels.append(source._labels);
        labels.write(document);
    }
    if (source._outline.isEmpty())
        return;
    // Source page 0 becomes page _pageCount, so with five pages here it becomes 5.
    const int offset = _pageCount;
    QList<OutlineItem> appended = source._outline;
    followPages(appended, [offset](int page) -> std::optional<int> { return page + offset; });
    writeOutline(document, withoutMissingPages(_outline + appended));
}

} // namespace papyrion
