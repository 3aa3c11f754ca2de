#include "widgets/certificate_source.h"

#include "services/certificate_service.h"

namespace papyrion {

CertificateSource CertificateSource::system()
{
    return {
        &CertificateService::list,
        &CertificateService::create,
        &CertificateService::deleteCertificate,
    };
}

QCoro::Task<QList<SigningCertificate>> CertificateSource::listQuietly() const
{
    QList<SigningCertificate> certificates;
    try {
        QCoro::Task<QList<SigningCertificate>> listing = list();
        certificates = co_await listing;
    } catch (const std::exception &) { }
    co_return certificates;
}

} // namespace papyrion
