#pragma once

#include "pdf/page_index.h"

#include <QList>
#include <QString>

namespace Poppler {
class Document;
} // namespace Poppler

namespace papyrion {

// The text of a document's pages: each page's lines in reading order (pageText), pages separated
// by a form feed. A page whose text passed its bounds (pdf/page_bounds.h) reads as empty and is
// listed in skipped, in page order.
struct DocumentText
{
    QString text;
    QList<PageIndex> skipped;
};

// Reads every page of document in turn, each within the default PageBounds.
DocumentText readDocumentText(const Poppler::Document &document);

} // namespace papyrion
