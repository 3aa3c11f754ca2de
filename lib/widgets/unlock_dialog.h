#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace papyrion {

// Asks for the password of a protected document, in a hidden field. The action button hands what
// was typed (UTF-8) to the check, off the interface thread as the check likes; while it runs the
// field and the action wait. A password the check refuses shows "The password does not open this
// document." under the field and the dialog stays open for another try; one it accepts closes
// the dialog with it. "Cancel", Escape or closing answer nothing. Interface thread.
class UnlockDialog : public QDialog
{
    Q_OBJECT

public:
    // Whether password is the one asked for.
    using Check = std::function<QCoro::Task<bool>(QByteArray password)>;

    // message says which document and what the password is for; actionText names the button
    // ("Open").
    UnlockDialog(
        const QString &message, const QString &actionText, Check check, QWidget *parent = nullptr);

    // The password the check accepted; none otherwise.
    std::optional<QByteArray> result() const { return _result; }
    // The message under the field; empty while there is none.
    QString error() const;

    // "\"{name}\" is protected. Enter its password to open it."
    static QString openMessage(const QString &name);

private:
    QCoro::Task<> _submit();

    Check _check;
    QLineEdit *_password = nullptr;
    QLabel *_error = nullptr;
    QPushButton *_action = nullptr;
    bool _checking = false;
    std::optional<QByteArray> _result;
};

} // namespace papyrion
