/*
 * Opens a PKCS#12 bundle into an OpenSSL key, certificate and chain held in a private struct, then
 * uses them to size and make detached CMS signatures. Instances come only from open, which rejects
 * a key that does not match its certificate; signatureSizeBound and signDetached only read these
 * handles. OpenSSL failures become UserError text, and the error queue is emptied where it is
 * read, so a stale error never shows up in a later message.
 */
#include "services/signing_identity.h"

#include "pdf/user_error.h"
#include "services/openssl_handles.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ess.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace papyrion {

namespace {

using namespace openssl;
using Chain = Certificates;

Bio memoryBio(const QByteArray &bytes)
{
    return Bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

// OpenSSL's words for the last failure, and an empty error queue afterwards.
QString opensslWords(const char *fallback)
{
    // Peeking reads the newest error without removing it. The whole queue is cleared below, so the
    // next failure is not reported with this one's words.
    const unsigned long code = ERR_peek_last_error();
    QString words = QString::fromLatin1(fallback);
    if (code != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        words += QStringLiteral(": ") + QString::fromLatin1(text);
    }
    ERR_clear_error();
    return words + QLatin1Char('.');
}

qsizetype derSize(X509 *certificate)
{
    // A null output buffer makes i2d_X509 only measure the encoding. A negative result, meaning
    // the encoding failed, counts as zero.
    const int size = i2d_X509(certificate, nullptr);
    return size > 0 ? size : 0;
}

} // namespace

struct SigningIdentity::Private
{
    Key key;
    Certificate certificate;
    Chain chain;
};

SigningIdentity::SigningIdentity(std::unique_ptr<Private> p)
    : d(std::move(p))
{ }

SigningIdentity::SigningIdentity(SigningIdentity &&) noexcept = default;
SigningIdentity &SigningIdentity::operator=(SigningIdentity &&) noexcept = default;
SigningIdentity::~SigningIdentity() = default;

QString SigningIdentity::unreadableSentence(Platform platform)
{
    return QStringLiteral("The certificate could not be opened. It may be damaged, or the "
                          "passphrase in the %1 no longer matches it.")
        .arg(passphraseStoreWord(platform));
}

SigningIdentity SigningIdentity::open(const QByteArray &p12, const QString &passphrase)
{
    auto d = std::make_unique<Private>();
    Bio input = memoryBio(p12);
    // When the memory BIO could not be made, parsing is skipped, and the null result makes opened
    // false below.
    Pkcs12 parsed(input ? d2i_PKCS12_bio(input.get(), nullptr) : nullptr);
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
    STACK_OF(X509) *chain = nullptr;
    const QByteArray secret = passphrase.toUtf8();
    const bool opened
        = parsed && PKCS12_parse(parsed.get(), secret.constData(), &key, &certificate, &chain) == 1;
    // The handles take ownership before the checks, so whatever PKCS12_parse returned is freed on
    // every path, including the throw.
    d->key.reset(key);
    d->certificate.reset(certificate);
    d->chain.reset(chain);
    // Parsing can leave errors queued even when it succeeds; clearing them keeps them out of a
    // later opensslWords message.
    ERR_clear_error();
    if (!opened || !d->key || !d->certificate
        || X509_check_private_key(d->certificate.get(), d->key.get()) != 1) {
        ERR_clear_error();
        throw UserError(unreadableSentence());
    }
    return SigningIdentity(std::move(d));
}

qsizetype SigningIdentity::signatureSizeBound() const
{
    // The certificates, the signature value, and generous room for the signed attributes,
    // the signer's identifiers and the structure around them.
    qsizetype size = derSize(d->certificate.get()) + EVP_PKEY_get_size(d->key.get()) + 4096;
    // The chain is null when the bundle holds no extra certificates. With a 1,200-byte certificate
    // and a 2048-bit RSA key (256 bytes), the size starts at 1,200 + 256 + 4,096 = 5,552.
    for (int i = 0; d->chain && i < sk_X509_num(d->chain.get()); ++i)
        size += derSize(sk_X509_value(d->chain.get(), i));
    return size;
}

QByteArray SigningIdentity::signDetached(const QByteArray &data) const
{
    // CMS_PARTIAL defers signing until CMS_final, so the signing-certificate attribute can be
    // added first. CMS_DETACHED leaves the content out, and CMS_BINARY passes the bytes through
    // without line-ending translation.
    const unsigned int flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    // With no signer certificate or key, this makes an empty SignedData that carries the chain;
    // the signer is added next.
    Cms cms(CMS_sign(nullptr, nullptr, d->chain.get(), nullptr, flags));
    if (!cms)
        throw UserError(opensslWords("The signature could not be made"));
    CMS_SignerInfo *signer
        = CMS_add1_signer(cms.get(), d->certificate.get(), d->key.get(), EVP_sha256(), flags);
    if (!signer)
        throw UserError(opensslWords("The signature could not be made"));

    // Binds the signature to this certificate, so another one with the same key and name
    // cannot be swapped in.
    SigningCertV2 signingCertificate(
        OSSL_ESS_signing_cert_v2_new_init(EVP_sha256(), d->certificate.get(), nullptr, 1));
    // i2d allocates the buffer when given a null pointer. It is freed whether or not the attribute
    // was added.
    unsigned char *encoded = nullptr;
    const int encodedSize
        = signingCertificate ? i2d_ESS_SIGNING_CERT_V2(signingCertificate.get(), &encoded) : -1;
    const bool added = encodedSize > 0
        && CMS_signed_add1_attr_by_NID(
               signer, NID_id_smime_aa_signingCertificateV2, V_ASN1_SEQUENCE, encoded, encodedSize)
            == 1;
    OPENSSL_free(encoded);
    if (!added)
        throw UserError(opensslWords("The signature could not be made"));

    // The signing time is added as a signed attribute when the signer signs.
    Bio content = memoryBio(data);
    // CMS_final reads the content through the BIO, computes the digest, adds the remaining signed
    // attributes, and signs.
    if (!content || CMS_final(cms.get(), content.get(), nullptr, flags) != 1)
        throw UserError(opensslWords("The signature could not be made"));
    unsigned char *der = nullptr;
    const int size = i2d_CMS_ContentInfo(cms.get(), &der);
    if (size <= 0)
        throw UserError(opensslWords("The signature could not be made"));
    // The bytes are copied out before the OpenSSL buffer is freed.
    QByteArray result(reinterpret_cast<const char *>(der), size);
    OPENSSL_free(der);
    return result;
}

void SigningIdentity::releaseThreadState()
{
    // OPENSSL_thread_stop frees the per-thread state OpenSSL keeps for the calling thread only.
    OPENSSL_thread_stop();
}

} // namespace papyrion
