/*
 * Verifies every signature of a PDF and reports each check by name. verify reads the signed fields
 * through SignedFile, finds the document's certification level, and seeds five checks per field in
 * a fixed order. checkValue parses the CMS value, finds the signer's certificate and digest, and
 * runs the integrity, key-usage and time-stamp checks before the trust store judges the
 * certificate. The verdict then follows from any failed check, from whether the signed revision
 * ends the file, and from whether later changes fit the certification; changes after a revision
 * end are computed once and shared. statusOf words the verdict as a sentence.
 */
#include "services/signature_verifier.h"

#include "pdf/signed_file.h"
#include "services/openssl_handles.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <algorithm>
#include <map>

namespace papyrion {

using namespace openssl;

namespace {

// detached covers the two detached sub-filters. For sha1, the CMS content is the SHA-1 digest of
// the covered bytes.
enum class Kind { detached, sha1, unsupported };

// The match is exact and case-sensitive; an empty or unlisted sub-filter is unsupported.
Kind kindOf(const QByteArray &subFilter)
{
    if (subFilter == "adbe.pkcs7.detached" || subFilter == "ETSI.CAdES.detached")
        return Kind::detached;
    if (subFilter == "adbe.pkcs7.sha1")
        return Kind::sha1;
    return Kind::unsupported;
}

// Gives fixed names for five SHA digests. Any other nid uses OpenSSL's short name in upper case,
// or "unknown" when OpenSSL has no name for it.
QString digestName(int nid)
{
    switch (nid) {
    case NID_sha1:
        return QStringLiteral("SHA-1");
    case NID_sha224:
        return QStringLiteral("SHA-224");
    case NID_sha256:
        return QStringLiteral("SHA-256");
    case NID_sha384:
        return QStringLiteral("SHA-384");
    case NID_sha512:
        return QStringLiteral("SHA-512");
    default:
        break;
    }
    const char *name = OBJ_nid2sn(nid);
    return name ? QString::fromLatin1(name).toUpper() : QStringLiteral("unknown");
}

// MD2, MD4, MD5 and SHA-1 count as weak; checkValue also marks every sha1 sub-filter as weak.
bool isWeak(int nid)
{
    return nid == NID_sha1 || nid == NID_md5 || nid == NID_md4 || nid == NID_md2;
}

// The digest of the two spans of a byte range that passed its checks.
QByteArray digestOf(const EVP_MD *digest, const QByteArray &bytes, const QList<qint64> &range)
{
    // Reads the first span from the start of bytes for range[1] bytes, and the second from
    // range[2] for range[3] bytes. Any OpenSSL failure returns an empty array.
    DigestContext context(EVP_MD_CTX_new());
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!context || EVP_DigestInit_ex(context.get(), digest, nullptr) != 1
        || EVP_DigestUpdate(context.get(), bytes.constData(), size_t(range[1])) != 1
        || EVP_DigestUpdate(context.get(), bytes.constData() + range[2], size_t(range[3])) != 1
        || EVP_DigestFinal_ex(context.get(), value, &size) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(value), int(size));
}

// A null string gives an empty array.
QByteArray octets(const ASN1_OCTET_STRING *string)
{
    return string ? QByteArray(reinterpret_cast<const char *>(string->data), string->length)
                  : QByteArray();
}

// Only a UTC or generalized time value is read; anything else gives an invalid QDateTime.
QDateTime signingTimeOf(CMS_SignerInfo *signer)
{
    const int index = CMS_signed_get_attr_by_NID(signer, NID_pkcs9_signingTime, -1);
    X509_ATTRIBUTE *attribute = index >= 0 ? CMS_signed_get_attr(signer, index) : nullptr;
    ASN1_TYPE *value = attribute ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
    if (!value || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME))
        return {};
    return utcTimeOf(value->value.asn1_string);
}

// Finds the check by name, or appends a notRun entry for it. This is why the order in which names
// first appear fixes the order of report.checks.
SignatureCheck &check(SignatureReport &report, const char *name)
{
    for (SignatureCheck &each : report.checks) {
        if (each.name == QLatin1String(name))
            return each;
    }
    report.checks.append({QString::fromLatin1(name), SignatureCheck::Outcome::notRun, {}});
    return report.checks.last();
}

// pass, fail and skip replace the whole entry, so a later outcome wins and a pass clears an
// earlier detail.
void pass(SignatureReport &report, const char *name)
{
    check(report, name) = {QString::fromLatin1(name), SignatureCheck::Outcome::passed, {}};
}

void fail(SignatureReport &report, const char *name, const QString &why)
{
    check(report, name) = {QString::fromLatin1(name), SignatureCheck::Outcome::failed, why};
}

void skip(SignatureReport &report, const char *name, const QString &why)
{
    check(report, name) = {QString::fromLatin1(name), SignatureCheck::Outcome::notRun, why};
}

bool anyFailed(const SignatureReport &report)
{
    for (const SignatureCheck &each : report.checks) {
        if (each.outcome == SignatureCheck::Outcome::failed)
            return true;
    }
    return false;
}

// Returns the detail of the first failure in check order, as seeded by verify: byteRange, digest,
// signature, keyUsage, timeStamp.
QString firstFailure(const SignatureReport &report)
{
    for (const SignatureCheck &each : report.checks) {
        if (each.outcome == SignatureCheck::Outcome::failed)
            return each.detail;
    }
    return {};
}

// Spaces, line ends, tabs, form feeds and NUL bytes after the revision count as nothing. An offset
// at the end of bytes gives true.
bool onlySpaceAfter(const QByteArray &bytes, qsizetype from)
{
    for (qsizetype i = from; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t' && c != '\f' && c != '\0')
            return false;
    }
    return true;
}

// The integrity checks of one signature whose byte range holds: the digest of the covered
// bytes against the signed one, and the CMS signature with the signer's certificate.
void checkIntegrity(SignatureReport &report, const SignedField &field, Kind kind,
    CMS_ContentInfo *cms, CMS_SignerInfo *signer, X509 *certificate, const EVP_MD *digest,
    const QByteArray &bytes)
{
    const QString mismatch = QStringLiteral("The signed bytes were changed after signing.");
    const QString unverified = QStringLiteral("The signature does not match the signer's key.");
    if (kind == Kind::sha1) {
        // The signed content is the SHA-1 digest of the covered bytes.
        ASN1_OCTET_STRING **content = CMS_get0_content(cms);
        // Passes only when the carried content equals the SHA-1 digest of both spans.
        if (content && *content && octets(*content) == digestOf(EVP_sha1(), bytes, field.byteRange))
            pass(report, "digest");
        else
            fail(report, "digest", mismatch);
        // Without a store and with NO_SIGNER_CERT_VERIFY, only the signature against the
        // certificate in the CMS is checked; the chain is judged later by the trust store.
        if (CMS_verify(
                cms, nullptr, nullptr, nullptr, nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY)
            == 1)
            pass(report, "signature");
        else
            fail(report, "signature", unverified);
        return;
    }
    // A detached signature must carry no content of its own, and here the signature check is left
    // unrun.
    if (CMS_get0_content(cms) && *CMS_get0_content(cms)) {
        fail(report, "digest", QStringLiteral("The signature carries content of its own."));
        return;
    }
    // With signed attributes, the stated messageDigest is compared to the digest of the spans, and
    // the signature is verified over the attributes.
    if (CMS_signed_get_attr_count(signer) > 0) {
        const auto *signedDigest
            = static_cast<const ASN1_OCTET_STRING *>(CMS_signed_get0_data_by_OBJ(
                signer, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
        if (!signedDigest)
            fail(report, "digest", QStringLiteral("The signature states no digest."));
        else if (octets(signedDigest) != digestOf(digest, bytes, field.byteRange))
            fail(report, "digest", mismatch);
        else
            pass(report, "digest");
        // CMS_SignerInfo_verify needs the signer's certificate set on the signer.
        CMS_SignerInfo_set1_signer_cert(signer, certificate);
        if (CMS_SignerInfo_verify(signer) == 1)
            pass(report, "signature");
        else
            fail(report, "signature", unverified);
        return;
    }
    // Without signed attributes the signature is made over the content itself.
    const QByteArray covered = bytes.left(qsizetype(field.byteRange[1]))
        + bytes.mid(qsizetype(field.byteRange[2]), qsizetype(field.byteRange[3]));
    Bio content(BIO_new_mem_buf(covered.constData(), int(covered.size())));
    if (content
        && CMS_verify(cms, nullptr, nullptr, content.get(), nullptr,
               CMS_DETACHED | CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY)
            == 1) {
        pass(report, "digest");
        pass(report, "signature");
    } else {
        fail(report, "digest", mismatch);
        fail(report, "signature", unverified);
    }
}

// The checks that need the signature value: integrity, key usage, time and trust.
void checkValue(SignatureReport &report, const SignedField &field, const QByteArray &bytes,
    SignerTrustStore &trust)
{
    const Kind kind = kindOf(field.subFilter);
    const QString unchecked = QStringLiteral("Not checked, as the byte range is wrong.");
    // On an unsupported kind, the checks after digest stay notRun, and no trust judgement is made.
    if (kind == Kind::unsupported) {
        fail(report, "digest",
            QStringLiteral("The kind of signature (%1) is not supported.")
                .arg(field.subFilter.isEmpty() ? QStringLiteral("none stated")
                                               : QString::fromLatin1(field.subFilter)));
        return;
    }
    const auto *data = reinterpret_cast<const unsigned char *>(field.contents.constData());
    // Empty contents skip parsing; otherwise d2i reads the DER value, and data is advanced past
    // it.
    Cms cms(field.contents.isEmpty()
            ? nullptr
            : d2i_CMS_ContentInfo(nullptr, &data, long(field.contents.size())));
    // Only a signedData value is accepted.
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        fail(report, "digest", QStringLiteral("The signature value is empty or unreadable."));
        return;
    }
    STACK_OF(CMS_SignerInfo) *signers = CMS_get0_SignerInfos(cms.get());
    // Exactly one signer is required. The count is -1 for a null stack, which std::max shows as 0.
    if (sk_CMS_SignerInfo_num(signers) != 1) {
        fail(report, "digest",
            QStringLiteral("The signature holds %1 signers, not one.")
                .arg(std::max(0, sk_CMS_SignerInfo_num(signers))));
        return;
    }
    CMS_SignerInfo *signer = sk_CMS_SignerInfo_value(signers, 0);
    Certificates certificates(CMS_get1_certs(cms.get()));
    X509 *certificate = nullptr;
    // The loop does not stop at a match, so the last certificate matching the signer is used.
    for (int i = 0; certificates && i < sk_X509_num(certificates.get()); ++i) {
        if (CMS_SignerInfo_cert_cmp(signer, sk_X509_value(certificates.get(), i)) == 0)
            certificate = sk_X509_value(certificates.get(), i);
    }
    // The digest algorithm and signing time are read before the certificate test, so the report
    // carries them even when the certificate is missing.
    X509_ALGOR *digestAlgorithm = nullptr;
    CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digestAlgorithm, nullptr);
    const ASN1_OBJECT *digestObject = nullptr;
    if (digestAlgorithm)
        X509_ALGOR_get0(&digestObject, nullptr, nullptr, digestAlgorithm);
    const int digestId = digestObject ? OBJ_obj2nid(digestObject) : NID_undef;
    const EVP_MD *digest = EVP_get_digestbynid(digestId);
    report.digestAlgorithm = digestName(digestId);
    // Either a weak digest or the sha1 sub-filter marks the digest as weak.
    report.weakDigest = isWeak(digestId) || kind == Kind::sha1;
    const QDateTime signingTime = signingTimeOf(signer);
    // A signing-time attribute in the CMS replaces the time stated in the field.
    if (signingTime.isValid())
        report.claimedTime = signingTime;

    // Without the signer's certificate, every check after digest stays notRun and no trust
    // judgement is made.
    if (!certificate) {
        fail(report, "digest", QStringLiteral("The signer's certificate is not in the signature."));
        return;
    }
    report.certificate = CertificateFacts::of(certificate);
    // The certificate's common name replaces the name stated in the field, unless it is empty.
    if (!report.certificate.commonName.isEmpty())
        report.signerName = report.certificate.commonName;
    if (!digest)
        fail(report, "digest", QStringLiteral("The signature's digest algorithm is unknown."));
    else if (field.revisionEnd < 0)
        skip(report, "digest", unchecked);
    else
        checkIntegrity(report, field, kind, cms.get(), signer, certificate, digest, bytes);
    // Clears the OpenSSL error queue, so failures of the checks above do not carry into the trust
    // and time-stamp calls.
    ERR_clear_error();
    if (report.certificate.mayEndorse)
        pass(report, "keyUsage");
    else
        fail(report, "keyUsage",
            QStringLiteral("The certificate's key usage does not allow signing."));

    const auto stamp = trust.timeStamp(signer);
    // Only a broken time-stamp fails the check; a missing or untrusted one is skipped and does not
    // make the signature invalid.
    switch (stamp.state) {
    case SignerTrustStore::TimeStamp::State::none:
        skip(report, "timeStamp", QStringLiteral("There is no time-stamp."));
        break;
    case SignerTrustStore::TimeStamp::State::verified:
        report.trustedTime = stamp.time;
        pass(report, "timeStamp");
        break;
    case SignerTrustStore::TimeStamp::State::untrusted:
        skip(report, "timeStamp", QStringLiteral("The time-stamp's signer is not trusted."));
        break;
    case SignerTrustStore::TimeStamp::State::broken:
        fail(report, "timeStamp", QStringLiteral("The time-stamp does not match the signature."));
        break;
    }
    // The certificate is judged at the trusted time-stamp, else at the claimed signing time, else
    // at the current time.
    const QDateTime at = report.trustedTime.isValid() ? report.trustedTime
        : report.claimedTime.isValid()                ? report.claimedTime
                                                      : QDateTime::currentDateTimeUtc();
    report.trust = trust.judge(certificate, certificates.get(), at);
}

QString statusOf(const SignatureReport &report)
{
    QString status;
    switch (report.verdict) {
    case SignatureVerdict::valid:
        status = QStringLiteral("The signature is valid and covers the whole document.");
        break;
    case SignatureVerdict::changedAllowed: {
        const RevisionChanges &c = report.changesAfter;
        // The narrower sentence is used only when later revisions added signatures without
        // touching form values or annotations.
        status = c.signatures && !c.formValues && !c.annotations
            ? QStringLiteral("The signature is valid; other signatures were added after it.")
            : QStringLiteral("The signature is valid; changed after signing: annotations or form "
                             "fields only.");
        break;
    }
    case SignatureVerdict::changed:
        status = report.certificationBroken
            ? QStringLiteral("The certification is broken by a later change.")
            : QStringLiteral("The signature is valid for its version, but the document was "
                             "changed after it was signed.");
        break;
    case SignatureVerdict::invalid:
        status = QStringLiteral("The signature is invalid: ") + firstFailure(report);
        break;
    }
    // The repair notice is appended to every verdict's sentence.
    if (report.repaired)
        status += QStringLiteral(" The file was damaged and had to be repaired to open, so its "
                                 "offsets cannot be trusted.");
    return status;
}

// Whether a certification of this level allows the changes.
bool allows(int certificationLevel, const RevisionChanges &changes)
{
    // Content changes are never allowed. Level 1 allows no change, level 2 allows anything but
    // annotations, and any other level, 0 included, allows every remaining change.
    if (changes.touchesContent())
        return false;
    switch (certificationLevel) {
    case 1:
        return !changes.any();
    case 2:
        return !changes.annotations;
    default:
        return true;
    }
}

} // namespace

// invalid falls through the switch, as does any value outside the enum.
QString SignatureReport::verdictName(SignatureVerdict verdict)
{
    switch (verdict) {
    case SignatureVerdict::valid:
        return QStringLiteral("valid");
    case SignatureVerdict::changedAllowed:
        return QStringLiteral("changed-allowed");
    case SignatureVerdict::changed:
        return QStringLiteral("changed");
    case SignatureVerdict::invalid:
        break;
    }
    return QStringLiteral("invalid");
}

// The own certificates go to the trust store, which later judges each signer's certificate.
SignatureVerifier::SignatureVerifier(const QList<QByteArray> &ownCertificates)
    : _trust(ownCertificates)
{ }

SignatureVerifier::~SignatureVerifier() = default;

QList<SignatureReport> SignatureVerifier::verify(const QByteArray &bytes)
{
    SignedFile file(bytes);
    const QList<SignedField> fields = file.signatures();
    // The document's certification, if any: the first certifying signature.
    int certification = 0;
    for (const SignedField &field : fields) {
        if (field.certificationLevel > 0) {
            certification = field.certificationLevel;
            break;
        }
    }

    // The cache is keyed by revision end, so fields that end at the same revision compute their
    // changes once.
    std::map<qsizetype, RevisionChanges> changesByRevision;
    QList<SignatureReport> reports;
    for (const SignedField &field : fields) {
        SignatureReport report;
        report.fieldName = field.fieldName;
        report.signerName = field.signerName;
        report.claimedTime = field.statedTime;
        report.subFilter = QString::fromLatin1(field.subFilter);
        report.reason = field.reason;
        report.location = field.location;
        report.certificationLevel = field.certificationLevel;
        report.repaired = file.repaired();
        report.revisionEnd = field.revisionEnd;
        // Seeding the five names fixes their order in every report and decides which failure
        // firstFailure reports.
        for (const char *name : {"byteRange", "digest", "signature", "keyUsage", "timeStamp"})
            check(report, name);
        if (field.byteRangeFault.isEmpty())
            pass(report, "byteRange");
        else
            fail(report, "byteRange", field.byteRangeFault);
        checkValue(report, field, bytes, _trust);

        // A failed check or an unknown revision end makes the signature invalid; a notRun check
        // does not.
        if (anyFailed(report) || field.revisionEnd < 0) {
            report.verdict = SignatureVerdict::invalid;
        } else if (onlySpaceAfter(bytes, field.revisionEnd)) {
            report.coversWholeFile = true;
            report.verdict = SignatureVerdict::valid;
        } else {
            auto known = changesByRevision.find(field.revisionEnd);
            if (known == changesByRevision.end()) {
                // The bytes after the revision are read through the same qpdf object as the
                // signatures.
                RevisionChanges changes = changesAfter(file.qpdf(), bytes, field.revisionEnd);
                // Bytes after the revision that change no object are no revision either.
                if (!changes.any())
                    changes.other = true;
                known = changesByRevision.emplace(field.revisionEnd, changes).first;
            }
            report.changesAfter = known->second;
            const bool allowed = allows(certification, report.changesAfter);
            report.verdict = allowed ? SignatureVerdict::changedAllowed : SignatureVerdict::changed;
            // A certifying field is broken only when its later changes are not allowed; an
            // ordinary signature never is.
            report.certificationBroken = field.certificationLevel > 0 && !allowed;
        }
        report.status = statusOf(report);
        reports.append(report);
    }
    // Clears whatever the last signature's checks left in the OpenSSL error queue before
    // returning.
    ERR_clear_error();
    return reports;
}

} // namespace papyrion
