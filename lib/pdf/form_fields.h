#pragma once

#include "pdf/form_field_kind.h"
#include "pdf/page_index.h"

#include <QRectF>

#include <QString>
#include <QStringList>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <vector>

namespace papyrion {

class DocumentFonts;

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
    // The field flags (/Ff, inherited), e.g. ff_tx_multiline, ff_tx_comb, ff_ch_edit.
    int flags = 0;
    // A text field's /MaxLen; 0 when it has none.
    int maxLength = 0;
};

// Where a widget of a field lies: its page and its rectangle in points of PDF user space
// (origin at the bottom left, before /Rotate), and its 0-based place in the
// page's tab order (/Tabs /R or /C; otherwise rows from the top, left to right).
struct WidgetPlace
{
    PageIndex page;
    QRectF rect;
    int tabIndex = 0;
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

// What the document's form relies on that the editor does not run (see FormScripts).
FormScripts formScripts(QPDF &qpdf);

// The place of every widget annotation on the document's pages, by its object (a widget that is
// no object of its own is left out). Look up FormField::widgets in it.
std::map<QPDFObjGen, WidgetPlace> widgetPlaces(QPDF &qpdf);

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

// The export values of a radio group's buttons in widget order, each once: the widget's entry in
// the field's /Opt when there is one, else the name of its "on" state.
QStringList radioChoices(const FormField &field);
// The export value of each widget of a radio group, in widget order ("" for a widget without
// an "on" state).
std::vector<QString> radioExports(const FormField &field);
// The export value of the chosen button; "" when none is on.
QString radioValue(const FormField &field);
// Turns on the buttons of this export value and every other one off, /V on the group naming the
// chosen state; "" turns them all off. False (and nothing changed) when no button has the value.
bool setRadioValue(FormField &field, const QString &exportValue);

// Gives every check box and radio button state appearance that draws with /ZaDb but has no such
// font among its resources the ZapfDingbats font, so viewers that need the resource draw the mark.
// Whether any appearance was changed.
bool repairButtonAppearances(FormField &field);

std::vector<ChoiceOption> choiceOptions(const FormField &field);
// The first selected item of a choice field, as stored ("" when none is selected).
QString choiceValue(const FormField &field);
void setChoiceValue(FormField &field, const QString &exportValue);
// The selected items of a list box, as stored (export values), in the order of the options.
QStringList listValues(const FormField &field);
// Selects these items of a list box: /V holds the one value or the array of them, /I their
// indexes in /Opt, ascending. Values that are not options are stored in /V without an index.
void setListValues(FormField &field, const QStringList &exportValues);

// Brings the appearances up to date so that every viewer shows the values, including viewers
// that ignore /NeedAppearances. When the form asks viewers to redraw its fields, every text and
// choice field of `fields` is redrawn and the request removed; otherwise only those of `changed`
// are (check boxes and radio buttons get states that match their values). Embedded fonts used
// by the new looks are written to `fonts` before it returns.
void updateAppearances(QPDF &qpdf, DocumentFonts &fonts, std::vector<FormField> &fields,
    std::vector<FormField> &changed);

// Gives every text and choice widget without a normal appearance one drawn from its value, and
// every checked check box or radio button a mark when it has no look for its state.
void drawMissingAppearances(QPDF &qpdf, DocumentFonts &fonts, std::vector<FormField> &fields);

// Draws every visible form-field widget into its page's content and removes the widgets and the
// form. Annotations of every other kind stay. Appearances must be current: call after
// regenerating them.
void flattenFormFields(QPDF &qpdf);

} // namespace papyrion
