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

} // namespace papyrion
