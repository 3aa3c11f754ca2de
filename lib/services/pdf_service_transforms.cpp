// Whole-document transforms: password protection, compression, text extraction.

#include "services/pdf_service.h"

#include "pdf/pdf_document.h"
#include "user_error.h"

#include <poppler-qt6.h>

#include <qpdf/QPDFWriter.hh>

#include <memory>

namespace papyrion {

namespace {

constexpr qsizetype minimumPasswordLength = 6;

// poppler gives no reason when it cannot open a document; qpdf does, so ask it for the words.
[[noreturn]] void failToRead(const QByteArray &bytes)
{
    PdfDocument::load(bytes); // throws qpdf's message when qpdf cannot read it either
    throw UserError(QStringLiteral("The document's text could not be read."));
}

} // namespace

QByteArray PdfService::protectWithPassword(
    const QByteArray &bytes, const QString &password, bool allowCopying, bool allowPrinting)
{
    if (password.toUcs4().size() < minimumPasswordLength)
        throw UserError(QStringLiteral("The password must be at least 6 characters long."));
    auto document = PdfDocument::load(bytes);
    const std::string secret = password.toStdString();
    return document.save([&](QPDFWriter &writer) {
        writer.setR6EncryptionParameters(secret.c_str(), secret.c_str(),
            /* allow_accessibility */ true,
            /* allow_extract */ allowCopying,
            /* allow_assemble */ false,
            /* allow_annotate_and_form */ false,
            /* allow_form_filling */ false,
            /* allow_modify_other */ false, allowPrinting ? qpdf_r3p_full : qpdf_r3p_none,
            /* encrypt_metadata */ true);
    });
}

QByteArray PdfService::compress(const QByteArray &bytes)
{
    auto document = PdfDocument::load(bytes);
    return document.save([](QPDFWriter &writer) {
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setCompressStreams(true);
        writer.setRecompressFlate(true);
        writer.setDecodeLevel(qpdf_dl_generalized);
    });
}

QString PdfService::extractText(const QByteArray &bytes)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked())
        failToRead(bytes);
    QString text;
    const int count = document->numPages();
    for (int index = 0; index < count; ++index) {
        if (index > 0)
            text += QLatin1Char('\f');
        std::unique_ptr<Poppler::Page> page = document->page(index);
        // The whole page as displayed: poppler's "whole page" default measures the unrotated
        // box and misses text on pages turned by 90 degrees.
        if (page)
            text += page->text(QRectF(QPointF(0, 0), page->pageSizeF()));
    }
    return text;
}

} // namespace papyrion
