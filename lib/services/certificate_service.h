#pragma once

#include "services/signing_certificate.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace papyrion {

// What signing with a stored certificate needs: the PKCS#12 file and the passphrase opening it.
struct CertificateBundle
{
    QByteArray p12;
    QString passphrase;
};

// The user's self-signed signing certificates: PKCS#12 files in a per-user store folder, an
// index "certificates.json" beside them, and each file's passphrase in the platform keyring.
// Every failure is a UserError whose message is a sentence for the user. Interface thread.
class CertificateService
{
public:
    // The stored certificates, newest first; empty when anything is wrong with the index.
    static QCoro::Task<QList<SigningCertificate>> list();
    // Makes a certificate with openssl, stores it and puts it in front of the index.
    static QCoro::Task<SigningCertificate> create(QString signerName, QString email,
        QString organisation, int validityDays, bool addToKeychain);
    static QCoro::Task<CertificateBundle> load(SigningCertificate certificate);
    // Removes the file, the keyring entry and the index entry.
    static QCoro::Task<> deleteCertificate(SigningCertificate certificate);
    // A working openssl, looked up once and remembered until forgetTools().
    static QCoro::Task<std::optional<QString>> findOpenssl();
    // Forgets the remembered openssl lookup (the window was activated again).
    static void forgetTools();
};

} // namespace papyrion
