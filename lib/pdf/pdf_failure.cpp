/*
 * Builds the one-sentence failure message from qpdf's message detail when there is one, else from
 * what(), trimmed.
 */
#include "pdf/pdf_failure.h"

#include <qpdf/QPDFExc.hh>

namespace papyrion {

QString describePdfFailure(const QString &lead, const std::exception &error)
{
    const auto *qpdfError = dynamic_cast<const QPDFExc *>(&error);
    QString detail = QString::fromStdString(qpdfError && !qpdfError->getMessageDetail().empty()
            ? qpdfError->getMessageDetail()
            : std::string(error.what()));
    detail = detail.trimmed();
    // Trailing periods are removed so that "bad xref." ends as one period, not two.
    while (detail.endsWith(QLatin1Char('.')))
        detail.chop(1);
    return lead + QStringLiteral(": ") + detail + QLatin1Char('.');
}

} // namespace papyrion
