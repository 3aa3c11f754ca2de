#pragma once

#include "services/signing_certificate.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace papyrion {

// The text of the certificate store's index, "certificates.json": a JSON array of one object per
// certificate with the keys "id", "commonName", "organisation", "email", "validFrom", "validTo",
// "p12Path" and "inKeychain" in that order, indented by two spaces. Dates are local times such as
// "2026-12-14T09:05:00.000", with three more digits when the microseconds are not zero.
class CertificateIndex
{
public:
    // The whole index; "[]" for no certificates. UTF-8, no line feed at the end.
    static QByteArray format(const QList<SigningCertificate> &certificates);
    // One record as a top-level JSON object, in the index's key order and indentation.
    static QByteArray formatRecord(const SigningCertificate &certificate);
    // The records of an index text, in file order; none when the text is not an array of
    // objects, a required string ("id", "commonName", "validFrom", "validTo", "p12Path") is
    // missing or not a string, an optional one has the wrong type, or a date does not parse. The
    // dates' texts are kept as read, so microseconds survive a rewrite.
    static std::optional<QList<SigningCertificate>> parse(const QByteArray &text);
    // A moment as the index writes it: "2026-12-14T09:05:00.000" (local time, milliseconds).
    static QString dateText(const QDateTime &moment);
    // Orders by validFrom, newest first, microseconds of the dates' texts included; stable.
    static void sortNewestFirst(QList<SigningCertificate> &certificates);
};

} // namespace papyrion
