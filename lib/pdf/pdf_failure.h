#pragma once

#include "pdf/user_error.h"

#include <QString>

#include <exception>
#include <utility>

namespace papyrion {

// "{lead}: {the PDF library's words}." — qpdf's message without the file name and offset it puts
// in front, as one sentence.
QString describePdfFailure(const QString &lead, const std::exception &error);

// Runs work that reads or changes a loaded document and returns its result. A UserError passes
// through unchanged; any other failure of the PDF library becomes the UserError "The document
// could not be processed: {its words}.", so a damaged object met half way never escapes as a
// foreign exception.
template<typename Work> auto withPdfFailures(Work &&work) -> decltype(std::forward<Work>(work)())
{
    try {
        return std::forward<Work>(work)();
    } catch (const UserError &) {
        throw;
    } catch (const std::exception &error) {
        throw UserError(
            describePdfFailure(QStringLiteral("The document could not be processed"), error));
    }
}

} // namespace papyrion
