/*
 * Builds the modal form-filling dialog: one row per field inside a scroll area, then a flatten
 * check box, then an Apply button that stores the current values as the result. All values live in
 * _values, keyed by field key. Each row's control writes into it through a _set* method, which
 * also pushes the value into every other control registered under the same key, so rows that share
 * a key stay in step. Drop-downs, lists and text areas get a wheel guard, so scrolling over them
 * moves the form unless they have the focus.
 */
#include "widgets/form_dialog.h"

#include "widgets/dialog_result.h"

#include "services/counted.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace papyrion {

namespace {

// Fixed size of the area that holds the field list, the rule and the flatten option; the list
// scrolls inside it.
constexpr QSize contentBox(520, 440);
// Combo boxes are at least this many characters wide; longer options are cut with "…".
constexpr int comboCharacters = 16;
// A list box shows this many rows at most before it scrolls; a text area this many lines.
constexpr int listRows = 5;
constexpr int textAreaLines = 4;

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
        // Push buttons, signatures and other kinds store nothing; multi-line text fields share the
        // texts map with one-line ones.
        if (field.kind == FormFieldKind::text)
            _values.texts.insert(field.key, field.text);
        else if (field.kind == FormFieldKind::checkBox)
            _values.checks.insert(field.key, field.checked);
        else if (field.kind == FormFieldKind::combo)
            _values.choices.insert(field.key, field.text);
        else if (field.kind == FormFieldKind::radio)
            _values.radios.insert(field.key, field.text);
        else if (field.kind == FormFieldKind::listBox)
            _values.lists.insert(field.key, field.values);
    }

    QLabel *title = dialogTitle(heading);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("fieldList"));
    list->setAutoFillBackground(false);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 12, 0); // room for the scroll bar
    listLayout->setSpacing(12);
    // Every kind not listed, text included, falls to the default branch, where the multi-line flag
    // picks a text area over a line edit.
    for (const FormFieldInfo &field : std::as_const(fields)) {
        switch (field.kind) {
        case FormFieldKind::checkBox:
            listLayout->addWidget(_checkRow(field));
            break;
        case FormFieldKind::radio:
            listLayout->addWidget(_radioRow(field));
            break;
        case FormFieldKind::combo:
            listLayout->addWidget(_comboRow(field));
            break;
        case FormFieldKind::listBox:
            listLayout->addWidget(_listRow(field));
            break;
        default:
            listLayout->addWidget(field.multiLine ? _multiLineRow(field) : _textRow(field));
            break;
        }
    }
    // The stretch keeps the rows at their natural height, packed at the top, when they do not fill
    // the scroll area.
    listLayout->addStretch(1);
    auto *scroll = _scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("fieldScroll"));
    // A resizable widget takes the viewport's width; with the horizontal bar off, wide rows shrink
    // instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // Neither the viewport nor the list fills its background, so the dialog's own background shows
    // through.
    scroll->viewport()->setAutoFillBackground(false);

    auto *rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFixedHeight(1);
    // A one-pixel line in the theme's outline colour, given to the style sheet as a hex colour
    // name.
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;")
                            .arg(QColor::fromRgba(theme::outlineVariant).name()));

    // Starts unchecked; currentValues() reads it.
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

    // Apply takes a snapshot of the values into _result before accept(), so result() holds them
    // once the dialog has closed; any other way of closing leaves _result empty.
    connect(apply, &QPushButton::clicked, this, [this] {
        _result = currentValues();
        accept();
    });
}

QString FormDialog::titleFor(int fieldCount)
{
    return QStringLiteral("Fill form (%1)").arg(counted(fieldCount, QStringLiteral("field")));
}

FormResult FormDialog::currentValues() const
{
    // The values as edited so far, with the stored values of read-only fields included, together
    // with the flatten switch.
    return {_values, _flatten->isChecked()};
}

bool FormDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only wheel events are diverted; every other event takes the usual path.
    if (event->type() != QEvent::Wheel)
        return QDialog::eventFilter(watched, event);
    auto *control = qobject_cast<QWidget *>(watched);
    // A viewport's wheel belongs to the list or text area around it.
    if (control && !control->property("wheelGuarded").toBool())
        control = control->parentWidget();
    // A focused control keeps its wheel: returning false lets it handle the event as normal.
    if (!control || control->hasFocus())
        return false;
    // The event goes to the form's vertical scroll bar, so the form scrolls; returning true keeps
    // the control from changing its value.
    QCoreApplication::sendEvent(_scroll->verticalScrollBar(), event);
    return true;
}

void FormDialog::_guardWheel(QWidget *control)
{
    control->setFocusPolicy(Qt::StrongFocus); // the wheel alone does not take the focus
    // The property marks the guarded control itself, so eventFilter can tell it apart from its
    // viewport, which lacks the property and is mapped up to its parent.
    control->setProperty("wheelGuarded", true);
    control->installEventFilter(this);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(control))
        area->viewport()->installEventFilter(this);
}

QWidget *FormDialog::_textRow(const FormFieldInfo &field)
{
    // Starts from the value stored under the key rather than field.text, so all rows of the key
    // show the same value.
    auto *edit = new QLineEdit(_values.texts.value(field.key));
    // A maxLength of zero or less leaves the line edit's default limit.
    if (field.maxLength > 0)
        edit->setMaxLength(field.maxLength);
    edit->setObjectName(field.key);
    edit->setAccessibleName(field.label);
    if (field.readOnly) {
        edit->setReadOnly(true);
        // The lock icon sits inside the edit, at its trailing end.
        QAction *lock = edit->addAction(
            icons::icon(QStringLiteral("lock"), QColor::fromRgba(theme::onSurfaceVariant), 16),
            QLineEdit::TrailingPosition);
        lock->setObjectName(QStringLiteral("readOnlyLock"));
        lock->setToolTip(QStringLiteral("Read-only field"));
    }
    // Only text fields have a value to return; a row of another kind is shown alone.
    if (field.kind == FormFieldKind::text) {
        _textFields.insert(field.key, edit);
        // Each edit stores the text and copies it into the other rows of the key; setText there
        // emits textChanged back into _setText, and the equality checks end that round.
        connect(edit, &QLineEdit::textChanged, this,
            [this, key = field.key](const QString &text) { _setText(key, text); });
    }
    return labelledRow(field.label, edit);
}

QWidget *FormDialog::_checkRow(const FormFieldInfo &field)
{
    auto *box = new QCheckBox(field.label);
    box->setObjectName(field.key);
    // A key with no stored state starts unchecked.
    box->setChecked(_values.checks.value(field.key, false));
    // A read-only check box is disabled; its stored value still goes into the result.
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
    combo->setCurrentIndex(int(field.options.indexOf(_values.choices.value(field.key))));
    combo->setEnabled(!field.readOnly);
    // A drop-down list, not a menu over the field, so it honours the row count in every style.
    combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    combo->setMaxVisibleItems(dropDownRows);
    _guardWheel(combo);
    // Typing is allowed only when the field is editable and not read-only; NoInsert keeps typed
    // text out of the option list.
    if (field.editable && !field.readOnly) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // The edit text shows the stored value even when it matches no option.
        combo->setEditText(_values.choices.value(field.key));
        connect(combo, &QComboBox::editTextChanged, this,
            [this, key = field.key](const QString &text) { _setChoice(key, text); });
    }
    _comboBoxes.insert(field.key, combo);
    // Connected after the initial index is set, so building the row writes nothing into _values;
    // an index of −1 (no choice) is ignored, so it never overwrites the stored value with empty
    // text.
    connect(
        combo, &QComboBox::currentIndexChanged, this, [this, combo, key = field.key](int index) {
            if (index >= 0)
                _setChoice(key, combo->itemText(index));
        });
    return labelledRow(field.label, combo);
}

// Stores the text, then copies it into every line edit and text area of the key; each copy only
// happens when the shown text differs, which stops the echo from textChanged.
void FormDialog::_setText(const QString &key, const QString &text)
{
    _values.texts.insert(key, text);
    for (QLineEdit *edit : _textFields.values(key)) {
        if (edit->text() != text)
            edit->setText(text);
    }
    for (QPlainTextEdit *area : _textAreas.values(key)) {
        if (area->toPlainText() != text)
            area->setPlainText(text);
    }
}

void FormDialog::_setCheck(const QString &key, bool checked)
{
    _values.checks.insert(key, checked);
    for (QCheckBox *box : _checkBoxes.values(key)) {
        if (box->isChecked() != checked)
            box->setChecked(checked);
    }
}

void FormDialog::_setChoice(const QString &key, const QString &choice)
{
    _values.choices.insert(key, choice);
    // Editable combos take the text as it is; the others select the matching option, or index −1
    // (no choice shown) when none matches.
    for (QComboBox *combo : _comboBoxes.values(key)) {
        if (combo->isEditable()) {
            if (combo->currentText() != choice)
                combo->setEditText(choice);
            continue;
        }
        const int index = combo->findText(choice, Qt::MatchExactly);
        if (combo->currentIndex() != index)
            combo->setCurrentIndex(index);
    }
}

void FormDialog::_setRadio(const QString &key, const QString &exportValue)
{
    _values.radios.insert(key, exportValue);
    for (QRadioButton *button : _radioButtons.values(key)) {
        // A button is checked exactly when its export value equals the stored one, so every group
        // that shares the key shows the same choice.
        const bool chosen = button->property("exportValue").toString() == exportValue;
        if (button->isChecked() != chosen) {
            // An exclusive group cannot turn its last button off.
            QButtonGroup *group = button->group();
            group->setExclusive(false);
            button->setChecked(chosen);
            group->setExclusive(true);
        }
    }
}

void FormDialog::_setList(const QString &key, const QStringList &items)
{
    _values.lists.insert(key, items);
    for (QListWidget *list : _lists.values(key)) {
        // Signals are blocked while selecting; otherwise each setSelected would emit
        // itemSelectionChanged, and the handler would store a half-updated selection under the
        // key.
        const QSignalBlocker blocker(list);
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setSelected(items.contains(list->item(row)->text()));
    }
}

QWidget *FormDialog::_multiLineRow(const FormFieldInfo &field)
{
    auto *area = new QPlainTextEdit(_values.texts.value(field.key));
    area->setObjectName(field.key);
    area->setAccessibleName(field.label);
    // Tab moves the focus on instead of inserting a tab character.
    area->setTabChangesFocus(true);
    area->setReadOnly(field.readOnly);
    // Four lines of the font's line spacing, plus 16 pixels for the frame and margins.
    area->setFixedHeight(area->fontMetrics().lineSpacing() * textAreaLines + 16);
    _guardWheel(area);
    _textAreas.insert(field.key, area);
    connect(area, &QPlainTextEdit::textChanged, this,
        [this, area, key = field.key] { _setText(key, area->toPlainText()); });
    return labelledRow(field.label, area);
}

QWidget *FormDialog::_radioRow(const FormFieldInfo &field)
{
    auto *buttons = new QWidget;
    buttons->setObjectName(field.key);
    buttons->setAccessibleName(field.label);
    auto *layout = new QHBoxLayout(buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // The group is owned by the row widget and is exclusive, so checking one button unchecks the
    // others.
    auto *group = new QButtonGroup(buttons);
    for (const QString &choice : field.options) {
        auto *button = new QRadioButton(choice);
        button->setProperty("exportValue", choice);
        // No button is checked when the stored value matches no option.
        button->setChecked(choice == _values.radios.value(field.key));
        button->setEnabled(!field.readOnly);
        group->addButton(button);
        layout->addWidget(button);
        _radioButtons.insert(field.key, button);
        // Only the button that turns on reports; the one turning off emits toggled(false), which
        // is ignored so the key is not cleared.
        connect(button, &QRadioButton::toggled, this, [this, choice, key = field.key](bool on) {
            if (on)
                _setRadio(key, choice);
        });
    }
    layout->addStretch(1);
    return labelledRow(field.label, buttons);
}

QWidget *FormDialog::_listRow(const FormFieldInfo &field)
{
    auto *list = new QListWidget;
    list->setObjectName(field.key);
    list->setAccessibleName(field.label);
    list->addItems(field.options);
    list->setSelectionMode(
        field.multiSelect ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    // Between 1 and 5 rows: 8 options show 5 rows and scroll, and 0 options still reserve one row.
    const int rows = std::clamp(int(field.options.size()), 1, listRows);
    // The row height times the rows, plus both frame edges and 4 pixels.
    list->setFixedHeight(list->sizeHintForRow(0) * rows + 2 * list->frameWidth() + 4);
    list->setEnabled(!field.readOnly);
    _guardWheel(list);
    _lists.insert(field.key, list);
    // Selects the stored items; the signal blocker inside keeps this from echoing back.
    _setList(field.key, _values.lists.value(field.key));
    // Collects the whole selection in row order and stores it under the key, which also updates
    // the other lists of that key.
    connect(list, &QListWidget::itemSelectionChanged, this, [this, list, key = field.key] {
        QStringList items;
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->isSelected())
                items << list->item(row)->text();
        }
        _setList(key, items);
    });
    return labelledRow(field.label, list);
}

} // namespace papyrion
