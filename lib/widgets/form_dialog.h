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
class QWidget;

namespace papyrion {

// The values the form dialog answers, keyed by FormFieldInfo::key: the text of every text field,
// the state of every check box, the choice of every combo box (as the field held it unless the
// user picked another), and whether to flatten the fields after filling. Read-only fields are
// included; filling ignores them.
struct FormResult
{
    QMap<QString, QString> textValues;
    QMap<QString, bool> checkValues;
    QMap<QString, QString> choiceValues;
    bool flatten = false;
};

// "Fill form ({n} fields)": one row per field in a scrolling list — a check box, a drop-down of
// the field's options, or a text field — and below it "Flatten fields after filling" (off at
// start). Fields that share a key share one value: editing one row changes the others. Read-only
// fields cannot be changed; a read-only text field shows a lock. "Apply" answers the values;
// "Cancel", Escape or closing answer nothing.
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

private:
    QWidget *_textRow(const FormFieldInfo &field);
    QWidget *_checkRow(const FormFieldInfo &field);
    QWidget *_comboRow(const FormFieldInfo &field);
    // Store a value under key and show it in every row of that key.
    void _setText(const QString &key, const QString &text);
    void _setCheck(const QString &key, bool checked);
    void _setChoice(const QString &key, const QString &choice);

    QMap<QString, QString> _texts; // text fields only
    QMap<QString, bool> _checkValues;
    QMap<QString, QString> _choiceValues;
    QMultiMap<QString, QLineEdit *> _textFields;
    QMultiMap<QString, QCheckBox *> _checkBoxes;
    QMultiMap<QString, QComboBox *> _comboBoxes;
    QCheckBox *_flatten = nullptr;
    std::optional<FormResult> _result;
};

} // namespace papyrion
