/*
 * Shows read-only text in a fixed-size plain-text box under a title and a line of word and
 * character counts. Copy puts the stored text on the clipboard and shows a toast without closing
 * the dialog. Close accepts the dialog. The text is kept in _text, so Copy hands over the string
 * that was passed in rather than anything read back from the view.
 */
#include "widgets/text_view_dialog.h"

#include "services/counted.h"
#include "widgets/app_toast.h"
#include "widgets/dialog_result.h"
#include "widgets/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QVBoxLayout>

namespace papyrion {

namespace {

constexpr int contentWidth = 620;
constexpr int contentHeight = 440;

} // namespace

QString TextViewDialog::countsLine(const QString &text)
{
    const QString trimmed = text.trimmed();
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // An empty trimmed string is counted as 0 because splitting it would give one empty piece; "
    // a b\n c " trims to "a b\n c" and splits into 3 words.
    const qsizetype words = trimmed.isEmpty() ? 0 : trimmed.split(whiteSpace).size();
    // Characters count the untrimmed text, so leading and trailing white space adds to the
    // character count but never to the word count.
    return counted(words, QStringLiteral("word")) + QStringLiteral(" · ")
        + counted(text.size(), QStringLiteral("character"));
}

TextViewDialog::TextViewDialog(const QString &title, const QString &text, QWidget *parent)
    : QDialog(parent)
    , _text(text)
{
    setObjectName(QStringLiteral("textViewDialog"));
    setWindowTitle(title);
    setModal(true);

    QLabel *heading = dialogTitle(title);
    auto *counts = new QLabel(countsLine(text));
    counts->setObjectName(QStringLiteral("countsLine"));
    theme::setTextRole(counts, theme::TextRole::secondary);

    auto *view = new QPlainTextEdit;
    view->setObjectName(QStringLiteral("textView"));
    view->setAccessibleName(title);
    view->setReadOnly(true);
    // Together with setReadOnly, the text can be selected and copied by mouse or keyboard but not
    // edited.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFont(theme::sizedFont(view, 13));
    view->setPlainText(text);
    // Line height 1.45 over the whole text.
    QTextCursor all(view->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(145, QTextBlockFormat::ProportionalHeight);
    // Because the selection spans the whole document, merging sets 145% line height on every block
    // while keeping the blocks' other formatting.
    all.mergeBlockFormat(spacing);
    // Puts the caret at the top so the view opens showing the beginning of the text.
    view->moveCursor(QTextCursor::Start);
    view->setFixedSize(contentWidth, contentHeight);

    auto *copy = new QPushButton(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("copyButton"));
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    close->setProperty("filled", true);
    for (QPushButton *button : {copy, close})
        button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(copy);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(10);
    layout->addWidget(heading);
    layout->addWidget(counts);
    layout->addWidget(view);
    layout->addSpacing(4);
    layout->addLayout(buttons);

    connect(copy, &QPushButton::clicked, this, &TextViewDialog::_copy);
    // Close accepts rather than rejects; the dialog has no cancelling outcome.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TextViewDialog::_copy()
{
    QGuiApplication::clipboard()->setText(_text);
    // The clipboard is set even when the dialog is hidden; only the toast is skipped.
    if (!isVisible())
        return;
    // Over the window behind the dialog, where the editor's toasts are.
    AppToast::success(
        parentWidget() ? parentWidget() : this, QStringLiteral("Text copied to the clipboard"));
}

} // namespace papyrion
