#pragma once

#include "pdf/form_field_kind.h"

#include <QString>
#include <QStringList>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <vector>

namespace papyrion {

// One terminal field of a document's interactive form: a node of the /AcroForm /Fields tree whose
// children, if any, are only widget annotations. A field and its single widget are often one
// dictionary; then `widgets` holds the field itself.
struct FormField
{
    QPDFObjectHandle node;
    std::vector<QPDFObjectHandle> widgets;
    // The fully qualified name ("billingAddress.zipCode"); empty when no node on the way up has
    // a partial name.
    QString name;
    FormFieldKind kind = FormFieldKind::other;
    bool readOnly = false;
};

// One item of a choice field: the value stored in /V and the text a viewer shows.
struct ChoiceOption
{
    QString exportValue;
    QString display;
};

// The terminal fields in the order of a depth-first walk of /AcroForm /Fields; every field
// appears once, however often the tree refers to it. Empty when there is no form.
std::vector<FormField> formFields(QPDF &qpdf);

// The text of a text field ("" when it has none).
QString textValue(const FormField &field);
void setTextValue(FormField &field, const QString &text);

// A check box is checked when its value (else its first widget's state) is a name other than
// /Off.
bool isChecked(const FormField &field);
// Sets the value and every widget's state to the widget's own on-state name (/Yes, /On, /1...)
// or /Off, and gives a checked widget an appearance when it has none for that state.
void setChecked(FormField &field, bool checked);
// Gives every checked widget of the field a drawn "on" appearance when it lacks one.
void ensureCheckedAppearances(FormField &field);

std::vector<ChoiceOption> choiceOptions(const FormField &field);
// The first selected item of a choice field, as stored ("" when none is selected).
QString choiceValue(const FormField &field);
void setChoiceValue(FormField &field, const QString &exportValue);

// Brings the appearances up to date so that every viewer shows the values, including viewers
// that ignore /NeedAppearances. When the form asks viewers to redraw its fields, every text and
// choice field of `fields` is redrawn and the request removed; otherwise only those of `changed`
// are (check boxes get states that match their values). An old look that is not a "/Tx BMC" one
// is replaced, so the old value never shows under the new one.
void updateAppearances(QPDF &qpdf, std::vector<FormField> &fields, std::vector<FormField> &changed);

// Gives every text and choice widget without a normal appearance one drawn from its value, and
// every checked check box a check mark when it has no look for its state.
void drawMissingAppearances(QPDF &qpdf, std::vector<FormField> &fields);

// Draws every visible form-field widget into its page's content and removes the widgets and the
// form. Annotations of every other kind stay. Appearances must be current: call after
// regenerating them.
void flattenFormFields(QPDF &qpdf);

} // namespace papyrion
