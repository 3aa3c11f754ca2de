/*
 * Reads and writes the certificate index JSON. Parsing goes through QJsonDocument and checks each
 * record field by field, keeping the date texts as read. Writing builds the text by hand so the
 * key order, the indentation and each date's form stay fixed. Dates are read with a permissive ISO
 * 8601 pattern into a local time plus the microseconds below the millisecond. They are written
 * back unchanged when already canonical, and sorting counts those microseconds.
 */
#include "services/certificate_index.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace papyrion {

namespace {

// A date as the index writes it: milliseconds always, microseconds only when not zero.
const QRegularExpression &canonicalDate()
{
    // The lookahead rejects a trailing 000, so "…05.123000" is not canonical and gets rewritten as
    // "…05.123", while "…05.123456" matches.
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(?:(?!000)\\d{3})?$"));
    return pattern;
}

// An ISO 8601 date, with or without a time, a fraction of a second and a zone; the fraction may
// have any number of digits, of which the first six count.
const QRegularExpression &anyDate()
{
    // Groups 1–3 are the date, 4–6 hour, minute and second, 7 the fraction and 8 the zone. Minutes
    // and seconds are each optional, and a zone may follow only when a time is present.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"
                       "(?:[T ](\\d{2})(?::(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?)?"
                       "(Z|z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    return pattern;
}

// A parsed date: the moment in local time, and the microseconds below its millisecond.
struct IndexDate
{
    QDateTime moment;
    int extraMicroseconds = 0;
};

std::optional<IndexDate> parseDate(const QString &text)
{
    const QRegularExpressionMatch match = anyDate().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Time parts that are absent capture as empty strings, which toInt reads as 0, so a bare date
    // means midnight.
    const QDate date(
        match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Pads, then cuts to six digits: "5" becomes "500000" (500 ms, 0 µs), and "1234567" becomes
    // "123456" (123 ms, 456 µs).
    const QString fraction = (match.captured(7) + QStringLiteral("000000")).left(6);
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
        match.captured(6).toInt(), fraction.left(3).toInt());
    // Out-of-range fields, such as month 13 or hour 25, make an invalid QDate or QTime and reject
    // the text.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = match.captured(8);
    QDateTime moment;
    // Without a zone the text is taken as local time already.
    if (zone.isEmpty()) {
        moment = QDateTime(date, time);
    } else if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
        moment = QDateTime(date, time, Qt::UTC).toLocalTime();
    } else {
        // For example, "+05:30" becomes "+0530": hours 5, minutes 30, offset 19800 seconds. "-02"
        // has no minutes and gives -7200.
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        const int hours = digits.mid(1, 2).toInt();
        const int minutes = digits.size() > 3 ? digits.mid(3, 2).toInt() : 0;
        const int offset = (hours * 3600 + minutes * 60) * (zone.startsWith('-') ? -1 : 1);
        moment = QDateTime(date, time, QTimeZone(offset)).toLocalTime();
    }
    if (!moment.isValid())
        return std::nullopt;
    // extraMicroseconds holds digits four to six of the padded fraction, 0 to 999.
    return IndexDate {moment, fraction.mid(3).toInt()};
}

// The date's text as written: the one read, when it is in the index's own form; else the moment.
QString writtenDate(const QString &text, const QDateTime &moment)
{
    // Keeping canonical text preserves microseconds, which dateText would drop because it writes
    // only milliseconds.
    if (canonicalDate().match(text).hasMatch())
        return text;
    return CertificateIndex::dateText(moment);
}

// A JSON string literal: quotes, backslashes and control characters escaped, everything else
// written as it is (UTF-8).
QString jsonString(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\b':
            out += QStringLiteral("\\b");
            break;
        case '\f':
            out += QStringLiteral("\\f");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

// One record, its braces indented by indent spaces and its keys by two more.
QString recordText(const SigningCertificate &certificate, int indent)
{
    // With indent 2, the braces sit at two spaces and the keys at four; formatRecord passes 0,
    // which puts the keys at two.
    const QString outer(indent, QLatin1Char(' '));
    const QString inner(indent + 2, QLatin1Char(' '));
    // This list fixes the output's key order. inKeychain is written as a bare JSON boolean, every
    // other value as a quoted string.
    const QList<std::pair<const char *, QString>> fields {
        {"id", jsonString(certificate.id)},
        {"commonName", jsonString(certificate.commonName)},
        {"organisation", jsonString(certificate.organisation)},
        {"email", jsonString(certificate.email)},
        {"validFrom", jsonString(writtenDate(certificate.validFromText, certificate.validFrom))},
        {"validTo", jsonString(writtenDate(certificate.validToText, certificate.validTo))},
        {"p12Path", jsonString(certificate.p12Path)},
        {"inKeychain", certificate.inKeychain ? QStringLiteral("true") : QStringLiteral("false")},
    };
    QStringList lines;
    for (const auto &[key, value] : fields)
        lines.append(inner + jsonString(QLatin1String(key)) + QStringLiteral(": ") + value);
    // Fields are joined by a comma and a newline, so the last one has no trailing comma.
    return outer + QStringLiteral("{\n") + lines.join(QStringLiteral(",\n")) + QLatin1Char('\n')
        + outer + QLatin1Char('}');
}

// A required string member; none when missing or of another type.
std::optional<QString> requiredString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // Unlike optionalString, a JSON null fails here as well.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// An optional member: missing or null reads as empty text; another type is an error.
std::optional<QString> optionalString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return QString();
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<SigningCertificate> parseRecord(const QJsonObject &object)
{
    const auto id = requiredString(object, "id");
    const auto commonName = requiredString(object, "commonName");
    const auto validFrom = requiredString(object, "validFrom");
    const auto validTo = requiredString(object, "validTo");
    const auto p12Path = requiredString(object, "p12Path");
    const auto organisation = optionalString(object, "organisation");
    const auto email = optionalString(object, "email");
    // Every lookup runs first, then one check: any single failure rejects the whole record.
    if (!id || !commonName || !validFrom || !validTo || !p12Path || !organisation || !email)
        return std::nullopt;
    const QJsonValue inKeychain = object.value(QLatin1String("inKeychain"));
    // A missing or null inKeychain is read as false by toBool(false); any other non-boolean
    // rejects the record.
    if (!inKeychain.isUndefined() && !inKeychain.isNull() && !inKeychain.isBool())
        return std::nullopt;
    const std::optional<IndexDate> from = parseDate(*validFrom);
    const std::optional<IndexDate> to = parseDate(*validTo);
    if (!from || !to)
        return std::nullopt;

    SigningCertificate certificate;
    certificate.id = *id;
    certificate.commonName = *commonName;
    certificate.organisation = *organisation;
    certificate.email = *email;
    certificate.validFrom = from->moment;
    certificate.validTo = to->moment;
    // The texts as read are kept so writtenDate can write them back unchanged.
    certificate.validFromText = *validFrom;
    certificate.validToText = *validTo;
    certificate.p12Path = *p12Path;
    certificate.inKeychain = inKeychain.toBool(false);
    return certificate;
}

// Microseconds since the epoch of validFrom, the digits below the millisecond taken from its text.
qint64 validFromMicroseconds(const SigningCertificate &certificate)
{
    const std::optional<IndexDate> parsed = parseDate(certificate.validFromText);
    // When validFromText is empty or does not parse, only validFrom's milliseconds count.
    const int extra = parsed ? parsed->extraMicroseconds : 0;
    // For example, 5 ms with extra digits 250 gives 5250 µs.
    return certificate.validFrom.toMSecsSinceEpoch() * 1000 + extra;
}

} // namespace

QByteArray CertificateIndex::format(const QList<SigningCertificate> &certificates)
{
    // An empty list gives the compact "[]" rather than an empty bracketed block.
    if (certificates.isEmpty())
        return QByteArrayLiteral("[]");
    QStringList records;
    for (const SigningCertificate &certificate : certificates)
        records.append(recordText(certificate, 2));
    return (QStringLiteral("[\n") + records.join(QStringLiteral(",\n")) + QStringLiteral("\n]"))
        .toUtf8();
}

QByteArray CertificateIndex::formatRecord(const SigningCertificate &certificate)
{
    return recordText(certificate, 0).toUtf8();
}

std::optional<QList<SigningCertificate>> CertificateIndex::parse(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // A syntax error or a top-level object fails the whole parse.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<SigningCertificate> certificates;
    for (const QJsonValue &element : document.array()) {
        // A single bad element rejects the entire index; it is not skipped.
        if (!element.isObject())
            return std::nullopt;
        std::optional<SigningCertificate> certificate = parseRecord(element.toObject());
        if (!certificate)
            return std::nullopt;
        certificates.append(std::move(*certificate));
    }
    return certificates;
}

QString CertificateIndex::dateText(const QDateTime &moment)
{
    // Converts to local time and writes milliseconds with no zone suffix, so reading the text back
    // takes it as local time.
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

void CertificateIndex::sortNewestFirst(QList<SigningCertificate> &certificates)
{
    QList<std::pair<qint64, SigningCertificate>> keyed;
    // Each key is computed once, before sorting. The certificates are moved into the pairs, so the
    // input list holds moved-from entries until it is cleared and refilled.
    for (SigningCertificate &certificate : certificates)
        keyed.append({validFromMicroseconds(certificate), std::move(certificate)});
    // The stable sort keeps file order among equal keys, and greater-than puts the newest first.
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    certificates.clear();
    for (auto &entry : keyed)
        certificates.append(std::move(entry.second));
}

} // namespace papyrion
