#pragma once

#include "pdf/form_field_kind.h"
#include "pdf/page_index.h"
#include "pdf/signature_state.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace papyrion {

// One page's shape. width and height are the visible page box (CropBox, else MediaBox) in
// points, unrotated; rotation is the display rotation, always 0, 90, 180 or 270.
struct PageInfo
{
    double width = 0;
    double height = 0;
    int rotation = 0;

    bool operator==(const PageInfo &) const = default;
};

// One bookmark as a reader shows it: its title, the page it leads to (none for a web address,
// another file or nothing) and where on that page (points from the top of the visible page box,
// in the page's unrotated frame), whether it shows its children, and the children.
struct Bookmark
{
    QString title;
    std::optional<PageIndex> page;
    std::optional<double> top;
    bool open = false;
    QList<Bookmark> children;

    friend bool operator==(const Bookmark &a, const Bookmark &b)
    {
        return a.title == b.title && a.page == b.page && a.top == b.top && a.open == b.open
            && a.children == b.children;
    }
    friend bool operator!=(const Bookmark &a, const Bookmark &b) { return !(a == b); }
};

// A document's shape: pageCount == pages.size(); annotationCount sums every page's annotations;
// signatures says whether edits are appended after a signed version; encrypted: it carries
// encryption (with a user password, an owner password or both).
struct DocumentInfo
{
    int pageCount = 0;
    QList<PageInfo> pages;
    int annotationCount = 0;
    SignatureState signatures;
    bool encrypted = false;
    // The outline, empty when there is none.
    QList<Bookmark> outline;
    // One label per page as the document names them ("iv", "A-3"); empty when it names none.
    QStringList pageLabels;
    // What its form relies on that the editor does not run.
    FormScripts formScripts;
    // Set when the document can only be read: the engine cannot read what the renderer shows,
    // or reads other pages than it draws. Says why, in the engine's words; the pages and the
    // outline are then the renderer's.
    std::optional<QString> readOnlyReason;

    bool readOnly() const { return readOnlyReason.has_value(); }
};

} // namespace papyrion
