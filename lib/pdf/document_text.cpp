/*
 * Joins the text of each page of a poppler document, separated by form feeds, and lists the pages
 * whose text reading passed its bounds.
 */
#include "pdf/document_text.h"

#include "pdf/page_bounds.h"
#include "pdf/text_lines.h"

#include <poppler-qt6.h>

#include <memory>
#include <optional>

namespace papyrion {

DocumentText readDocumentText(const Poppler::Document &document)
{
    DocumentText read;
    const int count = document.numPages();
    for (int index = 0; index < count; ++index) {
        // Added even for pages that cannot be opened or are skipped, so page k's text always
        // follows k form feeds.
        if (index > 0)
            read.text += QLatin1Char('\f');
        const std::unique_ptr<Poppler::Page> page = document.page(index);
        if (!page)
            continue;
        PageWatch watch;
        if (const std::optional<QString> text = pageText(*page, watch))
            read.text += *text;
        else
            read.skipped.append(PageIndex(index));
    }
    return read;
}

} // namespace papyrion
