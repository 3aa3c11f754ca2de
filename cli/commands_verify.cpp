// Verify: every signature of a document, as JSON.

#include "command.h"

#include "services/signature_verifier.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace papyrion::cli {

namespace {

// Turns a time into an ISO 8601 string in UTC. An invalid QDateTime becomes JSON null rather than
// an empty string, so a reader can tell a missing time from a real one.
QJsonValue timeValue(const QDateTime &time)
{
    return time.isValid() ? QJsonValue(time.toUTC().toString(Qt::ISODate)) : QJsonValue();
}

// Uses the same convention as timeValue: empty text becomes JSON null. Each optional string in a
// report is therefore either a non-empty string or null.
QJsonValue textValue(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// There is no default label. notRun breaks out of the switch, and any value matching no case also
// reaches the final return, so both print "not run".
QString outcomeName(SignatureCheck::Outcome outcome)
{
    switch (outcome) {
    case SignatureCheck::Outcome::passed:
        return QStringLiteral("passed");
    case SignatureCheck::Outcome::failed:
        return QStringLiteral("failed");
    case SignatureCheck::Outcome::notRun:
        break;
    }
    return QStringLiteral("not run");
}

// Builds one signature's object. The checks become an object keyed by check name, so two checks
// with the same name leave one key, and the later one wins because insert replaces. A check's
// "detail" key is left out when empty, while the top-level optional fields appear as null.
QJsonObject reportObject(const SignatureReport &report)
{
    QJsonObject checks;
    for (const SignatureCheck &check : report.checks) {
        QJsonObject entry {{QStringLiteral("result"), outcomeName(check.outcome)}};
        if (!check.detail.isEmpty())
            entry.insert(QStringLiteral("detail"), check.detail);
        checks.insert(check.name, entry);
    }
    const CertificateFacts &certificate = report.certificate;
    return QJsonObject {
        {QStringLiteral("field"), report.fieldName},
        {QStringLiteral("signer"), textValue(report.signerName)},
        {QStringLiteral("subject"), textValue(certificate.subject)},
        {QStringLiteral("issuer"), textValue(certificate.issuer)},
        {QStringLiteral("fingerprint"), textValue(certificate.fingerprint)},
        {QStringLiteral("validFrom"), timeValue(certificate.validFrom)},
        {QStringLiteral("validTo"), timeValue(certificate.validTo)},
        {QStringLiteral("claimedTime"), timeValue(report.claimedTime)},
        {QStringLiteral("trustedTime"), timeValue(report.trustedTime)},
        {QStringLiteral("digestAlgorithm"), textValue(report.digestAlgorithm)},
        {QStringLiteral("weakDigest"), report.weakDigest},
        {QStringLiteral("subFilter"), textValue(report.subFilter)},
        {QStringLiteral("reason"), textValue(report.reason)},
        {QStringLiteral("location"), textValue(report.location)},
        {QStringLiteral("checks"), checks},
        {QStringLiteral("coversWholeFile"), report.coversWholeFile},
        {QStringLiteral("changesAfterSigning"),
            QJsonArray::fromStringList(report.changesAfter.words())},
        {QStringLiteral("certificationLevel"), report.certificationLevel},
        {QStringLiteral("certificationBroken"), report.certificationBroken},
        {QStringLiteral("repaired"), report.repaired},
        {QStringLiteral("trust"), trustWords(report.trust)},
        {QStringLiteral("status"), report.status},
        {QStringLiteral("verdict"), SignatureReport::verdictName(report.verdict)},
    };
}

} // namespace

int runVerify(const Arguments &args)
{
    // Takes exactly one positional argument, the input file, and no value-less flags. --own is
    // accepted only because the command declares it as a value option.
    args.expectPositional(1, 1);
    args.expectFlags({});
    // When --own is absent, this list stays empty. When it is present, it holds the one
    // certificate file's contents, which go to the verifier as they were read.
    QList<QByteArray> own;
    if (args.options.contains(QStringLiteral("--own")))
        own.append(readFile(args.options.value(QStringLiteral("--own"))));
    const QByteArray bytes = readFile(args.positional.at(0));

    SignatureVerifier verifier(own);
    const QList<SignatureReport> reports = verifier.verify(bytes);
    QJsonArray list;
    // Starts true, so a document with no signatures exits 0, as the help text promises.
    bool allHold = true;
    for (const SignatureReport &report : reports) {
        list.append(reportObject(report));
        // Every report is serialised, but a single verdict other than valid or changedAllowed,
        // such as changed or invalid, makes the exit status 1.
        allHold = allHold
            && (report.verdict == SignatureVerdict::valid
                || report.verdict == SignatureVerdict::changedAllowed);
    }
    // An empty result prints a fixed "[]". Otherwise the indented JSON is printed with trimmed()
    // removing the trailing newline that toJson adds.
    printOut(list.isEmpty()
            ? QStringLiteral("[]")
            : QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented)).trimmed());
    return allHold ? 0 : 1;
}

const Command &verifyCommand()
{
    // This is a function-local static, built on first use and returned by reference. main.cpp
    // copies it into its command table and reads its fields in order: name, synopsis, summary,
    // details, value options and handler.
    static const Command command {"verify", "IN [--own CERTS]",
        "Verify every signature of IN and print them as JSON",
        "A list with one object per signature, in file order: field, signer, subject,\n"
        "issuer, fingerprint, claimed and trusted time, digest algorithm, sub filter, each\n"
        "check's result, coverage, changes after signing, certification level, trust,\n"
        "status, and \"verdict\": \"valid\" (intact, covers the whole file),\n"
        "\"changed-allowed\" (intact; only signatures, form values or annotations followed,\n"
        "and no certification forbids them), \"changed\" (intact for its version; pages or\n"
        "content, or what a certification forbids, changed after it) or \"invalid\". Trust\n"
        "is reported beside the verdict. CERTS: a PEM or DER file of your own certificates.\n"
        "Exits 0 when every signature is valid or changed-allowed (and for no signatures:\n"
        "\"[]\"), 1 otherwise.",
        {QStringLiteral("--own")}, runVerify};
    return command;
}

} // namespace papyrion::cli
