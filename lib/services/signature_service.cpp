/*
 * Seals a PDF with a visible digital signature. signWithCertificate only hands the work to a
 * background worker, where _seal checks the page and encryption, opens the identity and makes sure
 * the file can take an incremental update. _seal then places the field in the page as shown, draws
 * its appearance with a PagePainter, and maps the field into the unrotated page frame.
 * prepareSignatureField reserves the signature space, and the detached signature over signedBytes
 * is embedded last. drawCertificateBadge draws the seal inside the appearance and is also public.
 */
#include "services/signature_service.h"

#include "pdf/incremental_update.h"
#include "pdf/page_painter.h"
#include "pdf/pdf_document.h"
#include "pdf/signature_field.h"
#include "pdf/user_error.h"
#include "services/pdf_worker.h"
#include "services/signing_identity.h"

#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>

namespace papyrion {

namespace {

// A rectangle in the frame of the page as shown (rotated clockwise by `rotation`) mapped into
// the page's unrotated frame, whose size is width × height.
QRectF unrotatedRect(const QRectF &shown, double width, double height, int rotation)
{
    // Page 612 × 792 at rotation 90 is shown as 792 × 612. The shown point (100, 50) maps to (50,
    // 692). Any rotation other than 90, 180 or 270 leaves the point as it is.
    auto map = [&](QPointF p) {
        switch (rotation) {
        case 90:
            return QPointF(p.y(), height - p.x());
        case 180:
            return QPointF(width - p.x(), height - p.y());
        case 270:
            return QPointF(width - p.y(), p.x());
        default:
            return p;
        }
    };
    // Mapping can swap the corners, as under 180 where the top-left becomes the larger corner;
    // normalized restores a positive width and height.
    return QRectF(map(shown.topLeft()), map(shown.bottomRight())).normalized();
}

// The /Matrix that turns an appearance drawn upright back against the page's rotation, so it
// stands upright as the page is shown: a turn of `rotation` degrees anticlockwise in PDF space.
QList<double> uprightMatrix(int rotation)
{
    // Rotation 0 and any value other than 90, 180 or 270 give an empty list.
    switch (rotation) {
    case 90:
        return {0, 1, -1, 0, 0, 0};
    case 180:
        return {-1, 0, 0, -1, 0, 0};
    case 270:
        return {0, -1, 1, 0, 0, 0};
    default:
        return {};
    }
}

} // namespace

QCoro::Task<QByteArray> SignatureService::signWithCertificate(QByteArray bytes, PageIndex page,
    QByteArray image, SignatureDetails details, QByteArray p12, QString passphrase,
    SignaturePlacement placement)
{
    // Parsing, drawing and the signature itself are heavy; none of it runs on the caller's
    // (interface) thread. Not a coroutine itself: the worker's task holds the copies.
    return PdfWorker::run<QByteArray>(
        [bytes, pageIndex = page.value, image, details, p12, passphrase, placement]() {
            // The guard sits inside the job, so it releases the identity's per-thread state on the
            // thread that ran _seal, whether it returns or throws.
            const auto release = qScopeGuard([] { SigningIdentity::releaseThreadState(); });
            return _seal(bytes, pageIndex, image, details, p12, passphrase, placement);
        });
}

QByteArray SignatureService::_seal(const QByteArray &bytes, int pageIndex, const QByteArray &image,
    const SignatureDetails &details, const QByteArray &p12, const QString &passphrase,
    const SignaturePlacement &placement)
{
    PdfDocument document = PdfDocument::load(bytes);
    const int count = document.pageCount();
    // The page is checked first, so a bad page number is reported before encryption or the
    // passphrase.
    if (pageIndex < 0 || pageIndex >= count) {
        throw UserError(QStringLiteral("Page %1 does not exist (the document has %2).")
                            .arg(qint64(pageIndex) + 1)
                            .arg(count));
    }
    // An encrypted document is refused before the PKCS#12 bytes are opened.
    if (document.qpdf().isEncrypted())
        throw UserError(IncrementalUpdate::encryptedSentence());
    // The identity opens before any rewrite, so a wrong passphrase fails before the file is saved
    // anew.
    const SigningIdentity identity = SigningIdentity::open(p12, passphrase);

    // A file whose cross-reference section cannot be found is written anew first, so the
    // update has a section to chain to (any signature in it was broken already).
    QByteArray original = bytes;
    // original is the byte string the update is appended to. After a rewrite, the document is
    // reloaded from those bytes so its objects match the file being extended.
    if (!IncrementalUpdate::canAppendTo(original)) {
        original = document.save();
        document = PdfDocument::load(original);
    }

    const PageInfo page = document.pageInfo(pageIndex);
    // A 612 × 792 page with rotation 90 is shown as 792 × 612, and the placement fractions refer
    // to that shown size.
    const bool quarterTurn = page.rotation == 90 || page.rotation == 270;
    const QSizeF shown
        = quarterTurn ? QSizeF(page.height, page.width) : QSizeF(page.width, page.height);
    const QImage picture = QImage::fromData(image);
    // _boundsFor accepts a null image and uses its default aspect, so the unreadable-image error
    // can come after it.
    const QRectF bounds = _boundsFor(shown, placement, picture);
    if (picture.isNull())
        throw UserError(QStringLiteral("The signature image could not be read."));

    // The painter draws a form sized to the field, with its origin at the field's top-left.
    PagePainter painter(document, bounds.size());
    _drawAppearance(painter, bounds.size(), picture);

    SignatureFieldRequest request;
    request.pageIndex = pageIndex;
    // The shown field rectangle is converted with the page's unrotated width and height.
    request.rect = unrotatedRect(bounds, page.width, page.height, page.rotation);
    request.appearance = painter.finishForm(uprightMatrix(page.rotation));
    request.fieldName = _uniqueFieldName(document);
    request.signerName = details.signerName;
    request.reason = details.reason;
    request.contact = details.contact;
    request.signingTime = QDateTime::currentDateTime();
    // The reserved contents hold at least 8192 bytes, or the identity's bound when that is larger.
    request.contentsSize = std::max<qsizetype>(8192, identity.signatureSizeBound());

    PreparedSignature prepared = prepareSignatureField(document, original, request);
    // The detached signature is made over prepared.signedBytes() and written into the reserved
    // contents.
    prepared.embed(identity.signDetached(prepared.signedBytes()));
    return prepared.bytes;
}

QRectF SignatureService::_boundsFor(
    QSizeF page, const SignaturePlacement &placement, const QImage &image)
{
    // Page 612 × 792, width 0.34 and a 400 × 100 image give w = 208.08 and aspect 0.3125, so h ≈
    // 65.03. With x = 0.5 the field starts at left 201.96.
    const double W = page.width();
    const double H = page.height();
    // On a page smaller than the minimum field, the page's size wins.
    const double w = std::min(std::max(placement.width * W, 60.0), W);
    // A null image or one of width 0 falls back to an aspect of 0.42.
    const double aspect = image.isNull() || image.width() <= 0
        ? 0.42
        : double(image.height()) / image.width() * 1.25; // a quarter more for the caption
    const double h = std::min(std::max(aspect * w, 24.0), H);
    // The clamp keeps the whole field on the page. A centre of 0.99 on a 612-point page ends the
    // field at the right edge.
    const double left = std::clamp(placement.x * W - w / 2, 0.0, std::max(W - w, 0.0));
    const double top = std::clamp(placement.y * H - h / 2, 0.0, std::max(H - h, 0.0));
    return QRectF(left, top, w, h);
}

QString SignatureService::_uniqueFieldName(PdfDocument &document)
{
    const QStringList taken = formFieldNames(document.qpdf());
    // The first free number wins: with Signature1 and Signature3 taken, the answer is Signature2.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("Signature%1").arg(n);
        if (!taken.contains(name))
            return name;
    }
}

void SignatureService::_drawAppearance(PagePainter &painter, QSizeF size, const QImage &image)
{
    const double w = size.width();
    const double h = size.height();
    // The image takes the top 72 % of the field and the caption starts at 76 %. The image keeps
    // its aspect but never exceeds 78 % of the width, which leaves room for the badge.
    const double imageHeight = 0.72 * h;
    const double imageWidth = std::min(0.78 * w, image.width() * imageHeight / image.height());
    painter.drawImage(QRectF(0, 0, imageWidth, imageHeight), image);

    // The badge square has side 0.38 h and sits 0.04 h from the top and right edges.
    drawCertificateBadge(painter, QRectF(w - 0.42 * h, 0.04 * h, 0.38 * h, 0.38 * h));

    painter.setNoPen();
    painter.setBrush(QColor(90, 96, 110));
    // The caption font never drops below 5 points, even in the 24-point minimum field.
    painter.setFont(PdfFont::helvetica, std::max(0.13 * h, 5.0));
    painter.drawText(QRectF(0, 0.76 * h, w, 0.24 * h), QStringLiteral("Digitally signed"),
        Qt::AlignLeft | Qt::AlignTop);
}

void SignatureService::drawCertificateBadge(PagePainter &painter, const QRectF &rectangle)
{
    const double s = std::min(rectangle.width(), rectangle.height());
    // Written as !(s > 0) so that a NaN side also draws nothing.
    if (!(s > 0))
        return;
    const double cx = rectangle.left() + s / 2;
    const double cy = rectangle.top() + s / 2;
    const QColor blue(37, 99, 235);

    // save and restore keep the pen and brush changes below from leaking into the caller's
    // painter.
    painter.save();
    painter.setPen(PdfPen {blue, std::max(0.07 * s, 0.6)});
    painter.setBrush(QColor(219, 234, 254));
    painter.drawEllipse(QRectF(cx - s / 2, cy - s / 2, s, s));

    // The check mark is two thick strokes that meet at bend, below and left of the centre.
    painter.setPen(PdfPen {blue, std::max(0.11 * s, 0.8)});
    painter.setNoBrush();
    const QPointF bend(cx - 0.05 * s, cy + 0.15 * s);
    painter.drawLine(QPointF(cx - 0.20 * s, cy), bend);
    painter.drawLine(bend, QPointF(cx + 0.22 * s, cy - 0.16 * s));

    painter.setNoPen();
    painter.setBrush(blue);
    // Both ribbon tails reach 0.62 s below the centre, past the circle's bottom edge at 0.5 s.
    painter.drawPolygon({QPointF(cx - 0.26 * s, cy + 0.34 * s),
        QPointF(cx - 0.06 * s, cy + 0.30 * s), QPointF(cx - 0.16 * s, cy + 0.62 * s)});
    painter.drawPolygon({QPointF(cx + 0.26 * s, cy + 0.34 * s),
        QPointF(cx + 0.06 * s, cy + 0.30 * s), QPointF(cx + 0.16 * s, cy + 0.62 * s)});
    painter.restore();
}

} // namespace papyrion
