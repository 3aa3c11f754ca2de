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

// Raised when work cannot run on a background worker in this environment; the worker then runs
// the job on the calling thread instead.
class UnsupportedOperation : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace papyrion
