#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace papyrion {

// A time as a PDF date string, "D:20240131142500+01'00'" (its own offset from UTC; "Z" for UTC).
QByteArray pdfDate(const QDateTime &time);
// A PDF date string ("D:YYYYMMDDHHmmSS+HH'mm'" and its shorter forms) in UTC; invalid when
// unreadable.
QDateTime fromPdfDate(const QString &text);

} // namespace papyrion
