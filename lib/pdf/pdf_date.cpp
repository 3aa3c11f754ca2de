/*
 * Converts between QDateTime and PDF date strings. Writing puts the digits in the time's own local
 * clock, followed by its offset from UTC. Reading accepts shortened and loosely punctuated forms,
 * fills in what is missing, and returns UTC.
 */
#include "pdf/pdf_date.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cstdlib>

namespace papyrion {

QByteArray pdfDate(const QDateTime &time)
{
    // The offset is in whole minutes: 3600 s east gives 60, written "+01'00'", and -19800 s gives
    // -330, written "-05'30'".
    const int offset = time.offsetFromUtc() / 60;
    const QString zone = offset == 0 ? QStringLiteral("Z")
                                     : QStringLiteral("%1%2'%3'")
                                           .arg(offset < 0 ? u'-' : u'+')
                                           .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                                           .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    return "D:" + time.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + zone.toLatin1();
}

QDateTime fromPdfDate(const QString &text)
{
    // Only the year is required; each later two-digit field is optional, and the zone may stop
    // after its sign or its hours. Text after a match is ignored, since the pattern has no end
    // anchor.
    static const QRegularExpression form(
        QStringLiteral("^D?:?(\\d{4})(\\d{2})?(\\d{2})?(\\d{2})?(\\d{2})?(\\d{2})?"
                       "(?:([Zz+-])(?:(\\d{2})'?(?:(\\d{2})'?)?)?)?"));
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    const auto part = [&](int i, int fallback) {
        return match.captured(i).isEmpty() ? fallback : match.captured(i).toInt();
    };
    // A missing month or day becomes 1 and a missing time field 0, so "D:2024" reads as 1 January
    // 2024, 00:00.
    const QDate date(part(1, 1), part(2, 1), part(3, 1));
    const QTime time(part(4, 0), part(5, 0), part(6, 0));
    if (!date.isValid() || !time.isValid())
        return {};
    int offset = 0;
    const QString sign = match.captured(7);
    // "Z", "z" or no zone at all leave the offset at 0, so the digits are taken as UTC.
    if (sign == QLatin1String("+") || sign == QLatin1String("-"))
        offset = (sign == QLatin1String("-") ? -1 : 1) * (part(8, 0) * 3600 + part(9, 0) * 60);
    return QDateTime(date, time, QTimeZone(offset)).toUTC();
}

} // namespace papyrion
