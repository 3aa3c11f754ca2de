#pragma once

#include "pdf/user_error.h"

#include <QList>

namespace papyrion {

class PdfDocument;

// qpdf failed part way through copying pages, their annotations or their fields, after the
// documents themselves were read. The message carries qpdf's words.
class PageCopyFailure : public UserError
{
public:
    using UserError::UserError;
};

// Rebuilds the document's page list in `order`, 0-based indexes of its current pages. The first
// time an index appears the page itself takes that place, so its fields, the links to it and the
// outline stay as they are; every further time a copy of it does (qpdf's shallow page copy: content
// and resources shared), with its own annotations and its own fields, which start with the
// original's values and are renamed where their names would clash (see copyAnnotations). Pages left
// out are removed together with the fields whose widgets sat only on them, the bookmarks, links
// and named destinations that led to them (a dropped bookmark's children take its place), and
// other references to them become null. Every page keeps its label (see PageStructure).
// Inherited page attributes are moved onto the pages.
// Throws UserError "Invalid page order: page {n} is outside the {count}-page document." for an
// index outside the document, before anything changes, and PageCopyFailure when qpdf fails.
void arrangePages(PdfDocument &document, const QList<int> &order);

// Appends every page of source to document, with its annotations and form fields; clashing field
// names are renamed (see copyAnnotations). The document keeps its own form settings and gains the
// source's default resources, /NeedAppearances and signature flags. Links between the appended
// pages (named ones too) and notes with their popups keep pointing at each other. The source's
// bookmarks follow the document's at the top level, and its page labels the document's (see
// PageStructure::writeAppended). source is changed (its named links resolved) and must stay loaded
// until document is saved: qpdf reads the copied stream data then. Throws PageCopyFailure.
void appendDocument(PdfDocument &document, PdfDocument &source);

} // namespace papyrion
