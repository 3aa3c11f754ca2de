#pragma once

#include "pdf/outline.h"
#include "pdf/page_labels.h"

#include <QList>

namespace papyrion {

class PdfDocument;

// A document's outline and page labels, read before its pages change and written back after, so
// every page keeps its bookmarks and its label.
class PageStructure
{
public:
    // An outline or page labels too damaged to read are left as they are (a warning is logged):
    // they must not stop a page operation.
    static PageStructure read(PdfDocument &document);

    // For after the document's pages became `origins`: for each page now, the 0-based index it
    // had when this was read, or -1 for a new blank page. A bookmark leads to the first page that
    // came from its page; one whose page is gone is dropped and its children take its place (an
    // outline that lost nothing stays as it is); links and named destinations that led to a page
    // now gone are removed. Labels: see PageLabels::arranged. Throws what qpdf throws.
    void writeArranged(PdfDocument &document, const QList<int> &origins) const;
    // For after source's pages were appended to the document this was read from: its bookmarks
    // follow ours at the top level, and its labels ours (plain page numbers for a document
    // without labels, so each part keeps the numbers it showed). Throws what qpdf throws.
    void writeAppended(PdfDocument &document, const PageStructure &source) const;

    const QList<OutlineItem> &outline() const { return _outline; }
    const PageLabels &labels() const { return _labels; }

private:
    int _pageCount = 0;
    bool _readable = true;
    QList<OutlineItem> _outline;
    PageLabels _labels;
};

} // namespace papyrion
