/*
 * Builds a modal dialog that asks for a password twice and for two permissions, and turns a valid
 * entry into a PasswordResult. The constructor creates the fields, stacks them in a fixed-width
 * column and connects Enter, the eye action and the Protect button. Enter in the repeat field and
 * the Protect button both go to _submit. _submit either shows a message under the fields and
 * leaves the dialog open, or stores _result and accepts. _setObscured keeps both fields in the
 * same echo mode and keeps the eye action's icon, tooltip and text matched to that mode, and
 * error() reads the message back only while it is shown.
 */
#include "widgets/password_dialog.h"

#include "widgets/dialog_result.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace papyrion {

namespace {

// Width of the content column in pixels; the note wraps to fit inside it.
constexpr int contentWidth = 440;

} // namespace

PasswordDialog::PasswordDialog(QWidget *parent)
    : QDialog(parent)
{
    const QString heading = QStringLiteral("Protect with a password");
    setObjectName(QStringLiteral("passwordDialog"));
    setWindowTitle(heading);
    setModal(true);

    QLabel *title = dialogTitle(heading);

    _password = new QLineEdit;
    _password->setObjectName(QStringLiteral("passwordField"));
    _password->setAccessibleName(QStringLiteral("Password"));
    // The eye action sits inside the password field at its trailing edge and starts with an empty
    // icon; _setObscured gives it one. It lives on the first field only, yet it switches the echo
    // mode of both fields.
    _visibility = _password->addAction(QIcon(), QLineEdit::TrailingPosition);
    _visibility->setObjectName(QStringLiteral("visibilityToggle"));
    auto *hint = new QLabel(QStringLiteral("AES-256. At least 6 characters."));
    hint->setObjectName(QStringLiteral("passwordHint"));
    theme::setTextRole(hint, theme::TextRole::secondary);

    _repeat = new QLineEdit;
    _repeat->setObjectName(QStringLiteral("repeatField"));
    _repeat->setAccessibleName(QStringLiteral("Repeat password"));

    // error() reads this label only while it is visible, so its hidden state is what decides
    // whether a message counts.
    _error = errorLine();

    _allowPrinting = new QCheckBox(QStringLiteral("Allow printing"));
    _allowPrinting->setObjectName(QStringLiteral("allowPrinting"));
    // Both permissions start granted, which matches the defaults of PasswordResult.
    _allowPrinting->setChecked(true);
    _allowCopying = new QCheckBox(QStringLiteral("Allow copying text"));
    _allowCopying->setObjectName(QStringLiteral("allowCopying"));
    _allowCopying->setChecked(true);

    auto *note = new QLabel(
        QStringLiteral("Anyone opening the file will need this password. It cannot be recovered."));
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    theme::setTextRole(note, theme::TextRole::secondary);

    auto *content = new QWidget;
    content->setFixedWidth(contentWidth);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(6);
    contentLayout->addWidget(fieldCaption(_password, QStringLiteral("Password")));
    contentLayout->addWidget(_password);
    contentLayout->addWidget(hint);
    contentLayout->addSpacing(8);
    contentLayout->addWidget(fieldCaption(_repeat, QStringLiteral("Repeat password")));
    contentLayout->addWidget(_repeat);
    contentLayout->addWidget(_error);
    contentLayout->addSpacing(8);
    contentLayout->addWidget(_allowPrinting);
    contentLayout->addWidget(_allowCopying);
    contentLayout->addSpacing(8);
    contentLayout->addWidget(note);

    // Enter is handled by the fields themselves: the first moves on, the repeat submits.
    QPushButton *protect = layOutOptionDialog(
        this, title, content, QStringLiteral("Protect"), QStringLiteral("protectButton"));

    // A click flips the state: while the password is readable (Normal echo) it hides it, otherwise
    // it shows it.
    connect(_visibility, &QAction::triggered, this,
        [this] { _setObscured(_password->echoMode() == QLineEdit::Normal); });
    // Enter in the first field only moves focus, so a password cannot be submitted before it has
    // been repeated.
    connect(_password, &QLineEdit::returnPressed, this, [this] { _repeat->setFocus(); });
    connect(_repeat, &QLineEdit::returnPressed, this, &PasswordDialog::_submit);
    connect(protect, &QPushButton::clicked, this, &PasswordDialog::_submit);

    // Run after the connections are made, so the action gets its icon, tooltip and text and both
    // fields start hidden.
    _setObscured(true);
    _password->setFocus();
}

QString PasswordDialog::error() const
{
    // A hidden label may still hold an earlier message; only a visible one is reported.
    return _error->isHidden() ? QString() : _error->text();
}

void PasswordDialog::_setObscured(bool obscured)
{
    // Password echo shows bullets; Normal echo shows the typed text.
    const QLineEdit::EchoMode mode = obscured ? QLineEdit::Password : QLineEdit::Normal;
    _password->setEchoMode(mode);
    _repeat->setEchoMode(mode);
    // The icon shows the state the fields are in; the tooltip what a click does.
    _visibility->setIcon(
        icons::icon(obscured ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
            QColor::fromRgba(theme::onSurfaceVariant)));
    _visibility->setToolTip(obscured ? QStringLiteral("Show") : QStringLiteral("Hide"));
    // The action's text repeats the tooltip, so it also names what a click will do.
    _visibility->setText(_visibility->toolTip());
}

void PasswordDialog::_submit()
{
    // Taken as typed: spaces count, and so does each character outside the basic plane once,
    // as the service counts them.
    const QString password = _password->text();
    QString message;
    // toUcs4 counts code points. A character outside the basic plane takes two UTF-16 units in a
    // QString but counts once here, so five letters plus one such character give 6 and pass.
    if (password.toUcs4().size() < minimumLength)
        message = QStringLiteral("Use at least 6 characters.");
    else if (_repeat->text() != password)
        message = QStringLiteral("The two passwords do not match.");
    if (!message.isEmpty()) {
        // The dialog stays open, and the message stays shown until a later submit replaces it.
        _error->setText(message);
        _error->show();
        return;
    }
    // Stored before accept(), so result() already holds the value when accept() ends the dialog.
    // The password leaves the dialog as UTF-8 bytes.
    _result = PasswordResult {
        password.toUtf8(), _allowPrinting->isChecked(), _allowCopying->isChecked()};
    accept();
}

} // namespace papyrion
