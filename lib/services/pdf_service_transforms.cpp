// Whole-document transforms: compression, watermarks, text extraction.

#include "services/pdf_service.h"

#include "pdf/page_painter.h"
#include "pdf/parallel_compression.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_failure.h"
#include "pdf/user_error.h"

#include <QColor>

#include <poppler-qt6.h>

#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <memory>

namespace papyrion {

namespace {

constexpr int watermarkGrey = 120;

// Alpha 0 … 255 for an opacity in percent, limited to 1 … 100: 1 % gives 2, 100 % gives 255.
int watermarkAlpha(int opacity)
{
    return std::clamp(opacity, 1, 100) * 255 / 100;
}

// Draws the text along the page's rising diagonal as the page is shown: on a page turned by 90
// or 270 degrees the shown width and height swap, and the turn itself is undone.
void drawWatermark(PdfDocument &document, int index, const QString &text, const QColor &colour)
{
    PagePainter painter(document, index);
    const double width = painter.width();
    const double height = painter.height();
    const double diagonal = std::hypot(width, height);
    const double size = PdfService::fitFontSize(text, 0.8 * diagonal, diagonal);
    const int turn = document.rotation(index);
    const bool sideways = turn == 90 || turn == 270;
    const double rise = std::atan2(sideways ? width : height, sideways ? height : width);
    painter.setNoPen();
    painter.setBrush(colour);
    painter.setFont(PdfFont::helveticaBold, size);
    painter.save();
    painter.translate(width / 2, height / 2);
    painter.rotate(-rise * 180 / M_PI - turn);
    painter.drawText(QRectF(QPointF(-diagonal / 2, -0.8 * size), QPointF(diagonal / 2, 0.8 * size)),
        text, Qt::AlignCenter);
    painter.restore();
    painter.finish();
}

// poppler gives no reason when it cannot open a document; qpdf does, so ask it for the words.
[[noreturn]] void failToRead(const QByteArray &bytes)
{
    PdfDocument::load(bytes); // throws qpdf's message when qpdf cannot read it either
    throw UserError(QStringLiteral("The document's text could not be read."));
}

} // namespace

QByteArray PdfService::compress(const QByteArray &bytes)
{
    auto document = PdfDocument::load(bytes);
    withPdfFailures([&] {
        // The writer puts /Size into a cross-reference stream only when the trailer has the key
        // (with any value); a damaged trailer without it would give a damaged file.
        QPDFObjectHandle trailer = document.qpdf().getTrailer();
        if (!trailer.hasKey("/Size"))
            trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
        // The streams are compressed here, on every core; the writer then only copies them.
        compressStreamsInParallel(document.qpdf());
    });
    return document.save([](QPDFWriter &writer) {
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setCompressStreams(true);
        writer.setRecompressFlate(false);
        writer.setDecodeLevel(qpdf_dl_generalized);
        writer.setPreserveUnreferencedObjects(false);
    });
}

QByteArray PdfService::addWatermark(const QByteArray &bytes, const QString &text, int opacity)
{
    auto document = PdfDocument::loadForEditing(bytes);
    const QColor colour(watermarkGrey, watermarkGrey, watermarkGrey, watermarkAlpha(opacity));
    withPdfFailures([&] {
        const int count = document.pageCount();
        for (int index = 0; index < count; ++index)
            drawWatermark(document, index, text, colour);
    });
    return document.save();
}

DocumentText PdfService::extractText(const QByteArray &bytes)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked())
        failToRead(bytes);
    return readDocumentText(*document);
}

} // namespace papyrion
