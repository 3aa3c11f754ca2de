/*
 * A modal dialog for writing a new note or changing an existing one. Non-empty starting text puts
 * it in editing mode, titled "Edit note" with a Save button; otherwise it is "Add note" with Add.
 * Add runs _submit, which keeps the trimmed text in _note and accepts, while Cancel rejects. An
 * optional byline shows below the text.
 */
#include "widgets/note_dialog.h"

#include "widgets/dialog_result.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace papyrion {

namespace {

// Fixed width of the text field in pixels; the dialog's width follows from it and the layout
// margins.
constexpr int contentWidth = 420;

} // namespace

// Empty text and byline, so this opens in adding mode with no byline.
NoteDialog::NoteDialog(QWidget *parent)
    : NoteDialog(QString(), QString(), parent)
{ }

NoteDialog::NoteDialog(const QString &text, const QString &byline, QWidget *parent)
    : QDialog(parent)
{
    const bool editing = !text.isEmpty();
    const QString heading = editing ? QStringLiteral("Edit note") : QStringLiteral("Add note");
    setObjectName(QStringLiteral("noteDialog"));
    setWindowTitle(heading);
    setModal(true);

    QLabel *title = dialogTitle(heading);

    _text = new QPlainTextEdit;
    _text->setObjectName(QStringLiteral("noteField"));
    _text->setAccessibleName(QStringLiteral("Note"));
    _text->setPlaceholderText(QStringLiteral("Write your note..."));
    // Tab moves to the buttons instead of typing a tab into the note.
    _text->setTabChangesFocus(true);
    _text->setFixedWidth(contentWidth);
    // Four lines of text show at once; more scroll. The theme gives text fields 7 px of padding
    // and a 1 px border above and below.
    const double frame = 2 * _text->document()->documentMargin() + 2 * (7 + 1);
    _text->setFixedHeight(
        int(std::ceil(visibleLines * _text->fontMetrics().lineSpacing() + frame)));

    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    _text->setPlainText(text);
    auto *add = new QPushButton(editing ? QStringLiteral("Save") : QStringLiteral("Add"));
    add->setObjectName(editing ? QStringLiteral("saveButton") : QStringLiteral("addButton"));
    add->setProperty("filled", true);
    // Enter belongs to the text: it starts a new line.
    for (QPushButton *button : {cancel, add})
        button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(add);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(_text);
    // The byline label exists only when one is given.
    if (!byline.isEmpty()) {
        auto *by = new QLabel(byline);
        by->setObjectName(QStringLiteral("bylineLabel"));
        theme::setTextRole(by, theme::TextRole::secondary);
        layout->addWidget(by);
    }
    layout->addSpacing(2);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &NoteDialog::_submit);

    // The keyboard starts in the text field.
    _text->setFocus();
}

void NoteDialog::_submit()
{
    // Whitespace-only text counts as empty; then the dialog stays open and _note keeps its
    // previous value.
    const QString text = _text->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    _note = text;
    accept();
}

} // namespace papyrion
