#pragma once

#include <QDateTime>
#include <QString>

namespace papyrion {

// One stored signing certificate, as the index of the certificate store describes it.
struct SigningCertificate
{
    QString id; // 16 lowercase hexadecimal characters; names the PKCS#12 file and keyring item
    QString commonName; // the signer's name, trimmed
    QString organisation; // trimmed; empty when not given
    QString email; // trimmed; empty when not given
    QDateTime validFrom; // local time
    QDateTime validTo; // local time
    // The dates as the index spells them; they keep microseconds, which QDateTime drops. Empty
    // for a record not read from or written to the index yet.
    QString validFromText;
    QString validToText;
    QString p12Path; // absolute path of the PKCS#12 file
    bool inKeychain = false; // the identity was also added to the user's certificate store

    // "12.14.2026 – 12.14.2027": month.day.year of both dates.
    QString validityLabel() const;
    // Organisation and email, the non-empty ones, joined by " · ".
    QString subtitle() const;
    // Whole days from now until validTo, truncated toward zero; negative once expired.
    qint64 daysRemaining(const QDateTime &now = QDateTime::currentDateTime()) const;
    bool isExpired(const QDateTime &now = QDateTime::currentDateTime()) const;
};

} // namespace papyrion
