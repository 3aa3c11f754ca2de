#include "pdf/page_copy.h"

#include "pdf/annotation_copy.h"
#include "pdf/destinations.h"
#include "pdf/page_structure.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_failure.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include <set>
#include <utility>

namespace papyrion {

namespace {

using Object = QPDFObjectHandle;

template<typename Work> void withCopyFailures(Work &&work)
{
    try {
        std::forward<Work>(work)();
    } catch (const UserError &) {
        throw;
    } catch (const std::exception &error) {
        throw PageCopyFailure(
            describePdfFailure(QStringLiteral("The pages could not be copied"), error));
    }
}

void checkOrder(const QList<int> &order, int pageCount)
{
    for (const int index : order) {
        if (index < 0 || index >= pageCount)
            throw UserError(
                QStringLiteral("Invalid page order: page %1 is outside the %2-page document.")
                    .arg(qint64(index) + 1)
                    .arg(pageCount));
    }
}

// A new page object that shares everything with the page, as qpdf's shallowCopyPage, and its
// direct parts too (the resources dictionary, the boxes) instead of copying them: only the copy's
// own keys are ever replaced here (/Annots, /Parent), and the writer writes a shared direct object
// out in full wherever it is used. Copying those parts took most of a 5000-page merge's page work.
Object copyOfPage(QPDF &qpdf, Object page)
{
    return qpdf.makeIndirectObject(page.unsafeShallowCopy());
}

// The top-level fields with a widget on a dropped page and none on a kept one.
std::set<QPDFObjGen> fieldsOnlyOn(QPDFAcroFormDocumentHelper &forms,
    const std::vector<Object> &pages, const std::vector<bool> &dropped)
{
    std::set<QPDFObjGen> kept, only;
    if (!forms.hasAcroForm())
        return only;
    for (size_t i = 0; i < pages.size(); ++i) {
        auto &into = dropped[i] ? only : kept;
        for (auto &field : forms.getFormFieldsForPage(QPDFPageObjectHelper(pages[i])))
            into.insert(field.getObjectHandle().getObjGen());
    }
    for (const auto &field : kept)
        only.erase(field);
    return only;
}

// The widgets on the pages marked dropped.
std::set<QPDFObjGen> widgetsOn(const std::vector<Object> &pages, const std::vector<bool> &dropped)
{
    std::set<QPDFObjGen> widgets;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!dropped[i])
            continue;
        for (auto &widget : QPDFPageObjectHelper(pages[i]).getAnnotations("/Widget"))
            widgets.insert(widget.getObjectHandle().getObjGen());
    }
    return widgets;
}

// Takes the given widgets out of the field tree below node.
void removeWidgets(Object node, const std::set<QPDFObjGen> &widgets, std::set<QPDFObjGen> &seen)
{
    if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second))
        return;
    auto kids = node.getKey("/Kids");
    if (!kids.isArray())
        return;
    std::vector<Object> kept;
    for (auto kid : kids.aitems()) {
        if (widgets.count(kid.getObjGen()))
            continue;
        removeWidgets(kid, widgets, seen);
        kept.push_back(kid);
    }
    if (kept.size() != size_t(kids.getArrayNItems()))
        node.replaceKey("/Kids", Object::newArray(kept));
}

// Makes `pages` the document's page list, directly under the root of the page tree. Inherited
// attributes must already sit on the pages.
void replacePageList(QPDF &qpdf, const std::vector<Object> &pages)
{
    auto root = qpdf.getRoot().getKey("/Pages");
    for (auto page : pages)
        page.replaceKey("/Parent", root);
    root.replaceKey("/Kids", Object::newArray(pages));
    root.replaceKey("/Count", Object::newInteger(qint64(pages.size())));
    qpdf.updateAllPagesCache();
}

// The form's signature flags gain the source's: a copied signature field keeps its meaning.
void mergeSignatureFlags(QPDF &document, QPDF &source)
{
    auto from = source.getRoot().getKey("/AcroForm");
    auto into = document.getRoot().getKey("/AcroForm");
    if (!from.isDictionary() || !into.isDictionary() || !from.getKey("/SigFlags").isInteger())
        return;
    auto current = into.getKey("/SigFlags");
    const long long flags = from.getKey("/SigFlags").getIntValue()
        | (current.isInteger() ? current.getIntValue() : 0);
    into.replaceKey("/SigFlags", Object::newInteger(flags));
}

} // namespace

void arrangePages(PdfDocument &document, const QList<int> &order)
{
    QPDF &qpdf = document.qpdf();
    const std::vector<Object> pages = qpdf.getAllPages();
    checkOrder(order, int(pages.size()));
    withCopyFailures([&] {
        const PageStructure structure = PageStructure::read(document);
        qpdf.pushInheritedAttributesToPage();
        QPDFAcroFormDocumentHelper forms(qpdf);
        forms.getFormFields(); // the field index, before copies exist (see copyAnnotations)

        // The first use of a page places the page itself; the k-th copies of all pages are made
        // in one pass, so a field spread over several duplicated pages stays one field.
        std::vector<Object> arranged;
        arranged.reserve(size_t(order.size()));
        std::vector<int> uses(pages.size(), 0);
        std::vector<std::vector<PageCopy>> rounds;
        for (const int index : order) {
            const int use = uses[size_t(index)]++;
            if (use == 0) {
                arranged.push_back(pages[size_t(index)]);
                continue;
            }
            if (rounds.size() < size_t(use))
                rounds.resize(size_t(use));
            const Object copy = copyOfPage(qpdf, pages[size_t(index)]);
            rounds[size_t(use) - 1].push_back({pages[size_t(index)], copy});
            arranged.push_back(copy);
        }

        std::vector<bool> dropped(pages.size());
        bool anyDropped = false;
        for (size_t i = 0; i < pages.size(); ++i) {
            dropped[i] = uses[i] == 0;
            anyDropped = anyDropped || dropped[i];
        }
        const auto droppedFields
            = anyDropped ? fieldsOnlyOn(forms, pages, dropped) : std::set<QPDFObjGen> {};
        const auto droppedWidgets
            = anyDropped ? widgetsOn(pages, dropped) : std::set<QPDFObjGen> {};

        for (const auto &round : rounds)
            copyAnnotations(forms, forms, round);
        replacePageList(qpdf, arranged);
        if (!droppedFields.empty())
            forms.removeFormFields(droppedFields);
        // A field that keeps a widget elsewhere loses the ones on dropped pages.
        auto form = qpdf.getRoot().getKey("/AcroForm");
        if (!droppedWidgets.empty() && form.isDictionary() && form.getKey("/Fields").isArray()) {
            std::set<QPDFObjGen> seen;
            for (auto field : form.getKey("/Fields").aitems())
                removeWidgets(field, droppedWidgets, seen);
        }
        // As qpdf's own page selection does: the outline and links lose their dropped targets
        // instead of keeping the whole page alive.
        for (size_t i = 0; i < pages.size(); ++i) {
            if (dropped[i])
                qpdf.replaceObject(pages[i].getObjGen(), Object::newNull());
        }
        structure.writeArranged(document, order);
    });
}

void appendDocument(PdfDocument &document, PdfDocument &source)
{
    withCopyFailures([&] {
        QPDF &into = document.qpdf();
        QPDF &from = source.qpdf();
        const PageStructure structure = PageStructure::read(document);
        const PageStructure sourceStructure = PageStructure::read(source);
        resolveNamedLinks(source);
        QPDFAcroFormDocumentHelper forms(into);
        QPDFAcroFormDocumentHelper sourceForms(from);
        forms.getFormFields(); // the field index, before copies exist (see copyAnnotations)
        from.pushInheritedAttributesToPage();

        const std::vector<Object> originals = from.getAllPages();
        std::vector<PageCopy> copies;
        copies.reserve(originals.size());
        for (const auto &page : originals) {
            into.addPage(page, false);
            copies.push_back({page, into.getAllPages().back()});
        }
        copyAnnotations(forms, sourceForms, copies);
        mergeSignatureFlags(into, from);
        structure.writeAppended(document, sourceStructure);
    });
}

} // namespace papyrion
