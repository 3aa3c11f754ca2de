#pragma once

#include "pdf/page_gate.h"
#include "pdf/text_search.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace papyrion {

// What a document search found on one page.
struct PageMatches
{
    int pageIndex = 0; // 0-based
    bool hasText = false; // whether the page has any text at all
    bool tooComplex = false; // reading its text passed its bounds (pdf/page_bounds.h): not searched
    QList<TextMatch> matches; // in reading order, rectangles in the page frame of textLines()
};

// How a document search ended.
enum class DocumentSearchEnd {
    finished, // every page asked for was searched
    stopped, // onPage asked to stop
    unreadable, // poppler could not open the document with that password
};

// Searches pages first … last (0-based, inclusive, cut to the document's pages) of a PDF for
// query, matching each page's text as findText() does, and hands every page searched to onPage
// in page order. onPage runs on the calling thread and returns false to stop the search: nothing
// is reported after that. Pages are read ahead on one thread per core, each with its own copy
// of the document, each page within the default PageBounds. Blocks until the search ends; safe on
// any thread. A gate, when given, holds
// the search after its first pages (see PageGate).
DocumentSearchEnd searchDocument(const QByteArray &bytes, const QString &password,
    const QString &query, Qt::CaseSensitivity cs, int first, int last,
    const std::function<bool(PageMatches &&page)> &onPage, PageGate *gate = nullptr);

// What a search says when no page searched has any text.
QString noTextToSearchMessage();

} // namespace papyrion
