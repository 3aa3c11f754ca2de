#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <openssl/cms.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace papyrion {

// How far a signer's certificate can be trusted, beside (never inside) a signature's verdict.
enum class SignerTrust {
    yours, // one of the user's own certificates
    trusted, // chains to the system's trust store (or to one of the user's certificates)
    selfSigned, // self-signed and not the user's
    issuerUnknown, // no chain to anything trusted
    expired, // not valid any more at the signing time
    notYetValid, // not valid yet at the signing time
    notTrusted, // the chain fails for another reason
    unknown, // there is no certificate to judge
};

// An ASN.1 time as a UTC date and time; invalid when unreadable.
QDateTime utcTimeOf(const ASN1_TIME *time);

// "your certificate", "trusted", "not trusted (self-signed)", "issuer unknown", "expired", ...
QString trustWords(SignerTrust trust);

// What a certificate says about its holder, read with OpenSSL.
struct CertificateFacts
{
    QString commonName; // the subject's CN, UTF-8; empty when it has none
    QString subject; // RFC 2253 form, UTF-8: "CN=Zoë Ørsted,O=ACME"
    QString issuer;
    QString fingerprint; // SHA-256 of the DER, upper-case hex pairs joined by ':'
    QDateTime validFrom; // UTC
    QDateTime validTo; // UTC
    // The key usage allows digital signatures or non-repudiation (true when it is not limited).
    bool mayEndorse = false;

    static CertificateFacts of(X509 *certificate);
};

// The certificates a signer's chain is built against: the system's trust store (OpenSSL's
// default folder and bundle, read on first use) and the user's own certificates. Not thread-safe;
// one per verification.
class SignerTrustStore
{
public:
    // ownCertificates: DER or PEM bytes (a PEM text may hold several); unreadable ones are
    // left out.
    explicit SignerTrustStore(const QList<QByteArray> &ownCertificates);
    ~SignerTrustStore();
    SignerTrustStore(const SignerTrustStore &) = delete;
    SignerTrustStore &operator=(const SignerTrustStore &) = delete;

    // Judges the certificate at `time` (UTC), with `untrusted` (may be null) as intermediates.
    SignerTrust judge(X509 *certificate, STACK_OF(X509) * untrusted, const QDateTime &time);
    // The RFC 3161 time-stamp token in a signer's unsigned attributes.
    struct TimeStamp
    {
        enum class State {
            none, // there is no token
            verified, // it stamps this signature's value and its signer chains to this store
            untrusted, // it stamps this signature's value; its signer does not verify or chain
            broken, // unreadable, or it stamps something else
        };
        State state = State::none;
        QDateTime time; // UTC; set when Verified or Untrusted
    };
    TimeStamp timeStamp(CMS_SignerInfo *signer);

private:
    using StoreHandle = std::unique_ptr<X509_STORE, void (*)(X509_STORE *)>;
    // The user's certificates and the system's certificate folder, whose certificates are
    // looked up by subject when a chain needs them (cheap: nothing is read up front).
    X509_STORE *_store();
    // The same and the system's certificate bundle, read whole: for systems whose folder does
    // not hold every trusted certificate, asked only when the folder finds no issuer.
    X509_STORE *_fullStore();
    X509_STORE *_made(StoreHandle &store, bool withBundle);
    int _verify(X509_STORE *store, X509 *certificate, STACK_OF(X509) * untrusted, time_t time);

    std::set<QString> _ownFingerprints;
    std::vector<std::unique_ptr<X509, void (*)(X509 *)>> _own;
    StoreHandle _folderStore;
    StoreHandle _bundleStore;
};

} // namespace papyrion
