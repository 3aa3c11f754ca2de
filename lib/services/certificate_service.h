#pragma once

#include "services/native_pdf_service.h"
#include "services/signing_certificate.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace papyrion {

class PassphraseKeychain;

// What signing with a stored certificate needs: the PKCS#12 file and the passphrase opening it.
struct CertificateBundle
{
    QByteArray p12;
    QString passphrase;
};

// The user's self-signed signing certificates: PKCS#12 files in a per-user store folder, an
// index "certificates.json" beside them (see CertificateIndex), and each file's passphrase in the
// platform keyring. Every failure is a UserError whose message is a sentence for the user.
// Interface thread; every operation awaits its child processes without blocking it.
//
// Seams for tests: the keyring (setKeychainForTesting), and NativePdfService's tool runner, PATH
// and executable folder, through which every child process runs and openssl is looked for.
class CertificateService
{
public:
    // The stored certificates whose PKCS#12 file exists, newest first; empty when anything is
    // wrong with the index. Never throws.
    static QCoro::Task<QList<SigningCertificate>> list();
    // Makes a certificate with openssl (a key and self-signed certificate, then a PKCS#12 file
    // with a new random passphrase), saves the passphrase in the keyring, optionally adds the
    // identity to the user's certificate store, and puts the record in front of the index.
    // Name, email and organisation are trimmed; the last two may be empty.
    static QCoro::Task<SigningCertificate> create(QString signerName, QString email,
        QString organisation, int validityDays, bool addToKeychain);
    // The PKCS#12 bytes and the passphrase from the keyring.
    static QCoro::Task<CertificateBundle> load(SigningCertificate certificate);
    // Removes the file, the keyring entry and the index entry; an identity added to the user's
    // certificate store stays there.
    static QCoro::Task<> deleteCertificate(SigningCertificate certificate);
    // A working openssl (one that runs "version"), looked up once and remembered, found or not,
    // until forgetTools().
    static QCoro::Task<std::optional<QString>> findOpenssl();
    // Forgets the remembered openssl lookup; NativePdfService::refreshTools calls it.
    static void forgetTools();

    // The folder of the PKCS#12 files and the index, read from the environment at each call:
    // $XDG_DATA_HOME (else $HOME/.local/share) + "/Papyrion/certificates" on Linux,
    // $HOME/Library/Application Support/Papyrion/certificates on macOS.
    static QString storeFolder();

    // Test seam: the keyring that keeps the passphrases; nullptr restores the platform's.
    static void setKeychainForTesting(std::shared_ptr<PassphraseKeychain> keychain);

private:
    static QString _storeDir();
    static QString _indexFile();
    static void _writeIndex(const QList<SigningCertificate> &certificates);
    static QString _newId();
    static QString _newPassword();
    static QByteArray _entropy(int count);
    static QString _escapeSubject(const QString &text);
    static QCoro::Task<ToolRun> _run(
        QString tool, QStringList arguments, std::optional<QByteArray> input = std::nullopt);
    static QString _tail(const QString &text);
    static QCoro::Task<> _storePassword(QString id, QString passphrase);
    static QCoro::Task<std::optional<QString>> _readPassword(QString id);
    static QCoro::Task<bool> _importIdentity(QString p12Path, QString passphrase);
};

} // namespace papyrion
