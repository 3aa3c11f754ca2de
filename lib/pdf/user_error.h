#pragma once

#include <QString>

#include <stdexcept>

namespace papyrion {

// The one error type of the system: its message is a complete sentence for the user. Library
// failures (qpdf, poppler, a tool) keep the library's own words inside it.
class UserError : public std::runtime_error
{
public:
    explicit UserError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }

    QString message() const { return QString::fromUtf8(what()); }
};

// Raised when a document needs a password and none, or a wrong one, was given. The message is
// the user's sentence: "The document is protected with a password." when none was given, else
// wrongPasswordSentence().
class PasswordFailure : public UserError
{
public:
    explicit PasswordFailure(bool passwordGiven)
        : UserError(passwordGiven ? wrongPasswordSentence()
                                  : QStringLiteral("The document is protected with a password."))
        , _passwordGiven(passwordGiven)
    { }

    bool passwordGiven() const { return _passwordGiven; }
    static QString wrongPasswordSentence()
    {
        return QStringLiteral("The password does not open this document.");
    }

private:
    bool _passwordGiven;
};

// Raised when work cannot run on a background worker in this environment; the worker then runs
// the job on the calling thread instead.
class UnsupportedOperation : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace papyrion
