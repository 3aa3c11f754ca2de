#pragma once

#include "services/signing_certificate.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace papyrion {

class CertificateService;

// How the certificate dialogs reach the certificate store: the user's own store (of()) in the
// application, another one in tests. Each operation behaves as its CertificateService
// counterpart: list never fails, create and remove fail with a UserError.
struct CertificateSource
{
    std::function<QCoro::Task<QList<SigningCertificate>>()> list;
    std::function<QCoro::Task<SigningCertificate>(QString signerName, QString email,
        QString organisation, int validityDays, bool addToIdentityStore)>
        create;
    std::function<QCoro::Task<>(SigningCertificate certificate)> remove;

    // The certificates, or none when the source fails after all: a failed listing shows as an
    // empty store.
    QCoro::Task<QList<SigningCertificate>> listQuietly() const;

    // The service's store; the source keeps the service until its last call has ended.
    static CertificateSource of(std::shared_ptr<CertificateService> service);
};

} // namespace papyrion
