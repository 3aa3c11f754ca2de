#pragma once

#include "services/keychain.h"
#include "services/signing_certificate.h"
#include "services/tool_run.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace papyrion {

class Tools;

// What signing with a stored certificate needs: the PKCS#12 file and the passphrase opening it.
struct CertificateBundle
{
    QByteArray p12;
    QString passphrase;
};

// The user's self-signed signing certificates: PKCS#12 files in a per-user store folder, an
// index "certificates.json" beside them (see CertificateIndex), and each file's passphrase in the
// keyring it is given (the platform's unless a test gives another). Every child process is found
// and run through the tools it is given. Every failure is a UserError whose message is a sentence
// for the user. Interface thread; every operation awaits its child processes without blocking it.
// The tools outlive the service, and the service every call it started.
class CertificateService
{
public:
    explicit CertificateService(Tools &tools,
        std::shared_ptr<PassphraseKeychain> keychain = PassphraseKeychain::platform());
    ~CertificateService();
    CertificateService(const CertificateService &) = delete;
    CertificateService &operator=(const CertificateService &) = delete;

    // The stored certificates whose PKCS#12 file exists, newest first; empty when anything is
    // wrong with the index. Never throws.
    QCoro::Task<QList<SigningCertificate>> list();
    // Makes a certificate with openssl (a key and self-signed certificate, then a PKCS#12 file
    // with a new random passphrase), saves the passphrase in the keyring, optionally adds the
    // identity to the user's certificate store, and puts the record in front of the index.
    // Name, email and organisation are trimmed; the last two may be empty.
    QCoro::Task<SigningCertificate> create(QString signerName, QString email, QString organisation,
        int validityDays, bool addToKeychain);
    // The PKCS#12 bytes and the passphrase from the keyring.
    QCoro::Task<CertificateBundle> load(SigningCertificate certificate);
    // Removes the file, the keyring entry and the index entry; an identity added to the user's
    // certificate store stays there.
    QCoro::Task<> deleteCertificate(SigningCertificate certificate);
    // A working openssl (one that runs "version"), looked up once and remembered, found or not,
    // until the tools are refreshed.
    QCoro::Task<std::optional<QString>> findOpenssl();

    // The folder of the PKCS#12 files and the index, read from the environment at each call:
    // $XDG_DATA_HOME (else $HOME/.local/share) + "/Papyrion/certificates" on Linux,
    // $HOME/Library/Application Support/Papyrion/certificates on macOS.
    static QString storeFolder();

private:
    // What findOpenssl remembers: that a search ran, and what it found.
    struct OpensslLookup
    {
        bool searched = false;
        std::optional<QString> path;
    };

    static QString _storeDir();
    static QString _indexFile();
    static void _writeIndex(const QList<SigningCertificate> &certificates);
    static QString _newId();
    static QString _newPassword();
    static QByteArray _entropy(int count);
    static QString _escapeSubject(const QString &text);
    static QString _tail(const QString &text);
    QCoro::Task<ToolRun> _run(
        QString tool, QStringList arguments, std::optional<QByteArray> input = std::nullopt);
    QCoro::Task<> _storePassword(QString id, QString passphrase);
    // The stored passphrase, trimmed; a blank one counts as none.
    QCoro::Task<KeychainRead> _readPassword(QString id);

    Tools &_tools;
    std::shared_ptr<PassphraseKeychain> _keychain;
    OpensslLookup _openssl;
    QMetaObject::Connection _forgetOnRefresh; // of the tools' refreshed()
};

} // namespace papyrion
