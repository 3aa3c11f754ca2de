/*
 * Turns a QDialog's closing into a coroutine result and supplies the small widgets the dialogs are
 * built from. DialogAwaiter opens the dialog on suspension and listens for finished and destroyed.
 * Whichever comes first drops both connections and queues the resumption on the application
 * object, so the awaiting coroutine continues only after that signal has returned. The helper
 * functions return new widgets or layouts that a layout adopts once the caller adds them.
 * layOutOptionDialog instead installs its layout directly on the dialog.
 */
#include "widgets/dialog_result.h"

#include "widgets/theme.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <coroutine>

namespace papyrion {

namespace {

// Waits for finished() or destroyed(), whichever comes first, then resumes from the event loop.
struct DialogAwaiter
{
    // QPointer becomes null if the dialog is deleted. A dialog that is already gone therefore
    // skips suspension and yields the default -1.
    QPointer<QDialog> dialog;
    int result = -1;
    QMetaObject::Connection finished;
    QMetaObject::Connection destroyed;

    bool await_ready() const noexcept { return !dialog; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // Both connections are cut before resuming. Otherwise a dialog that finishes and is then
        // destroyed would resume the same handle twice.
        const auto resumeLater = [this, handle] {
            QObject::disconnect(finished);
            QObject::disconnect(destroyed);
            // Queued on the application object rather than the dialog, so the resumption still
            // runs if the dialog is destroyed before the event loop gets to it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        // The lambdas capture this. That stays valid because the awaiter lives in the suspended
        // coroutine's frame until it is resumed.
        finished = QObject::connect(dialog, &QDialog::finished, [this, resumeLater](int code) {
            result = code;
            resumeLater();
        });
        destroyed = QObject::connect(dialog, &QObject::destroyed, resumeLater);
        // open() comes after both connections exist, so even a dialog that finishes at once is
        // seen.
        dialog->open();
    }

    int await_resume() const noexcept { return result; }
};

} // namespace

QCoro::Task<int> awaitDialog(QDialog *dialog)
{
    // A named awaiter: GCC 12 destroys a temporary one twice.
    DialogAwaiter awaiter {dialog, -1, {}, {}};
    co_return co_await awaiter;
}

QPushButton *layOutOptionDialog(QDialog *dialog, QWidget *title, QWidget *content,
    const QString &actionText, const QString &actionName)
{
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *action = new QPushButton(actionText);
    action->setObjectName(actionName);
    action->setProperty("filled", true);
    for (QPushButton *button : {cancel, action})
        button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(action);

    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(content);
    layout->addSpacing(2);
    layout->addLayout(buttons);

    // Only Cancel is wired here. The action button's click is left entirely to the caller.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return action;
}

QLabel *dialogTitle(const QString &text)
{
    auto *title = new QLabel(text);
    title->setObjectName(QStringLiteral("title"));
    theme::setTextRole(title, theme::TextRole::dialogTitle);
    return title;
}

QLabel *errorLine()
{
    auto *line = new QLabel;
    line->setObjectName(QStringLiteral("errorLabel"));
    line->setWordWrap(true);
    theme::setTextColor(line, theme::error);
    line->hide();
    return line;
}

QHBoxLayout *closeRow(QDialog *dialog)
{
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close);
    return row;
}

QLabel *fieldCaption(QWidget *field, const QString &text)
{
    auto *label = new QLabel(text);
    theme::setTextRole(label, theme::TextRole::secondary);
    // With the field as buddy, a mnemonic in text moves keyboard focus to that field.
    label->setBuddy(field);
    return label;
}

QLabel *smallText(const QString &text, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    theme::setTextRole(label, theme::TextRole::secondary);
    return label;
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    // The fixed height of 1 keeps the line from growing when the layout has spare vertical room.
    line->setFixedHeight(1);
    return line;
}

} // namespace papyrion
