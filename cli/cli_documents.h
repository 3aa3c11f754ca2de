#pragma once

#include "cli_support.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace papyrion::cli {

// The option naming the file with the passwords of protected inputs, and what --help says of it.
inline constexpr const char *passwordFileOption = "--password-file";
inline constexpr const char *passwordFileHelp
    = "A password-protected input opens with a password from the file given with\n"
      "--password-file F (one password a line; each is tried) or, where the subcommand does\n"
      "not read standard input otherwise, from standard input. The output keeps the input's\n"
      "protection.";

// A PDF read for a subcommand: the file as it is and, when it needs a password, the password
// that opened it and a decrypted copy to work on.
struct PdfInput
{
    QByteArray source; // the file's bytes
    QByteArray password; // opens source (UTF-8); empty when it needs none
    QByteArray bytes; // what the operation reads: source, or its decrypted copy
};

// Reads the PDF at path. When it needs a password, tries each line of the --password-file file,
// else, when standardInputIsFree, the lines of standard input (at a terminal one is asked for
// without echo). Throws UserError "\"{path}\" is protected with a password: give it with
// --password-file F." when no password was given, the wrong-password sentence when none given
// opens it.
PdfInput readPdf(const Arguments &args, const QString &path, bool standardInputIsFree = true);
// Writes result, made from input's decrypted copy, to path, encrypted again as input was.
void writePdf(const QString &path, const QByteArray &result, const PdfInput &input);
// Writes a whole file without ever leaving a partial one behind; throws UserError.
void writeFile(const QString &path, const QByteArray &bytes);

namespace detail {

template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error)
{
    try {
        result = co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

} // namespace detail

// Runs a task to its end on this thread's event loop. QCoro::waitFor alone does not hand a
// coroutine's exception back, so the failure is caught inside and rethrown here.
template<typename T> T await(QCoro::Task<T> &&task)
{
    std::optional<T> result;
    std::exception_ptr error;
    QCoro::waitFor(detail::capture(std::move(task), result, error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

} // namespace papyrion::cli
