// Signing certificates from the command line: the editor's certificate store.

#include "commands.h"

#include "pdf/user_error.h"
#include "services/certificate_index.h"
#include "services/certificate_service.h"

namespace papyrion::cli {

namespace {

// The validity the editor offers, in whole years of 365 days.
constexpr int defaultYears = 2;
constexpr int maxYears = 10;

// A missing --years gives defaultYears; "0", "11" or "two" throws UsageError.
int yearsOption(const Arguments &args)
{
    const auto value = args.options.constFind(QStringLiteral("--years"));
    if (value == args.options.cend())
        return defaultYears;
    bool ok = false;
    const int years = value->toInt(&ok);
    if (!ok || years < 1 || years > maxYears)
        throw UsageError("--years takes a whole number from 1 to 10");
    return years;
}

// deleteCertificate answers nothing; await() needs a value.
QCoro::Task<bool> deleted(CertificateService &certificates, SigningCertificate certificate)
{
    // Awaiting the void task inside this coroutine carries any exception it throws through to
    // await(), which rethrows it.
    QCoro::Task<> deleting = certificates.deleteCertificate(std::move(certificate));
    co_await deleting;
    co_return true;
}

} // namespace

int runCertCreate(const Arguments &args, Tools &tools)
{
    args.expectPositional(1, 1);
    args.expectFlags({QStringLiteral("--add-to-store")});
    // Years become days at 365 a year, leap days ignored: 2 years gives 730 days.
    const int days = yearsOption(args) * 365;
    CertificateService certificates(tools);
    // --email and --org are optional; value() gives an empty string when either is absent.
    const SigningCertificate certificate
        = await(certificates.create(args.positional.at(0), args.options.value("--email"),
            args.options.value("--org"), days, args.has(QStringLiteral("--add-to-store"))));
    printOut(QString::fromUtf8(CertificateIndex::formatRecord(certificate)));
    return 0;
}

int runCertList(const Arguments &args, Tools &tools)
{
    args.expectPositional(0, 0);
    args.expectFlags({});
    CertificateService service(tools);
    const QList<SigningCertificate> certificates = await(service.list());
    printOut(QString::fromUtf8(CertificateIndex::format(certificates)));
    return 0;
}

int runCertDelete(const Arguments &args, Tools &tools)
{
    args.expectPositional(1, 1);
    args.expectFlags({});
    const QString id = args.positional.at(0);
    CertificateService certificates(tools);
    // The id must match exactly; only the first certificate with that id is deleted.
    for (const SigningCertificate &certificate : await(certificates.list())) {
        if (certificate.id == id) {
            await(deleted(certificates, certificate));
            return 0;
        }
    }
    // Reached when no stored id matched, which includes an empty store.
    throw UserError(QStringLiteral("No stored certificate has the id %1.").arg(id));
}

} // namespace papyrion::cli
