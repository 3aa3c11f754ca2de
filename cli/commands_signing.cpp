// The digital seal: seal.

#include "commands.h"

#include "pdf/user_error.h"
#include "services/certificate_service.h"
#include "services/signature_service.h"

#include <cmath>

namespace papyrion::cli {

namespace {

// An absent option gives fallback; unparsable, infinite or out-of-range text, such as 1.5, is a
// usage error.
double fractionOption(const Arguments &args, const QString &name, double fallback)
{
    const auto given = args.options.constFind(name);
    if (given == args.options.constEnd())
        return fallback;
    bool ok = false;
    const double value = given->toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || value > 1)
        throw UsageError("fractions lie between 0 and 1");
    return value;
}

// The stored certificate with this id, loaded with its passphrase from the keyring.
CertificateBundle storedCertificate(Tools &tools, const QString &id, SignatureDetails &details)
{
    // The first listed certificate whose id matches is loaded, and its common name and email
    // overwrite the signer name and contact in details.
    CertificateService certificates(tools);
    for (const SigningCertificate &certificate : await(certificates.list())) {
        if (certificate.id != id)
            continue;
        details.signerName = certificate.commonName;
        details.contact = certificate.email;
        return await(certificates.load(certificate));
    }
    // Reached only when no id matches, including when nothing is stored at all.
    throw UserError(QStringLiteral("There is no stored certificate with the id \"%1\".").arg(id));
}

} // namespace

int runSeal(const Arguments &args, Tools &tools)
{
    args.expectPositional(4, 4);
    args.expectFlags({});
    const bool fromFile = args.options.contains(QStringLiteral("--p12"));
    // Exactly one source is allowed: both --cert and --p12, or neither, is a usage error.
    if (fromFile == args.options.contains(QStringLiteral("--cert")))
        throw UsageError("give either --cert or --p12");
    const int page = pageNumber(args.positional.at(2));
    const SignaturePlacement placement {fractionOption(args, QStringLiteral("--x"), 0.5),
        fractionOption(args, QStringLiteral("--y"), 0.5),
        fractionOption(args, QStringLiteral("--width"), 0.34)};

    // Unlike the other PDF commands, the input is read with readFile and the result written with
    // writeFile, not readPdf and writePdf.
    const QByteArray bytes = readFile(args.positional.at(0));
    const QByteArray image = readFile(args.positional.at(3));
    SignatureDetails details;
    details.reason = args.options.value(QStringLiteral("--reason")).trimmed();
    CertificateBundle bundle;
    if (fromFile) {
        bundle.p12 = readFile(args.options.value(QStringLiteral("--p12")));
        // With --p12 the passphrase is prompted for and the name and email come from options; with
        // --cert they come from the stored certificate.
        bundle.passphrase = readPassword("Passphrase: ");
        details.signerName = args.options.value(QStringLiteral("--name")).trimmed();
        details.contact = args.options.value(QStringLiteral("--email")).trimmed();
    } else {
        bundle = storedCertificate(tools, args.options.value(QStringLiteral("--cert")), details);
    }
    writeFile(args.positional.at(1),
        await(SignatureService::signWithCertificate(bytes, PageIndex::fromNumber(page), image,
            details, bundle.p12, bundle.passphrase, placement)));
    return 0;
}

} // namespace papyrion::cli
