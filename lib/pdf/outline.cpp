/*
 * Reads a document's outline into a tree of OutlineItem values, edits that tree, and writes it
 * back as a fresh set of outline objects. readOutline() follows /First and /Next chains and
 * resolves each entry's destination to a page index through Destinations. The helpers below prune,
 * renumber, search and move items by path. writeOutline() builds new indirect entries through
 * OutlineWriter, which links siblings and parents, sets /Count, and chooses each entry's target
 * from the entry it came from, which may belong to another document.
 */
#include "pdf/outline.h"

#include "pdf/destinations.h"
#include "pdf/pdf_document.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace papyrion {

namespace {

using Object = QPDFObjectHandle;

// Deeper trees are cut there: no reader shows them, and recursion stays bounded.
constexpr int maximumDepth = 64;

bool isGoTo(Object action)
{
    return action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo");
}

// A copy of a value without references to other objects, so it can go into any document:
// numbers, names, strings, booleans and arrays of them; anything else becomes null.
Object plainCopy(Object value, int depth = 0)
{
    if (value.isBool())
        return Object::newBool(value.getBoolValue());
    if (value.isInteger())
        return Object::newInteger(value.getIntValue());
    if (value.isReal())
        return Object::newReal(value.getRealValue());
    if (value.isName())
        return Object::newName(value.getName());
    if (value.isString())
        return Object::newString(value.getStringValue());
    // Arrays are copied two levels deep, so [[[1]]] becomes [[null]]. Dictionaries and references
    // become null as well.
    if (value.isArray() && depth < 2) {
        std::vector<Object> items;
        for (auto item : value.aitems())
            items.push_back(plainCopy(item, depth + 1));
        return Object::newArray(items);
    }
    return Object::newNull();
}

// The top edge a view destination names: [page /XYZ left top zoom], [page /FitH top],
// [page /FitBH top] or [page /FitR left bottom right top]; none for the others or a null.
std::optional<double> topOf(Object dest)
{
    // Fewer than three items cannot hold a top coordinate for any of the four views.
    if (!dest.isArray() || dest.getArrayNItems() < 3)
        return std::nullopt;
    Object view = dest.getArrayItem(1);
    int at = -1;
    // `at` is the index of the top value: 3 in [p /XYZ l t z], 2 after /FitH or /FitBH, and 5 in
    // [p /FitR l b r t].
    if (view.isNameAndEquals("/XYZ"))
        at = 3;
    else if (view.isNameAndEquals("/FitH") || view.isNameAndEquals("/FitBH"))
        at = 2;
    else if (view.isNameAndEquals("/FitR"))
        at = 5;
    if (at < 0 || at >= dest.getArrayNItems())
        return std::nullopt;
    double top = 0;
    // A null top, which /XYZ allows, is not a number and gives no value.
    if (!dest.getArrayItem(at).getValueAsNumber(top))
        return std::nullopt;
    return top;
}

void readEntries(Object entry, QList<OutlineItem> &into, Destinations &destinations,
    std::set<QPDFObjGen> &seen, int depth)
{
    // The walk stops at a /Next that is not a dictionary, or at once when nesting reaches 64
    // levels.
    for (; entry.isDictionary() && depth < maximumDepth; entry = entry.getKey("/Next")) {
        // seen is shared by the whole tree, so an entry met a second time anywhere ends its
        // sibling chain there, which also stops cycles.
        if (entry.isIndirect() && !seen.insert(entry.getObjGen()).second)
            break;
        OutlineItem item;
        item.entry = entry;
        Object title = entry.getKey("/Title");
        if (title.isString())
            item.title = QString::fromStdString(title.getUTF8Value());
        Object count = entry.getKey("/Count");
        // A positive /Count marks an open entry. Zero, negative or missing reads as closed.
        item.open = count.isInteger() && count.getIntValue() > 0;
        Object dest = Destinations::written(entry);
        // Entries with no destination get neither a page nor pageMissing. Only a destination that
        // resolves to no page sets pageMissing.
        if (!dest.isNull()) {
            Object target = destinations.explicitOf(dest);
            const auto page = destinations.pageOf(target);
            if (page) {
                item.page = PageIndex(*page);
                item.top = topOf(target);
            }
            item.pageMissing = !page;
        }
        // Children go one level deeper while siblings stay at the same depth, so only nesting
        // counts toward the limit.
        readEntries(entry.getKey("/First"), item.children, destinations, seen, depth + 1);
        into.append(std::move(item));
    }
}

// Writes entries into one document, looking up the destinations of the entries' own documents.
class OutlineWriter
{
public:
    // The page list is taken once. Explicit destinations refer to pages by their position in it.
    explicit OutlineWriter(PdfDocument &document)
        : _qpdf(document.qpdf())
        , _pages(_qpdf.getAllPages())
    { }

    // Writes items as the children of parent and returns the number of entries a reader shows
    // below parent when it is open.
    long long writeChildren(const QList<OutlineItem> &items, Object parent)
    {
        Object previous;
        long long visible = 0;
        for (const OutlineItem &item : items) {
            Object entry = _qpdf.makeIndirectObject(Object::newDictionary());
            entry.replaceKey("/Title", Object::newUnicodeString(item.title.toStdString()));
            entry.replaceKey("/Parent", parent);
            // The first child hangs on parent's /First, and each later one is linked both ways to
            // the one before. /Last is overwritten on every pass and ends at the last item.
            if (previous.isInitialized()) {
                previous.replaceKey("/Next", entry);
                entry.replaceKey("/Prev", previous);
            } else {
                parent.replaceKey("/First", entry);
            }
            parent.replaceKey("/Last", entry);
            writeTarget(item, entry);
            if (!item.children.isEmpty()) {
                const long long below = writeChildren(item.children, entry);
                // A closed entry stores its count negated. Example: open A with children B and C,
                // then D. B and C give 2, A adds 1 + 2 and D adds 1, so the parent shows 4.
                entry.replaceKey("/Count", Object::newInteger(item.open ? below : -below));
                if (item.open)
                    visible += below;
            }
            ++visible;
            previous = entry;
        }
        return visible;
    }

private:
    Destinations &destinationsOf(QPDF &qpdf)
    {
        // One Destinations is kept per document and made on first use, since items may come from
        // other documents.
        auto found = _destinations.find(&qpdf);
        if (found == _destinations.end())
            found = _destinations.emplace(&qpdf, std::make_unique<Destinations>(qpdf)).first;
        return *found->second;
    }

    void writeTarget(const OutlineItem &item, Object &entry)
    {
        Object source = item.entry;
        const bool hasSource = source.isInitialized() && source.isDictionary();
        // An item without a source entry gets an explicit fit-page destination, or none when it
        // has no page.
        if (!hasSource) {
            if (item.page)
                entry.replaceKey("/Dest", explicitDestination(*item.page, Object::newNull()));
            return;
        }
        QPDF *owner = source.getOwningQPDF();
        const bool own = owner == &_qpdf;
        // /C and /F are copied only as plain values, so no reference into another document is
        // carried over.
        for (const char *key : {"/C", "/F"}) {
            if (source.hasKey(key))
                entry.replaceKey(key, plainCopy(source.getKey(key)));
        }
        Object written = Destinations::written(source);
        if (item.page) {
            Object dest = Object::newNull();
            // The source's written destination is resolved in its own document. It supplies the
            // view for a rebuilt destination.
            if (owner && !written.isNull())
                dest = destinationsOf(*owner).explicitOf(written);
            // When the entry is in the same document and still aims at the same page, /Dest and /A
            // are kept as written, named destinations included.
            if (own && destinationsOf(_qpdf).pageOf(dest) == item.page->value) {
                for (const char *key : {"/Dest", "/A"}) {
                    if (source.hasKey(key))
                        entry.replaceKey(key, source.getKey(key));
                }
                return;
            }
            // Otherwise an explicit destination to the item's page is built. It goes in a GoTo
            // action when the source used one, and in /Dest otherwise.
            Object target = explicitDestination(*item.page, dest);
            if (isGoTo(source.getKey("/A"))) {
                Object action = Object::newDictionary();
                action.replaceKey("/S", Object::newName("/GoTo"));
                action.replaceKey("/D", target);
                entry.replaceKey("/A", action);
            } else {
                entry.replaceKey("/Dest", target);
            }
            return;
        }
        Object action = source.getKey("/A");
        // Without a page, only a non-GoTo action survives. A missing page, no action or a GoTo
        // action leaves the entry with no target.
        if (item.pageMissing || !action.isDictionary() || isGoTo(action))
            return;
        if (own) {
            entry.replaceKey("/A", action);
        } else if (owner) {
            // copyForeignObject takes an indirect object, so a direct action is first made
            // indirect in its own document.
            if (!action.isIndirect())
                action = owner->makeIndirectObject(action);
            entry.replaceKey("/A", _qpdf.copyForeignObject(action));
        }
    }

    // [page view...] with the view of `like` (an explicit destination or null: fit the page).
    Object explicitDestination(PageIndex page, Object like)
    {
        // vector::at throws when the index is past the last page.
        std::vector<Object> parts {_pages.at(size_t(page.value))};
        // The view of `like` is kept, with each operand reduced to a plain value. With no view,
        // the page is fitted whole.
        if (like.isArray() && like.getArrayNItems() > 1) {
            for (int i = 1; i < like.getArrayNItems(); ++i)
                parts.push_back(plainCopy(like.getArrayItem(i)));
        } else {
            parts.push_back(Object::newName("/Fit"));
        }
        return Object::newArray(parts);
    }

    QPDF &_qpdf;
    std::vector<Object> _pages;
    std::map<QPDF *, std::unique_ptr<Destinations>> _destinations;
};

} // namespace

QList<OutlineItem> readOutline(PdfDocument &document)
{
    QList<OutlineItem> items;
    Object outlines = document.qpdf().getRoot().getKey("/Outlines");
    if (!outlines.isDictionary())
        return items;
    Destinations destinations(document.qpdf());
    std::set<QPDFObjGen> seen;
    if (outlines.isIndirect())
        seen.insert(outlines.getObjGen());
    readEntries(outlines.getKey("/First"), items, destinations, seen, 0);
    return items;
}

void writeOutline(PdfDocument &document, const QList<OutlineItem> &items)
{
    QPDF &qpdf = document.qpdf();
    Object root = qpdf.getRoot();
    // An empty tree removes /Outlines from the catalog instead of writing an empty outline.
    if (items.isEmpty()) {
        root.removeKey("/Outlines");
        return;
    }
    Object outlines = qpdf.makeIndirectObject(Object::newDictionary());
    outlines.replaceKey("/Type", Object::newName("/Outlines"));
    OutlineWriter writer(document);
    const long long visible = writer.writeChildren(items, outlines);
    outlines.replaceKey("/Count", Object::newInteger(visible));
    root.replaceKey("/Outlines", outlines);
}

QList<OutlineItem> withoutMissingPages(const QList<OutlineItem> &items)
{
    QList<OutlineItem> kept;
    for (const OutlineItem &item : items) {
        QList<OutlineItem> children = withoutMissingPages(item.children);
        // An item whose page is gone is dropped, and its already-pruned children move up into its
        // place.
        if (item.pageMissing) {
            kept.append(children);
            continue;
        }
        kept.append(item);
        kept.last().children = std::move(children);
    }
    return kept;
}

void followPages(QList<OutlineItem> &items, const std::function<std::optional<int>(int)> &newIndex)
{
    for (OutlineItem &item : items) {
        if (item.page) {
            // newIndex gives nullopt for a page that no longer exists. Items that never had a page
            // are left as they are.
            const auto moved = newIndex(item.page->value);
            item.pageMissing = !moved;
            item.page = moved ? std::optional<PageIndex>(PageIndex(*moved)) : std::nullopt;
        }
        followPages(item.children, newIndex);
    }
}

bool hasMissingPages(const QList<OutlineItem> &items)
{
    for (const OutlineItem &item : items) {
        if (item.pageMissing || hasMissingPages(item.children))
            return true;
    }
    return false;
}

OutlineItem *outlineItemAt(QList<OutlineItem> &items, const OutlinePath &path)
{
    QList<OutlineItem> *level = &items;
    OutlineItem *item = nullptr;
    // An empty path returns nullptr, and so does an index out of range at any level.
    for (const int index : path) {
        if (index < 0 || index >= level->size())
            return nullptr;
        item = &(*level)[index];
        level = &item->children;
    }
    return item;
}

bool moveOutlineItem(
    QList<OutlineItem> &items, const OutlinePath &from, OutlinePath parent, int row)
{
    if (from.isEmpty() || !outlineItemAt(items, from))
        return false;
    // Moving an item under itself or under one of its own descendants is refused.
    if (parent.size() >= from.size() && parent.mid(0, from.size()) == from)
        return false;
    QList<OutlineItem> *targetLevel = &items;
    if (!parent.isEmpty()) {
        OutlineItem *target = outlineItemAt(items, parent);
        if (!target)
            return false;
        targetLevel = &target->children;
    }
    // A row past the end appends.
    row = std::clamp(row, 0, int(targetLevel->size()));
    // Taking the item out moves its later siblings up by one: the target row, or the target's
    // own path where it runs through one of them.
    const OutlinePath fromParent = from.mid(0, from.size() - 1);
    const int fromRow = from.last();
    // Example: moving [0, 1] into [0] at row 3 lands it at row 2, once [0, 1] has been taken out.
    if (parent == fromParent && fromRow < row)
        --row;
    else if (parent.size() > fromParent.size() && parent.mid(0, fromParent.size()) == fromParent
        && parent.at(fromParent.size()) > fromRow)
        --parent[fromParent.size()];
    QList<OutlineItem> &sourceLevel
        = fromParent.isEmpty() ? items : outlineItemAt(items, fromParent)->children;
    OutlineItem moved = sourceLevel.takeAt(fromRow);
    QList<OutlineItem> &intoLevel
        = parent.isEmpty() ? items : outlineItemAt(items, parent)->children;
    intoLevel.insert(row, std::move(moved));
    return true;
}

} // namespace papyrion
