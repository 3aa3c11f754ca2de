#pragma once

#include "services/form_field_info.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QScrollArea;
class QWidget;

namespace papyrion {

// The values the form dialog answers, keyed by FormFieldInfo::key: the text of every text field,
// the state of every check box, the choice of every combo box (as the field held it unless the
// user picked another), the chosen export value of every radio group, the selected items of
// every list box, and whether to flatten the fields after filling. Read-only fields are
// included; filling ignores them.
struct FormResult
{
    FormValues values;
    bool flatten = false;
};

// "Fill form ({n} fields)": one row per fillable field in a scrolling list — a check box, a group
// of radio buttons, a drop-down of the field's options (that takes typing when the field does),
// a list, a one-line or a multi-line text field — and below it "Flatten fields after filling"
// (off at start). Fields that share a key share one value: editing one row changes the others.
// Read-only fields cannot be changed; a read-only text field shows a lock. Over a drop-down,
// list or text area without the focus the mouse wheel scrolls the form and changes nothing.
// Drop-downs open up to ten rows. "Apply" answers the values; "Cancel", Escape or closing answer
// nothing.
class FormDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FormDialog(QList<FormFieldInfo> fields, QWidget *parent = nullptr);

    // Set once "Apply" was pressed; none otherwise.
    std::optional<FormResult> result() const { return _result; }
    // The values as they stand now.
    FormResult currentValues() const;

    static QString titleFor(int fieldCount);
    // The most rows a drop-down shows open.
    static constexpr int dropDownRows = 10;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_textRow(const FormFieldInfo &field);
    QWidget *_multiLineRow(const FormFieldInfo &field);
    QWidget *_checkRow(const FormFieldInfo &field);
    QWidget *_radioRow(const FormFieldInfo &field);
    QWidget *_comboRow(const FormFieldInfo &field);
    QWidget *_listRow(const FormFieldInfo &field);
    // Lets the wheel over `control` (and its viewport) scroll the form unless it has the focus.
    void _guardWheel(QWidget *control);
    // Store a value under key and show it in every row of that key.
    void _setText(const QString &key, const QString &text);
    void _setCheck(const QString &key, bool checked);
    void _setChoice(const QString &key, const QString &choice);
    void _setRadio(const QString &key, const QString &exportValue);
    void _setList(const QString &key, const QStringList &items);

    FormValues _values;
    QMultiMap<QString, QLineEdit *> _textFields;
    QMultiMap<QString, QPlainTextEdit *> _textAreas;
    QMultiMap<QString, QCheckBox *> _checkBoxes;
    QMultiMap<QString, QComboBox *> _comboBoxes;
    QMultiMap<QString, QRadioButton *> _radioButtons;
    QMultiMap<QString, QListWidget *> _lists;
    QScrollArea *_scroll = nullptr;
    QCheckBox *_flatten = nullptr;
    std::optional<FormResult> _result;
};

} // namespace papyrion
