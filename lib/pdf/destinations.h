#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <memory>
#include <optional>

class QPDFOutlineDocumentHelper;

namespace papyrion {

class PdfDocument;

// Where the destinations of one document lead: names looked up in /Dests and the /Names tree,
// pages found by object. It reads the page list when made: make a new one after pages change.
class Destinations
{
public:
    explicit Destinations(QPDF &qpdf);
    ~Destinations();

    // The destination of an outline entry or a link, from /Dest or a GoTo action, as written (an
    // array, a name or a string); null when it has none.
    static QPDFObjectHandle written(QPDFObjectHandle item);
    // The explicit destination array a written destination leads to; null when a name names
    // nothing.
    QPDFObjectHandle explicitOf(QPDFObjectHandle dest);
    // The 0-based page an explicit destination leads to, if it is a page of this document. A
    // number instead of a page object (as destinations into other files have it) is taken as
    // the index.
    std::optional<int> pageOf(QPDFObjectHandle dest) const;
    // Whether a written destination (not null) leads to no page of this document.
    bool leadsNowhere(QPDFObjectHandle written);

    QPDF &qpdf() { return _qpdf; }

private:
    QPDFOutlineDocumentHelper &helper();

    QPDF &_qpdf;
    std::map<QPDFObjGen, int> _pages;
    int _pageCount = 0;
    std::unique_ptr<QPDFOutlineDocumentHelper> _helper; // made on first named destination
};

// For after pages were removed: takes out the named destinations (/Dests, the /Names tree) and
// the links that lead to no page of the document any more. Throws what qpdf throws.
void dropDestinationsToMissingPages(PdfDocument &document);

// Writes the explicit destination in place of every named one of the document's links, so a link
// keeps its target when its pages are copied into another document. Throws what qpdf throws.
void resolveNamedLinks(PdfDocument &document);

} // namespace papyrion
