#pragma once

#include "services/platform_words.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace papyrion {

// A private key and its certificate (with any chain) opened from a PKCS#12 file with OpenSSL,
// able to make detached CMS signatures. Not thread-safe; use one per job.
class SigningIdentity
{
public:
    // Throws UserError(unreadableSentence()) when the bytes are not a PKCS#12 file with a key
    // and a certificate, or the passphrase does not open them.
    static SigningIdentity open(const QByteArray &p12, const QString &passphrase);

    SigningIdentity(SigningIdentity &&) noexcept;
    SigningIdentity &operator=(SigningIdentity &&) noexcept;
    ~SigningIdentity();

    // "The certificate could not be opened. It may be damaged, or the passphrase in the
    // Keychain no longer matches it." with the platform's word for the passphrase store.
    static QString unreadableSentence(Platform platform = currentPlatform());

    // An upper bound of the DER size of a signature signDetached() makes, in bytes.
    qsizetype signatureSizeBound() const;
    // A detached CMS SignedData over data: SHA-256, the certificates, and as signed attributes
    // the content type, the digest, the signing time and the signing certificate (ESS
    // signing-certificate-v2). DER-encoded. Throws UserError with OpenSSL's words on failure.
    QByteArray signDetached(const QByteArray &data) const;

    // Frees what OpenSSL keeps for the calling thread (its error queue among it). A pooled
    // worker thread calls it when its signing job is done, as the thread may outlive the job.
    static void releaseThreadState();

private:
    struct Private;
    explicit SigningIdentity(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace papyrion
