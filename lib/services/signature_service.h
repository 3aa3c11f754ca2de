#pragma once

#include "pdf/page_index.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace papyrion {

class PagePainter;
class PdfDocument;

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
    // image is the drawn signature as a PNG. Returns the signed document's bytes: the input
    // bytes unchanged, followed by the update. The work runs on a background worker. Fails with
    // "Page {n} does not exist (the document has {count}).", with
    // SigningIdentity::unreadableSentence() when the PKCS#12 bytes or passphrase are wrong, with
    // a sentence refusing an encrypted document, and with qpdf's words for an unreadable one.
    static QCoro::Task<QByteArray> signWithCertificate(QByteArray bytes, PageIndex page,
        QByteArray image, SignatureDetails details, QByteArray p12, QString passphrase,
        SignaturePlacement placement);

    // A blue circular seal with a check mark and two ribbon tails, in the square of the
    // rectangle's shorter side at its top-left corner; nothing when that side is not positive.
    // Points, in the painter's frame.
    static void drawCertificateBadge(PagePainter &painter, const QRectF &rectangle);

private:
    static QByteArray _seal(const QByteArray &bytes, int pageIndex, const QByteArray &image,
        const SignatureDetails &details, const QByteArray &p12, const QString &passphrase,
        const SignaturePlacement &placement);
    // The field in a page of `page` points, as the page is shown: at least 60 × 24 points and
    // never past the page; the height follows the image's aspect with room for the caption.
    static QRectF _boundsFor(QSizeF page, const SignaturePlacement &placement, const QImage &image);
    // "Signature1", "Signature2", …: the first that no field of the document is named.
    static QString _uniqueFieldName(PdfDocument &document);
    // The drawn signature, the badge and the caption "Digitally signed" in a field of `size`.
    static void _drawAppearance(PagePainter &painter, QSizeF size, const QImage &image);
};

} // namespace papyrion
