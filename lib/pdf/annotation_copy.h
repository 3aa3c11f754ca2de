#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <vector>

class QPDFAcroFormDocumentHelper;

namespace papyrion {

// A page placed in a document and the page it was made from, in the same document or another.
struct PageCopy
{
    QPDFObjectHandle original;
    QPDFObjectHandle copy;
};

// Gives every copy its own copies of its original's annotations and form fields, replacing
// whatever annotations the copy held. `target` is the form of the document the copies are in;
// `source` that of the originals' document (the same helper when they are in one document).
//
// All pages go through qpdf's annotation copy in one pass, so a field whose widgets lie on several
// of the pages stays one field with all those widgets; a widget whose page is not among them is
// left out of the copied field. Copied fields whose fully qualified names clash with the target's
// are renamed as qpdf does ("email" → "email+1", the same suffix for every copy of one name), so
// two documents' fields never merge into one. Beyond what qpdf does, every copied annotation's /P
// names its new page, and a note's /Popup, its popup's /Parent and a reply's /IRT name the copies
// made here; between documents, a link to one of the copied pages leads to that page's copy.
//
// Build the target's field index (QPDFAcroFormDocumentHelper::getFormFields) before any copy
// joins the page tree, or qpdf takes the copied widgets for fields of their own. Throws what
// qpdf throws.
void copyAnnotations(QPDFAcroFormDocumentHelper &target, QPDFAcroFormDocumentHelper &source,
    const std::vector<PageCopy> &pages);

} // namespace papyrion
