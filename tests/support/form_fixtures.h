#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace papyrion::test {

// One field of a generated form. Start from one of the makers and adjust with the with...()
// copies: FieldSpec::text("zipCode", "10115").withParent("billingAddress").
struct FieldSpec
{
    enum class Kind { text, checkBox, combo, listBox, radio, pushButton, signature };

    // An empty name gives a field without a partial name (/T).
    static FieldSpec text(const QString &name = {}, const QString &value = {});
    // onState is the check box's "on" appearance state, without the slash.
    static FieldSpec checkBox(const QString &name = {}, bool checked = false,
        const QString &onState = QStringLiteral("Yes"));
    // Options of the form "export|display" give an item with a separate export value.
    static FieldSpec combo(
        const QString &name, const QStringList &options, const QString &value = {});
    static FieldSpec listBox(const QString &name, const QStringList &options);
    // A radio group of two buttons, "choice1" and "choice2"; `selected` names the one that is on
    // (none when empty).
    static FieldSpec radio(const QString &name, const QString &selected = {});
    static FieldSpec pushButton(const QString &name);
    static FieldSpec signature(const QString &name);

    // Puts the field under a parent field of this partial name ("billingAddress" for
    // "billingAddress.zipCode"); fields naming the same parent share it.
    FieldSpec withParent(const QString &parentName) const;
    FieldSpec asReadOnly() const;
    // A text field of several lines (its widget two rows tall).
    FieldSpec asMultiLine() const;
    // A text field of at most `length` characters; comb spreads them over as many cells.
    FieldSpec withMaxLength(int length, bool comb = false) const;
    // A combo box that takes other text; a list box that takes several items.
    FieldSpec asEditable() const;
    FieldSpec asMultiSelect() const;
    // Gives the one field this many widgets (under /Kids).
    FieldSpec withWidgets(int count) const;
    // Puts the field's widgets on this page (0-based) of the form.
    FieldSpec onPage(int page) const;
    // Gives the field one widget (under /Kids) on each of these pages (0-based).
    FieldSpec onPages(const QList<int> &pages) const;

    Kind kind = Kind::text;
    QString name;
    QString parent;
    QString value;
    bool checked = false;
    QString onState = QStringLiteral("Yes");
    QStringList options;
    bool readOnly = false;
    bool multiLine = false;
    int maxLength = 0;
    bool comb = false;
    bool editable = false;
    bool multiSelect = false;
    int widgets = 1;
    QList<int> pages {0}; // the page of each widget, or one page for all of them
};

struct FormOptions
{
    bool needAppearances = false;
    // Adds a highlight, a sticky note and a link, which flattening the form must leave alone.
    bool otherAnnotations = false;
    // US-letter pages; page n > 1 shows "Generated form, page n".
    int pages = 1;
    // Adds to the first page a sticky note with its popup, a reply to the note (each annotation
    // naming the other through /Popup, /Parent and /IRT), and a link to the last page.
    bool notesAndLinks = false;
    // Check boxes and radio buttons whose "on" looks draw with /ZaDb but have no font resources,
    // as LibreOffice writes them: poppler draws nothing unless the resource is added.
    bool bareDingbats = false;
};

// A US-letter PDF whose form holds `fields` in order, widgets stacked down their pages (list
// boxes and multi-line text fields two rows tall). Text and choice fields have no appearance
// (viewers draw them); check boxes and radio buttons have drawn
// "on" and "off" looks. The first page shows the line "Generated form".
QByteArray makeForm(const QList<FieldSpec> &fields, const FormOptions &options = {});

// What scripts of a form ask for, added to a document's /AcroForm (made when it has none): an XFA
// description, the first field in the calculation order (/CO), a calculate action on the first
// field.
struct FormScriptsSpec
{
    bool xfa = false;
    bool calculationOrder = false;
    bool calculateAction = false;
};
QByteArray withFormScripts(const QByteArray &pdf, const FormScriptsSpec &scripts);

// Where a widget (0-based, the first by default) of the field with this fully qualified name lies
// on its page, in pixels of a rendering at `dpi` (origin top left). Empty when there is no such
// field or widget.
QRect widgetPixels(const QByteArray &pdf, const QString &fieldName, int dpi = 72, int widget = 0);

} // namespace papyrion::test
