#pragma once

#include "pdf/form_field_kind.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace papyrion {

// One fillable form field as the form dialog offers it. Only text boxes, check boxes and combo
// boxes are described; other kinds (radio buttons, list boxes, push buttons, signatures) are
// skipped but still count in the positions that name unnamed fields.
struct FormFieldInfo
{
    // The field's identity in a fill request: its fully qualified name ("billingAddress.zipCode"),
    // or "__field_" and its 0-based position in the form's field list when it has no name.
    // Fields that share a name share one key.
    QString key;
    // A readable label: PdfService::humanise of the name, else "Field " and the 1-based position.
    QString label;
    // text, checkBox or combo.
    FormFieldKind kind = FormFieldKind::text;
    // The text of a text box; the first selected item of a combo box (its display text when the
    // item has one), or "" when none is selected; empty for a check box.
    QString text;
    // Whether a check box is checked; false for the other kinds.
    bool checked = false;
    bool readOnly = false;
    // The display texts of a combo box's items in order; empty for the other kinds.
    QStringList options;

    bool operator==(const FormFieldInfo &) const = default;
};

} // namespace papyrion
