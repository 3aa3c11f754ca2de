#include "widgets/form_dialog.h"

#include "widgets/dialog_result.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace papyrion {

namespace {

constexpr QSize contentBox(520, 440);
// Combo boxes are at least this many characters wide; longer options are cut with "…".
constexpr int comboCharacters = 16;

// A row: the field's label above its control.
QWidget *labelledRow(const QString &label, QWidget *control)
{
    auto *row = new QWidget;
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel *caption = fieldCaption(control, label);
    caption->setObjectName(QStringLiteral("fieldLabel"));
    layout->addWidget(caption);
    layout->addWidget(control);
    return row;
}

} // namespace

FormDialog::FormDialog(QList<FormFieldInfo> fields, QWidget *parent)
    : QDialog(parent)
{
    const QString heading = titleFor(int(fields.size()));
    setObjectName(QStringLiteral("formDialog"));
    setWindowTitle(heading);
    setModal(true);

    // The stored values first, so that rows sharing a key all start from the same one (the
    // last field's).
    for (const FormFieldInfo &field : std::as_const(fields)) {
        if (field.kind == FormFieldKind::text)
            _texts.insert(field.key, field.text);
        else if (field.kind == FormFieldKind::checkBox)
            _checkValues.insert(field.key, field.checked);
        else if (field.kind == FormFieldKind::combo)
            _choiceValues.insert(field.key, field.text);
    }

    QLabel *title = dialogTitle(heading);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("fieldList"));
    list->setAutoFillBackground(false);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 12, 0); // room for the scroll bar
    listLayout->setSpacing(12);
    for (const FormFieldInfo &field : std::as_const(fields)) {
        QWidget *row = nullptr;
        if (field.kind == FormFieldKind::checkBox)
            row = _checkRow(field);
        else if (field.kind == FormFieldKind::combo)
            row = _comboRow(field);
        else
            row = _textRow(field);
        listLayout->addWidget(row);
    }
    listLayout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("fieldScroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);

    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;")
                            .arg(QColor::fromRgba(theme::outlineVariant).name()));

    _flatten = new QCheckBox(QStringLiteral("Flatten fields after filling"));
    _flatten->setObjectName(QStringLiteral("flattenSwitch"));
    auto *flattenNote
        = new QLabel(QStringLiteral("Bakes the values into the page so they cannot be edited."));
    flattenNote->setObjectName(QStringLiteral("flattenNote"));
    flattenNote->setWordWrap(true);
    theme::setTextRole(flattenNote, theme::TextRole::secondary);

    auto *content = new QWidget;
    content->setFixedSize(contentBox);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(8);
    contentLayout->addWidget(scroll, 1);
    contentLayout->addWidget(rule);
    contentLayout->addWidget(_flatten);
    contentLayout->addWidget(flattenNote);

    // Enter in a text field must not apply the whole form by accident.
    QPushButton *apply = layOutOptionDialog(
        this, title, content, QStringLiteral("Apply"), QStringLiteral("applyButton"));

    connect(apply, &QPushButton::clicked, this, [this] {
        _result = currentValues();
        accept();
    });
}

QString FormDialog::titleFor(int fieldCount)
{
    return QStringLiteral("Fill form (%1 fields)").arg(fieldCount);
}

FormResult FormDialog::currentValues() const
{
    return {_texts, _checkValues, _choiceValues, _flatten->isChecked()};
}

QWidget *FormDialog::_textRow(const FormFieldInfo &field)
{
    auto *edit = new QLineEdit(_texts.value(field.key));
    edit->setObjectName(field.key);
    edit->setAccessibleName(field.label);
    if (field.readOnly) {
        edit->setReadOnly(true);
        QAction *lock = edit->addAction(
            icons::icon(QStringLiteral("lock"), QColor::fromRgba(theme::onSurfaceVariant), 16),
            QLineEdit::TrailingPosition);
        lock->setObjectName(QStringLiteral("readOnlyLock"));
        lock->setToolTip(QStringLiteral("Read-only field"));
    }
    // Only text fields have a value to return; a row of another kind is shown alone.
    if (field.kind == FormFieldKind::text) {
        _textFields.insert(field.key, edit);
        connect(edit, &QLineEdit::textChanged, this,
            [this, key = field.key](const QString &text) { _setText(key, text); });
    }
    return labelledRow(field.label, edit);
}

QWidget *FormDialog::_checkRow(const FormFieldInfo &field)
{
    auto *box = new QCheckBox(field.label);
    box->setObjectName(field.key);
    box->setChecked(_checkValues.value(field.key, false));
    box->setEnabled(!field.readOnly);
    _checkBoxes.insert(field.key, box);
    connect(box, &QCheckBox::toggled, this,
        [this, key = field.key](bool checked) { _setCheck(key, checked); });
    return box;
}

QWidget *FormDialog::_comboRow(const FormFieldInfo &field)
{
    auto *combo = new QComboBox;
    combo->setObjectName(field.key);
    combo->setAccessibleName(field.label);
    combo->addItems(field.options);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(comboCharacters);
    combo->view()->setTextElideMode(Qt::ElideRight);
    // A stored value that is not one of the options shows no choice at all, and stays the
    // answer until the user picks one.
    combo->setCurrentIndex(int(field.options.indexOf(_choiceValues.value(field.key))));
    combo->setEnabled(!field.readOnly);
    _comboBoxes.insert(field.key, combo);
    connect(
        combo, &QComboBox::currentIndexChanged, this, [this, combo, key = field.key](int index) {
            if (index >= 0)
                _setChoice(key, combo->itemText(index));
        });
    return labelledRow(field.label, combo);
}

void FormDialog::_setText(const QString &key, const QString &text)
{
    _texts.insert(key, text);
    for (QLineEdit *edit : _textFields.values(key)) {
        if (edit->text() != text)
            edit->setText(text);
    }
}

void FormDialog::_setCheck(const QString &key, bool checked)
{
    _checkValues.insert(key, checked);
    for (QCheckBox *box : _checkBoxes.values(key)) {
        if (box->isChecked() != checked)
            box->setChecked(checked);
    }
}

void FormDialog::_setChoice(const QString &key, const QString &choice)
{
    _choiceValues.insert(key, choice);
    for (QComboBox *combo : _comboBoxes.values(key)) {
        const int index = combo->findText(choice, Qt::MatchExactly);
        if (combo->currentIndex() != index)
            combo->setCurrentIndex(index);
    }
}

} // namespace papyrion
