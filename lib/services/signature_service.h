#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace papyrion {

// What a digital signature states about the signer.
struct SignatureDetails
{
    QString signerName;
    QString reason; // left out of the signature when empty
    QString location; // left out of the signature when empty
    QString contact; // left out of the signature when empty
};

// Where the signature field goes: its centre as fractions of the page's width and height from
// the top-left corner, and its width as a fraction of the page's width, all of the page as it
// is shown (after its /Rotate). The field always stands upright as the page is shown.
struct SignaturePlacement
{
    double x = 0.5;
    double y = 0.5;
    double width = 0.34;
};

// Seals a document with a visible digital signature (detached CMS, SHA-256) made with a
// PKCS#12 identity, written as an incremental update so that earlier signatures stay valid.
class SignatureService
{
public:
    // image is the drawn signature as a PNG. Returns the signed document's bytes.
    static QCoro::Task<QByteArray> signWithCertificate(QByteArray bytes, int pageIndex,
        QByteArray image, SignatureDetails details, QByteArray p12, QString passphrase,
        SignaturePlacement placement);
};

} // namespace papyrion
