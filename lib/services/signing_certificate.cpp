/*
 * Formats a stored certificate's dates and contact details for display, and measures its validity
 * against a given moment using only the record's own fields.
 */
#include "services/signing_certificate.h"

#include <QStringList>

namespace papyrion {

QString SigningCertificate::validityLabel() const
{
    const QString format = QStringLiteral("MM.dd.yyyy");
    return validFrom.toString(format) + QStringLiteral(" – ") + validTo.toString(format);
}

QString SigningCertificate::subtitle() const
{
    QStringList parts;
    for (const QString &part : {organisation, email})
        if (!part.isEmpty())
            parts.append(part);
    return parts.join(QStringLiteral(" · "));
}

qint64 SigningCertificate::daysRemaining(const QDateTime &now) const
{
    // The result is negative once validTo has passed, and the division truncates toward zero: 36
    // hours left gives 1, and 36 hours past gives -1.
    return now.msecsTo(validTo) / (24LL * 3600 * 1000);
}

bool SigningCertificate::isExpired(const QDateTime &now) const
{
    return now > validTo;
}

} // namespace papyrion
