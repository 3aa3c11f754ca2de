#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace papyrion {

// What the password dialog answers: the password exactly as typed, in UTF-8 (at least 6
// characters, counted as code points), and the permissions the protected document grants.
struct PasswordResult
{
    QByteArray password;
    bool allowPrinting = true;
    bool allowCopying = true;
};

// "Protect with a password": the password twice, hidden unless the user shows it, and whether
// printing and copying text stay allowed (both at start). "Protect" checks the password and
// stays open with a message while it is too short or the two fields differ; Enter in the repeat
// field does the same. "Cancel", Escape or closing answer nothing.
class PasswordDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int minimumLength = 6;

    explicit PasswordDialog(QWidget *parent = nullptr);

    // Set once "Protect" accepted the password; none otherwise.
    std::optional<PasswordResult> result() const { return _result; }
    // The message under the fields; empty while there is none.
    QString error() const;

private:
    void _submit();
    void _setObscured(bool obscured);

    QLineEdit *_password = nullptr;
    QLineEdit *_repeat = nullptr;
    QAction *_visibility = nullptr;
    QLabel *_error = nullptr;
    QCheckBox *_allowPrinting = nullptr;
    QCheckBox *_allowCopying = nullptr;
    std::optional<PasswordResult> _result;
};

} // namespace papyrion
