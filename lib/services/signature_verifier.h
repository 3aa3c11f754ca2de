#pragma once

#include "pdf/revision_changes.h"
#include "services/signer_trust.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace papyrion {

// One verdict per signature. Trust in the signer is reported beside it, never in it.
enum class SignatureVerdict {
    valid, // intact and covering the whole file
    changedAllowed, // intact; only signatures, form values or annotations followed, and allowed
    changed, // intact for its revision; pages, content or what a certification forbids changed
    invalid, // a check failed, or something it needs is missing
};

// One check of a signature, in the order they run.
struct SignatureCheck
{
    enum class Outcome { passed, failed, notRun };
    QString name; // "byteRange", "digest", "signature", "keyUsage", "timeStamp"
    Outcome outcome = Outcome::notRun;
    QString detail; // why it failed or was not run; empty when it passed
};

// Everything found out about one signature.
struct SignatureReport
{
    QString fieldName;
    QString signerName; // the certificate's common name, else the dictionary's /Name
    CertificateFacts certificate; // empty when the signature holds no certificate
    QDateTime claimedTime; // as the signer claims it (signing-time attribute, else /M); UTC
    QDateTime trustedTime; // from a time-stamp token that verified; invalid when none
    QString digestAlgorithm; // "SHA-256", ...
    bool weakDigest = false; // SHA-1 or weaker
    QString subFilter;
    QString reason;
    QString location;
    QList<SignatureCheck> checks;
    bool coversWholeFile = false;
    RevisionChanges changesAfter; // what changed after the signed revision
    int certificationLevel = 0; // /DocMDP P of this signature: 1-3, 0 when it does not certify
    bool certificationBroken = false; // this certification was broken by a later change
    bool repaired = false; // the file's cross-reference had to be rebuilt to open it
    // One past the last byte of the signed revision (its %%EOF line): the file's first
    // revisionEnd bytes are what was signed. -1 when the byte range did not hold up.
    qsizetype revisionEnd = -1;
    SignerTrust trust = SignerTrust::unknown;
    SignatureVerdict verdict = SignatureVerdict::invalid;
    QString status; // one sentence for the user

    // "valid", "changed-allowed", "changed", "invalid".
    static QString verdictName(SignatureVerdict verdict);
};

// Verifies every signature of a file from the file's own bytes as they are, before any repair
// or rewrite: byte range, integrity (digest and CMS signature), coverage and later changes,
// signer and trust, and time. Fails closed: what is missing or malformed makes a signature
// invalid, with the reason in its checks and status. Not thread-safe; one per job.
class SignatureVerifier
{
public:
    // ownCertificates: the user's own certificates (DER or PEM), as the caller finds them; a
    // signer among them is "your certificate", and chains may end at them.
    explicit SignatureVerifier(const QList<QByteArray> &ownCertificates = {});
    ~SignatureVerifier();

    // One report per signature field with a signature dictionary, in file order; empty when
    // there are none. Throws UserError "The document could not be read: {qpdf's words}." when
    // the bytes are no PDF qpdf can open.
    QList<SignatureReport> verify(const QByteArray &bytes);

private:
    SignerTrustStore _trust;
};

} // namespace papyrion
