/*
 * Works out where PDF destinations lead, and prunes or rewrites them. Destinations indexes the
 * pages by object once, at construction. It creates the outline helper only when a name must be
 * looked up, and it turns a written destination into an explicit array and then into a page index.
 * dropDestinationsToMissingPages filters links, then /Dests, then the /Names destination tree.
 * resolveNamedLinks writes resolved arrays into links.
 */
#include "pdf/destinations.h"

#include "pdf/pdf_document.h"

#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>

#include <string>
#include <vector>

namespace papyrion {

namespace {

using Object = QPDFObjectHandle;

bool isGoTo(Object action)
{
    return action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo");
}

bool isLink(Object annotation)
{
    return annotation.isDictionary() && annotation.getKey("/Subtype").isNameAndEquals("/Link");
}

} // namespace

Destinations::Destinations(QPDF &qpdf)
    : _qpdf(qpdf)
{
    // Page i of getAllPages maps to index i; _pageCount bounds the integer page numbers that
    // pageOf accepts.
    const auto pages = qpdf.getAllPages();
    for (size_t i = 0; i < pages.size(); ++i)
        _pages.emplace(pages[i].getObjGen(), int(i));
    _pageCount = int(pages.size());
}

Destinations::~Destinations() = default;

Object Destinations::written(Object item)
{
    // /Dest takes precedence: an item that has both /Dest and a GoTo action is read by its /Dest
    // only.
    Object dest = item.getKey("/Dest");
    if (dest.isNull()) {
        Object action = item.getKey("/A");
        if (isGoTo(action))
            dest = action.getKey("/D");
    }
    return dest;
}

Object Destinations::explicitOf(Object dest)
{
    if (dest.isName() || dest.isString())
        dest = helper().resolveNamedDest(dest);
    // A name may lead to a dictionary whose /D holds the explicit array.
    if (dest.isInitialized() && dest.isDictionary())
        dest = dest.getKey("/D");
    return dest.isInitialized() && dest.isArray() ? dest : Object::newNull();
}

std::optional<int> Destinations::pageOf(Object dest) const
{
    if (!dest.isArray() || dest.getArrayNItems() < 1)
        return std::nullopt;
    Object page = dest.getArrayItem(0);
    if (page.isIndirect()) {
        const auto found = _pages.find(page.getObjGen());
        if (found != _pages.end())
            return found->second;
    } else if (page.isInteger() && page.getIntValue() >= 0 && page.getIntValue() < _pageCount) {
        return int(page.getIntValue());
    }
    return std::nullopt;
}

bool Destinations::leadsNowhere(Object written)
{
    // A null destination does not count as leading nowhere, so items with no destination at all
    // are kept.
    return !written.isNull() && !pageOf(explicitOf(written));
}

QPDFOutlineDocumentHelper &Destinations::helper()
{
    if (!_helper)
        _helper = std::make_unique<QPDFOutlineDocumentHelper>(_qpdf);
    return *_helper;
}

void dropDestinationsToMissingPages(PdfDocument &document)
{
    QPDF &qpdf = document.qpdf();
    Destinations destinations(qpdf);
    // Links first: they may name destinations that go below.
    for (auto &page : document.pages()) {
        Object page_ = page.getObjectHandle();
        Object annots = page_.getKey("/Annots");
        if (!annots.isArray())
            continue;
        std::vector<Object> kept;
        for (auto annotation : annots.aitems()) {
            // Annotations that are not links are always kept; a link is dropped only when its
            // destination reaches no page.
            if (!isLink(annotation)
                || !destinations.leadsNowhere(Destinations::written(annotation)))
                kept.push_back(annotation);
        }
        if (kept.size() != size_t(annots.getArrayNItems()))
            page_.replaceKey("/Annots", Object::newArray(kept));
    }

    Object root = qpdf.getRoot();
    Object dests = root.getKey("/Dests");
    if (dests.isDictionary()) {
        for (const auto &key : dests.getKeys()) {
            // Each key is turned into a name so that explicitOf looks it up the same way it looks
            // up a named link.
            if (destinations.leadsNowhere(Object::newName(key)))
                dests.removeKey(key);
        }
    }
    Object names = root.getKey("/Names");
    if (names.isDictionary() && names.getKey("/Dests").isDictionary()) {
        QPDFNameTreeObjectHelper tree(names.getKey("/Dests"), qpdf);
        // Names are collected first and removed afterwards, so the tree is not changed while it is
        // being iterated.
        std::vector<std::string> gone;
        for (auto [name, dest] : tree) {
            if (!destinations.pageOf(destinations.explicitOf(dest)))
                gone.push_back(name);
        }
        for (const auto &name : gone)
            tree.remove(name);
    }
}

void resolveNamedLinks(PdfDocument &document)
{
    Destinations destinations(document.qpdf());
    for (auto &page : document.pages()) {
        for (auto &annotation : page.getAnnotations("/Link")) {
            Object link = annotation.getObjectHandle();
            Object action = link.getKey("/A");
            // The GoTo action is used only when /Dest is null, the same precedence as written.
            const bool inAction = link.getKey("/Dest").isNull() && isGoTo(action);
            Object dest = inAction ? action.getKey("/D") : link.getKey("/Dest");
            if (!dest.isName() && !dest.isString())
                continue;
            Object resolved = destinations.explicitOf(dest);
            // Names that resolve to nothing are left as written.
            if (resolved.isNull())
                continue;
            if (inAction)
                action.replaceKey("/D", resolved);
            else
                link.replaceKey("/Dest", resolved);
        }
    }
}

} // namespace papyrion
