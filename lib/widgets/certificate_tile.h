#pragma once

#include "services/signing_certificate.h"

#include <QDateTime>
#include <QWidget>

namespace papyrion {

// One row of the certificate list: an award ribbon (a crossed shield once expired), the signer's
// name, organisation and email, the validity line, a key when the identity is also in the
// user's certificate store, and a delete button. The validity line warns in amber when the
// certificate has 29 days or fewer left and in the error colour once it has expired; now is the
// moment those are measured from.
class CertificateTile : public QWidget
{
    Q_OBJECT

public:
    static constexpr QRgb expiringSoonColor = 0xFFFBBF24; // amber
    static constexpr int warningDays = 29;

    explicit CertificateTile(const SigningCertificate &certificate, QWidget *parent = nullptr,
        const QDateTime &now = QDateTime::currentDateTime());

    const SigningCertificate &certificate() const { return _certificate; }

Q_SIGNALS:
    void deleteRequested();

private:
    SigningCertificate _certificate;
};

} // namespace papyrion
