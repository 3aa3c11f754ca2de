#include "services/certificate_service.h"

#include "user_error.h"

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
    return now.msecsTo(validTo) / (24LL * 3600 * 1000);
}

bool SigningCertificate::isExpired(const QDateTime &now) const
{
    return now > validTo;
}

// The store comes with the signing work; until then there is nothing in it.
QCoro::Task<QList<SigningCertificate>> CertificateService::list()
{
    co_return {};
}

QCoro::Task<SigningCertificate> CertificateService::create(QString, QString, QString, int, bool)
{
    throw UserError(QStringLiteral("Not available yet."));
    co_return {};
}

QCoro::Task<CertificateBundle> CertificateService::load(SigningCertificate)
{
    throw UserError(QStringLiteral("Not available yet."));
    co_return {};
}

QCoro::Task<> CertificateService::deleteCertificate(SigningCertificate)
{
    co_return;
}

QCoro::Task<std::optional<QString>> CertificateService::findOpenssl()
{
    co_return std::nullopt;
}

void CertificateService::forgetTools() { }

} // namespace papyrion
