#pragma once

#include "pdf/pdf_document.h"
#include "pdf/pdf_failure.h"

#include <QByteArray>

#include <utility>

namespace papyrion {

// Loads bytes, runs change(PdfDocument &) on the document and returns it saved as new bytes;
// bytes stay as they were. Signed bytes get the changes appended after them
// (PdfDocument::loadForEditing), so their signatures stay valid for their revision. Throws
// UserError: the load's sentence, change's own, or the PDF library's words as withPdfFailures()
// puts them.
template<typename Change> QByteArray rewriteDocument(const QByteArray &bytes, Change &&change)
{
    auto document = PdfDocument::loadForEditing(bytes);
    withPdfFailures([&] { std::forward<Change>(change)(document); });
    return document.save();
}

// rewriteDocument for a new document made from the bytes: written anew even when they are
// signed, so that it carries nothing that was left out of it in an earlier revision.
template<typename Change> QByteArray rewriteAsNewDocument(const QByteArray &bytes, Change &&change)
{
    auto document = PdfDocument::load(bytes);
    withPdfFailures([&] { std::forward<Change>(change)(document); });
    return document.save();
}

} // namespace papyrion
