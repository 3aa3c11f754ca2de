/*
 * Wraps a shared CertificateService as a CertificateSource of three callables. Each callable
 * copies the shared pointer, so the service lives as long as the source. Each call passes the
 * pointer to a helper coroutine that keeps it as a parameter until the service's task has
 * finished. listQuietly sits on top of list and turns any std::exception into an empty result.
 */
#include "widgets/certificate_source.h"

#include "services/certificate_service.h"

namespace papyrion {

namespace {

// Each call holds the service in its own frame, so a dialog that goes mid-call leaves it alive.
QCoro::Task<QList<SigningCertificate>> listOf(std::shared_ptr<CertificateService> service)
{
    // The service's task is held in a named local and awaited while the service parameter still
    // owns the service.
    QCoro::Task<QList<SigningCertificate>> listing = service->list();
    co_return co_await listing;
}

QCoro::Task<SigningCertificate> createIn(std::shared_ptr<CertificateService> service,
    QString signerName, QString email, QString organisation, int validityDays,
    bool addToIdentityStore)
{
    QCoro::Task<SigningCertificate> creating = service->create(std::move(signerName),
        std::move(email), std::move(organisation), validityDays, addToIdentityStore);
    co_return co_await creating;
}

QCoro::Task<> removeFrom(
    std::shared_ptr<CertificateService> service, SigningCertificate certificate)
{
    QCoro::Task<> removing = service->deleteCertificate(std::move(certificate));
    co_await removing;
}

} // namespace

CertificateSource CertificateSource::of(std::shared_ptr<CertificateService> service)
{
    // The braced list fills list, create and remove in declaration order. Each lambda copies
    // service, so every callable is one more owner.
    return {
        [service] { return listOf(service); },
        [service](QString signerName, QString email, QString organisation, int validityDays,
            bool addToIdentityStore) {
            return createIn(service, std::move(signerName), std::move(email),
                std::move(organisation), validityDays, addToIdentityStore);
        },
        [service](
            SigningCertificate certificate) { return removeFrom(service, std::move(certificate)); },
    };
}

QCoro::Task<QList<SigningCertificate>> CertificateSource::listQuietly() const
{
    QList<SigningCertificate> certificates;
    // Only std::exception and its subclasses are caught. When one is thrown, certificates keeps
    // its default-constructed empty list.
    try {
        QCoro::Task<QList<SigningCertificate>> listing = list();
        certificates = co_await listing;
    } catch (const std::exception &) { }
    co_return certificates;
}

} // namespace papyrion
