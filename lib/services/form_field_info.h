#pragma once

#include "pdf/form_field_kind.h"
#include "pdf/page_index.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace papyrion {

// One widget of a field: its page, its rectangle in points of PDF user space (origin at the
// bottom left, before the page's /Rotate) and its 0-based place in the page's tab order.
struct FormWidgetInfo
{
    PageIndex page;
    QRectF rect;
    int tabIndex = 0;
    // The same rectangle in the viewer's page frame: points from the top-left corner of the
    // visible page box, y downward, before /Rotate.
    QRectF bounds {};
    // The export value that choosing this button of a radio group fills; "" for other kinds.
    QString exportValue {};

    bool operator==(const FormWidgetInfo &) const = default;
};

// One field of the form as the form dialog offers it. Push buttons and signature fields are
// listed but not fillable.
struct FormFieldInfo
{
    // The field's identity in a fill request: its fully qualified name ("billingAddress.zipCode"),
    // or "__field_" and its 0-based position in the form's field list when it has no name.
    // Fields that share a name share one key.
    QString key;
    // A readable label: PdfService::humanise of the name, else "Field " and the 1-based position.
    QString label;
    FormFieldKind kind = FormFieldKind::text;
    // The text of a text box; the first selected item of a combo or list box (its display text
    // when the item has one), or ""; the export value of a radio group's chosen button, or "";
    // empty for the other kinds.
    QString text;
    // Every selected item of a list box (display texts, in the order of the options).
    QStringList values;
    // Whether a check box is checked; false for the other kinds.
    bool checked = false;
    bool readOnly = false;
    // The display texts of a combo or list box's items in order; the export values of a radio
    // group's buttons; empty for the other kinds.
    QStringList options;
    // A text box that takes several lines.
    bool multiLine = false;
    // A text box's most characters; 0 for no limit.
    int maxLength = 0;
    // A combo box that takes text other than its items.
    bool editable = false;
    // A list box that takes several items.
    bool multiSelect = false;
    QList<FormWidgetInfo> widgets;

    bool fillable() const
    {
        return kind != FormFieldKind::pushButton && kind != FormFieldKind::signature
            && kind != FormFieldKind::other;
    }

    bool operator==(const FormFieldInfo &) const = default;
};

// What to fill, by FormFieldInfo::key: text boxes, check boxes, combo boxes (display text or
// export value), radio groups (export value, "" for none) and list boxes (the items to select).
struct FormValues
{
    QMap<QString, QString> texts {};
    QMap<QString, bool> checks {};
    QMap<QString, QString> choices {};
    QMap<QString, QString> radios {};
    QMap<QString, QStringList> lists {};

    bool operator==(const FormValues &) const = default;
};

} // namespace papyrion
