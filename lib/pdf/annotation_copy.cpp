#include "pdf/annotation_copy.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFMatrix.hh>

#include <map>
#include <set>
#include <stdexcept>

namespace papyrion {

namespace {

using Object = QPDFObjectHandle;
using CopyMap = std::map<QPDFObjGen, Object>;

// The annotations to copy from one original page: its dictionaries, each made indirect (qpdf's
// copy tells annotations apart by object number, so two direct ones would become one).
void collectAnnotations(QPDF &source, Object page, std::vector<Object> &into)
{
    auto annotations = page.getKey("/Annots");
    if (!annotations.isArray())
        return;
    for (auto annotation : annotations.aitems()) {
        if (!annotation.isDictionary())
            continue;
        into.push_back(
            annotation.isIndirect() ? annotation : source.makeIndirectObject(annotation));
    }
}

// Points key of a copied annotation at the copy of what it named, when that was copied here.
void relink(Object annotation, const char *key, const CopyMap &copies)
{
    auto target = annotation.getKey(key);
    if (!target.isIndirect())
        return;
    const auto found = copies.find(target.getObjGen());
    if (found != copies.end())
        annotation.replaceKey(key, found->second);
}

// An explicit destination array ([page /XYZ ...]) whose page is one of the copied originals.
void relinkDestination(Object original, Object copy, const CopyMap &pages)
{
    if (!original.isArray() || !copy.isArray() || original.getArrayNItems() == 0
        || copy.getArrayNItems() == 0)
        return;
    auto page = original.getArrayItem(0);
    if (!page.isIndirect())
        return;
    const auto found = pages.find(page.getObjGen());
    if (found != pages.end())
        copy.setArrayItem(0, found->second);
}

// qpdf's copy of a page from another document drops references to pages not yet copied, so a
// link's target is looked up in the original annotation.
void relinkLink(Object original, Object copy, const CopyMap &pages)
{
    relinkDestination(original.getKey("/Dest"), copy.getKey("/Dest"), pages);
    auto action = original.getKey("/A");
    auto copiedAction = copy.getKey("/A");
    if (action.isDictionary() && copiedAction.isDictionary()
        && action.getKey("/S").isNameAndEquals("/GoTo"))
        relinkDestination(action.getKey("/D"), copiedAction.getKey("/D"), pages);
}

// Keeps in a copied field tree only the widgets placed on a copied page; false when nothing of
// the node is left.
bool keepPlacedWidgets(Object node, const std::set<QPDFObjGen> &placed, std::set<QPDFObjGen> &seen)
{
    if (!node.isDictionary())
        return false;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second)
        return false; // a loop in the field tree
    auto kids = node.getKey("/Kids");
    if (!kids.isArray())
        return placed.count(node.getObjGen()) > 0;
    std::vector<Object> kept;
    for (auto kid : kids.aitems()) {
        if (keepPlacedWidgets(kid, placed, seen))
            kept.push_back(kid);
    }
    if (kept.size() != size_t(kids.getArrayNItems()))
        node.replaceKey("/Kids", Object::newArray(kept));
    return !kept.empty();
}

} // namespace

void copyAnnotations(QPDFAcroFormDocumentHelper &target, QPDFAcroFormDocumentHelper &source,
    const std::vector<PageCopy> &pages)
{
    QPDF &targetPdf = target.getQPDF();
    QPDF &sourcePdf = source.getQPDF();
    const bool foreign = &targetPdf != &sourcePdf;

    std::vector<Object> originals;
    std::vector<size_t> ends; // where each page's annotations end in originals
    for (const auto &page : pages) {
        collectAnnotations(sourcePdf, page.original, originals);
        ends.push_back(originals.size());
    }
    if (originals.empty()) {
        for (auto page : pages) {
            if (page.copy.hasKey("/Annots"))
                page.copy.removeKey("/Annots");
        }
        return;
    }

    std::vector<Object> copies;
    std::vector<Object> fields;
    std::set<QPDFObjGen> replacedFields;
    target.transformAnnotations(Object::newArray(originals), copies, fields, replacedFields,
        QPDFMatrix(), &sourcePdf, &source);
    if (copies.size() != originals.size())
        throw std::logic_error("annotations were lost while copying them");

    // What the copies' references name: the originals within one document; between documents,
    // qpdf's first copies of them, which the copied annotations still point at.
    CopyMap copyOf;
    for (size_t i = 0; i < originals.size(); ++i) {
        const Object named = foreign ? targetPdf.copyForeignObject(originals[i]) : originals[i];
        copyOf.emplace(named.getObjGen(), copies[i]);
    }
    CopyMap pageCopyOf;
    if (foreign) {
        for (const auto &page : pages)
            pageCopyOf.emplace(page.original.getObjGen(), page.copy);
    }

    std::set<QPDFObjGen> placed;
    size_t begin = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        Object page = pages[p].copy;
        std::vector<Object> own(
            copies.begin() + std::ptrdiff_t(begin), copies.begin() + std::ptrdiff_t(ends[p]));
        for (size_t i = begin; i < ends[p]; ++i) {
            Object annotation = copies[i];
            placed.insert(annotation.getObjGen());
            annotation.replaceKey("/P", page);
            relink(annotation, "/Popup", copyOf);
            relink(annotation, "/IRT", copyOf);
            if (!annotation.getKey("/Subtype").isNameAndEquals("/Widget"))
                relink(annotation, "/Parent", copyOf); // a popup's note
            if (foreign)
                relinkLink(originals[i], annotation, pageCopyOf);
        }
        if (own.empty())
            page.removeKey("/Annots");
        else
            page.replaceKey("/Annots", Object::newArray(own));
        begin = ends[p];
    }

    std::vector<Object> keptFields;
    std::set<QPDFObjGen> seen;
    for (const auto &field : fields) {
        if (keepPlacedWidgets(field, placed, seen))
            keptFields.push_back(field);
    }
    target.addAndRenameFormFields(keptFields);
}

} // namespace papyrion
