/*
 * Reads certificates with OpenSSL into CertificateFacts and judges a signer's certificate against
 * two X509 stores that are built lazily on first use and then reused: a cheap folder store and a
 * full store that also reads the bundle. Both stores also hold the user's own certificates, so
 * chains may end at them. judge checks the certificate's dates first, then tries the folder store,
 * and falls back to the full store only when no issuer was found. timeStamp checks an RFC 3161
 * token against the signature value and then against the full store. After each run of OpenSSL
 * calls the error queue is cleared, so failures do not carry over into later checks.
 */
#include "services/signer_trust.h"

#include "services/openssl_handles.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <QTimeZone>

#include <cstdlib>

namespace papyrion {

using namespace openssl;

// tm_year counts years since 1900 and tm_mon counts months from 0, which is why 1900 and 1 are
// added. A null or unparsable time gives an invalid QDateTime.
QDateTime utcTimeOf(const ASN1_TIME *time)
{
    struct tm parts = {};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return {};
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
        QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), QTimeZone::utc());
}

namespace {

// ASN1_STRFLGS_ESC_MSB is masked out so non-ASCII bytes stay raw UTF-8 instead of \XX escapes. The
// memory BIO's data has no terminating NUL, so its size is passed explicitly. Gives an empty
// string on failure.
QString nameText(const X509_NAME *name)
{
    Bio out(BIO_new(BIO_s_mem()));
    if (!out || !name
        || X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0)
        return {};
    char *data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return QString::fromUtf8(data, size);
}

// A lastpos of -1 searches from the start, so only the first CN entry is used. ASN1_STRING_to_UTF8
// allocates its output, which is freed once it has been copied into the QString.
QString commonNameOf(const X509_NAME *name)
{
    const int index = name ? X509_NAME_get_index_by_NID(name, NID_commonName, -1) : -1;
    if (index < 0)
        return {};
    unsigned char *utf8 = nullptr;
    const int size
        = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    if (size < 0)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(utf8), size);
    OPENSSL_free(utf8);
    return text;
}

// SHA-256 gives 32 bytes, hence 32 upper-case hex pairs joined by ':', 95 characters in all. This
// text is the key looked up in _ownFingerprints. Gives an empty string when hashing fails.
QString fingerprintOf(X509 *certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &size) != 1)
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex(':').toUpper());
}

// The certificates in DER or PEM bytes.
std::vector<Certificate> readCertificates(const QByteArray &bytes)
{
    std::vector<Certificate> found;
    // PEM is read certificate by certificate until the first failed read. A damaged block
    // therefore ends reading, but the certificates before it are kept. Without a PEM marker the
    // bytes are read as one DER certificate.
    if (bytes.contains("-----BEGIN")) {
        Bio input(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
        while (input) {
            Certificate certificate(PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr));
            if (!certificate)
                break;
            found.push_back(std::move(certificate));
        }
    } else {
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
        Certificate certificate(d2i_X509(nullptr, &data, long(bytes.size())));
        if (certificate)
            found.push_back(std::move(certificate));
    }
    // A PEM read that reaches the end of its input leaves an error queued. Clearing it keeps it
    // from showing up in later OpenSSL error checks.
    ERR_clear_error();
    return found;
}

} // namespace

// SignerTrust::unknown, and any value outside the enum, falls through to "unknown".
QString trustWords(SignerTrust trust)
{
    switch (trust) {
    case SignerTrust::yours:
        return QStringLiteral("your certificate");
    case SignerTrust::trusted:
        return QStringLiteral("trusted");
    case SignerTrust::selfSigned:
        return QStringLiteral("not trusted (self-signed)");
    case SignerTrust::issuerUnknown:
        return QStringLiteral("issuer unknown");
    case SignerTrust::expired:
        return QStringLiteral("expired");
    case SignerTrust::notYetValid:
        return QStringLiteral("not yet valid");
    case SignerTrust::notTrusted:
        return QStringLiteral("not trusted");
    case SignerTrust::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

CertificateFacts CertificateFacts::of(X509 *certificate)
{
    CertificateFacts facts;
    if (!certificate)
        return facts;
    facts.commonName = commonNameOf(X509_get_subject_name(certificate));
    facts.subject = nameText(X509_get_subject_name(certificate));
    facts.issuer = nameText(X509_get_issuer_name(certificate));
    facts.fingerprint = fingerprintOf(certificate);
    facts.validFrom = utcTimeOf(X509_get0_notBefore(certificate));
    facts.validTo = utcTimeOf(X509_get0_notAfter(certificate));
    // Without a key usage extension any use is allowed. With one, digitalSignature or
    // nonRepudiation must be set. For example, a certificate limited to keyEncipherment gives
    // mayEndorse false.
    const bool limited = (X509_get_extension_flags(certificate) & EXFLAG_KUSAGE) != 0;
    facts.mayEndorse = !limited
        || (X509_get_key_usage(certificate) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION));
    ERR_clear_error();
    return facts;
}

// Both store handles start null and are built only when first asked for. Each certificate is
// released from its reading handle into _own, whose deleter is X509_free. _own is what _made later
// adds to each store.
SignerTrustStore::SignerTrustStore(const QList<QByteArray> &ownCertificates)
    : _folderStore(nullptr, X509_STORE_free)
    , _bundleStore(nullptr, X509_STORE_free)
{
    for (const QByteArray &bytes : ownCertificates) {
        for (auto &certificate : readCertificates(bytes)) {
            _ownFingerprints.insert(fingerprintOf(certificate.get()));
            _own.emplace_back(certificate.release(), X509_free);
        }
    }
}

SignerTrustStore::~SignerTrustStore() = default;

X509_STORE *SignerTrustStore::_store()
{
    return _made(_folderStore, false);
}

X509_STORE *SignerTrustStore::_fullStore()
{
    return _made(_bundleStore, true);
}

// A store is built once and cached in its handle. If X509_STORE_new fails, the handle stays null,
// null is returned, and the next call tries again. The folder store honours the environment
// variable named by X509_get_default_cert_dir_env and otherwise uses the built-in folder. A
// missing folder or bundle only leaves the store with fewer certificates; its error is cleared.
X509_STORE *SignerTrustStore::_made(StoreHandle &store, bool withBundle)
{
    if (!store) {
        store.reset(X509_STORE_new());
        if (store) {
            if (withBundle) {
                X509_STORE_set_default_paths(store.get());
            } else {
                const char *folder = getenv(X509_get_default_cert_dir_env());
                X509_STORE_load_path(store.get(), folder ? folder : X509_get_default_cert_dir());
            }
            for (const auto &certificate : _own)
                X509_STORE_add_cert(store.get(), certificate.get());
        }
        ERR_clear_error();
    }
    return store.get();
}

// Returns an X509_V_* code, X509_V_OK only when X509_verify_cert returns 1. A failed setup, or a
// failure that records no code, maps to X509_V_ERR_UNSPECIFIED so it can never read as success.
// Validity is checked at the given time instead of now.
int SignerTrustStore::_verify(
    X509_STORE *store, X509 *certificate, STACK_OF(X509) * untrusted, time_t time)
{
    StoreContext context(X509_STORE_CTX_new());
    if (!context || !store
        || X509_STORE_CTX_init(context.get(), store, certificate, untrusted) != 1) {
        ERR_clear_error();
        return X509_V_ERR_UNSPECIFIED;
    }
    X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(context.get()), time);
    const bool verified = X509_verify_cert(context.get()) == 1;
    const int error = X509_STORE_CTX_get_error(context.get());
    ERR_clear_error();
    return verified ? X509_V_OK : (error == X509_V_OK ? X509_V_ERR_UNSPECIFIED : error);
}

// The date checks come first, so a certificate outside its validity is reported as expired or
// notYetValid whatever its chain. The comparisons are strict: a time equal to validTo is not
// expired. Only the three issuer-not-found errors retry with the full store, so the bundle is read
// only when the folder lacks an issuer. A user's own self-signed certificate verifies because it
// sits in the store, and the fingerprint match then turns trusted into yours.
SignerTrust SignerTrustStore::judge(
    X509 *certificate, STACK_OF(X509) * untrusted, const QDateTime &time)
{
    if (!certificate)
        return SignerTrust::unknown;
    const CertificateFacts facts = CertificateFacts::of(certificate);
    if (facts.validTo.isValid() && time > facts.validTo)
        return SignerTrust::expired;
    if (facts.validFrom.isValid() && time < facts.validFrom)
        return SignerTrust::notYetValid;

    int error = _verify(_store(), certificate, untrusted, time.toSecsSinceEpoch());
    if (error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
        || error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT
        || error == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE)
        error = _verify(_fullStore(), certificate, untrusted, time.toSecsSinceEpoch());
    if (error == X509_V_OK)
        return _ownFingerprints.count(facts.fingerprint) ? SignerTrust::yours
                                                         : SignerTrust::trusted;
    switch (error) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return SignerTrust::selfSigned;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return SignerTrust::issuerUnknown;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return SignerTrust::expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return SignerTrust::notYetValid;
    default:
        return SignerTrust::notTrusted;
    }
}

// With no token the state is none. Once a token attribute exists the state starts as broken, and
// every early return below keeps it.
SignerTrustStore::TimeStamp SignerTrustStore::timeStamp(CMS_SignerInfo *signer)
{
    TimeStamp stamp;
    const int index = CMS_unsigned_get_attr_by_NID(signer, NID_id_smime_aa_timeStampToken, -1);
    X509_ATTRIBUTE *attribute = index >= 0 ? CMS_unsigned_get_attr(signer, index) : nullptr;
    if (!attribute)
        return stamp;
    stamp.state = TimeStamp::State::broken;
    ASN1_TYPE *value = X509_ATTRIBUTE_get0_type(attribute, 0);
    if (!value || value->type != V_ASN1_SEQUENCE)
        return stamp;
    // d2i_PKCS7 advances the pointer it is given, so a local copy is passed instead of the
    // sequence's own data pointer.
    const unsigned char *data = value->value.sequence->data;
    Pkcs7 token(d2i_PKCS7(nullptr, &data, value->value.sequence->length));
    TimeStampInfo info(token ? PKCS7_to_TS_TST_INFO(token.get()) : nullptr);
    const ASN1_OCTET_STRING *signature = CMS_SignerInfo_get0_signature(signer);
    if (!info || !signature) {
        ERR_clear_error();
        return stamp;
    }

    // The token stamps the digest of the signature value.
    const X509_ALGOR *algorithm = TS_MSG_IMPRINT_get_algo(TS_TST_INFO_get_msg_imprint(info.get()));
    const ASN1_OBJECT *algorithmId = nullptr;
    if (algorithm)
        X509_ALGOR_get0(&algorithmId, nullptr, nullptr, algorithm);
    const EVP_MD *digest = algorithmId ? EVP_get_digestbyobj(algorithmId) : nullptr;
    unsigned char imprint[EVP_MAX_MD_SIZE];
    unsigned int imprintSize = 0;
    if (!digest
        || EVP_Digest(
               signature->data, size_t(signature->length), imprint, &imprintSize, digest, nullptr)
            != 1) {
        ERR_clear_error();
        return stamp;
    }
    // A fresh context is made per call because the context takes ownership of its imprint and of
    // one store reference and frees both when destroyed. That is why the imprint is duplicated and
    // the store is up-referenced each time. If either step fails, the duplicate is freed here.
    const auto verifies = [&](int flags, X509_STORE *store) {
        TimeStampContext context(TS_VERIFY_CTX_new());
        auto *ownedImprint = static_cast<unsigned char *>(OPENSSL_memdup(imprint, imprintSize));
        if (!context || !ownedImprint || (store && X509_STORE_up_ref(store) != 1)) {
            OPENSSL_free(ownedImprint);
            return false;
        }
        // The context owns the imprint and its reference to the store from here on.
        TS_VERIFY_CTX_set_imprint(context.get(), ownedImprint, long(imprintSize));
        if (store)
            TS_VERIFY_CTX_set_store(context.get(), store);
        TS_VERIFY_CTX_set_flags(context.get(), flags);
        return TS_RESP_verify_token(context.get(), token.get()) == 1;
    };
    // The first pass checks only the version and the imprint, with no store. The second checks the
    // token's signer against the full store and runs only when the first matched. The second
    // _fullStore call returns the store cached by the first.
    const bool matches = verifies(TS_VFY_VERSION | TS_VFY_IMPRINT, nullptr);
    const bool signedByTrusted
        = matches && _fullStore() && verifies(TS_VFY_SIGNATURE, _fullStore());
    ERR_clear_error();
    stamp.time = utcTimeOf(TS_TST_INFO_get_time(info.get()));
    // A token whose imprint does not match, or whose time is unreadable, stays broken. Otherwise
    // it is verified or untrusted depending on its signer.
    if (!matches || !stamp.time.isValid())
        return stamp;
    stamp.state = signedByTrusted ? TimeStamp::State::verified : TimeStamp::State::untrusted;
    return stamp;
}

} // namespace papyrion
