#pragma once

#include <QByteArray>
#include <QStringList>

#include <qpdf/QPDF.hh>

namespace papyrion {

// What changed in a file after one of its revisions, object by object, in kinds a reader can
// weigh. Objects that only carry another change (the form's field list, a page's annotation
// list, appearance streams, fonts, the document information) count as the change they carry.
struct RevisionChanges
{
    bool signatures = false; // signature fields and their values added
    bool formValues = false; // values of existing form fields filled or changed
    bool annotations = false; // annotations (or fields) added, changed or removed
    bool pages = false; // page content or the page tree changed
    bool other = false; // anything else, including what could not be compared

    bool any() const { return signatures || formValues || annotations || pages || other; }
    // Pages or other changes: the signed content itself may look different.
    bool touchesContent() const { return pages || other; }
    // "signatures added", "form values filled", ... for each kind present, in this order.
    QStringList words() const;
};

// Compares the revision that ends at `revisionEnd` (the file's bytes up to there, read by qpdf
// on its own) with the whole file, already opened in `whole` from `bytes`. Objects whose entry
// in the cross-reference is the same in both are unchanged; the rest are classified. When the
// signed revision cannot be read, the change is `other`. Never throws.
RevisionChanges changesAfter(QPDF &whole, const QByteArray &bytes, qsizetype revisionEnd);

} // namespace papyrion
