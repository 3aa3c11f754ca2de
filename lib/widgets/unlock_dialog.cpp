/*
 * Builds the password dialog and runs its check as a coroutine. The button and Return both start
 * _submit detached. _submit disables the field and the button and awaits the check. It then either
 * stores the password and accepts, or shows the wrong-password line and selects the text for
 * another try. _checking drops a second submission while one is waiting, and a QPointer tells
 * whether the dialog was destroyed during the wait.
 */
#include "widgets/unlock_dialog.h"

#include "pdf/user_error.h"
#include "widgets/dialog_result.h"
#include "widgets/start_detached.h"
#include "widgets/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace papyrion {

namespace {

constexpr int contentWidth = 400;

} // namespace

UnlockDialog::UnlockDialog(
    const QString &message, const QString &actionText, Check check, QWidget *parent)
    : QDialog(parent)
    , _check(std::move(check))
{
    const QString heading = QStringLiteral("Enter password");
    setObjectName(QStringLiteral("unlockDialog"));
    setWindowTitle(heading);
    setModal(true);

    auto *text = smallText(message, QStringLiteral("message"));

    _password = new QLineEdit;
    _password->setObjectName(QStringLiteral("passwordField"));
    _password->setAccessibleName(QStringLiteral("Password"));
    _password->setEchoMode(QLineEdit::Password);

    _error = errorLine();

    auto *content = new QWidget;
    content->setFixedWidth(contentWidth);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(text);
    layout->addSpacing(4);
    layout->addWidget(fieldCaption(_password, QStringLiteral("Password")));
    layout->addWidget(_password);
    layout->addWidget(_error);

    _action = layOutOptionDialog(
        this, dialogTitle(heading), content, actionText, QStringLiteral("unlockButton"));
    // startDetached runs the task without anyone awaiting it, so the slot returns at once while
    // the check goes on.
    connect(_action, &QPushButton::clicked, this, [this] { startDetached(_submit()); });
    connect(_password, &QLineEdit::returnPressed, this, [this] { startDetached(_submit()); });
    _password->setFocus();
}

QString UnlockDialog::openMessage(const QString &name)
{
    return QStringLiteral("\"%1\" is protected. Enter its password to open it.").arg(name);
}

QString UnlockDialog::error() const
{
    // The label's text only counts while it is shown; a hidden label gives an empty string
    // whatever text it still holds.
    return _error->isHidden() ? QString() : _error->text();
}

QCoro::Task<> UnlockDialog::_submit()
{
    // A submission while a check is still waiting is dropped, so the check never runs twice at
    // once.
    if (_checking)
        co_return;
    // The dialog may be destroyed while the coroutine is suspended; self then becomes null, and
    // nothing after the await may touch a member.
    const QPointer<UnlockDialog> self(this);
    // Taken before the await, so the value stored in _result on success is exactly the one the
    // check saw.
    const QByteArray password = _password->text().toUtf8();
    _checking = true;
    _action->setEnabled(false);
    _password->setEnabled(false);
    bool accepted = false;
    try {
        QCoro::Task<bool> checking = _check(password);
        accepted = co_await checking;
    } catch (...) {
        // A check that cannot tell counts as a refusal: the user may try again or cancel.
    }
    // Dialog gone during the check: return without touching any member.
    if (!self)
        co_return;
    // Controls are re-enabled before the outcome is known, so the failure path leaves them usable
    // for the next try.
    _checking = false;
    _action->setEnabled(true);
    _password->setEnabled(true);
    if (accepted) {
        _result = password;
        accept();
        co_return;
    }
    _error->setText(PasswordFailure::wrongPasswordSentence());
    _error->show();
    // Selecting the wrong password lets the next keystrokes replace it.
    _password->selectAll();
    _password->setFocus();
}

} // namespace papyrion
