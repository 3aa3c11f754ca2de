// Password protection: encrypting, reading what an encryption allows, decrypting for an edit and
// encrypting the result again, removing the protection.

#include "services/pdf_service.h"

#include "pdf/pdf_document.h"
#include "pdf/user_error.h"

#include <qpdf/QPDFWriter.hh>

#include <string>

namespace papyrion {

namespace {

// Compared at 479 with the length in code points; the figure 6 is repeated in the error message
// there.
constexpr qsizetype minimumPasswordLength = 6;

} // namespace

QByteArray PdfService::protectWithPassword(
    const QByteArray &bytes, const QByteArray &password, bool allowCopying, bool allowPrinting)
{
    // toUcs4 counts code points, so a character taking several UTF-8 bytes, or outside the Basic
    // Multilingual Plane, counts as one.
    if (QString::fromUtf8(password).toUcs4().size() < minimumPasswordLength)
        throw UserError(QStringLiteral("The password must be at least 6 characters long."));
    auto document = PdfDocument::load(bytes);
    // The same secret serves as both the user and the owner password below.
    const std::string secret = password.toStdString();
    return document.save([&](QPDFWriter &writer) {
        // Accessibility and, if allowed, copying stay open. Assembly, annotation, form filling and
        // other changes are denied. Printing is either full or none.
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

DocumentProtection PdfService::readProtection(const QByteArray &bytes, const QByteArray &password)
{
    auto document = PdfDocument::load(bytes, password);
    DocumentProtection protection;
    protection.encrypted = document.isEncrypted();
    // An unencrypted document returns with every other field left at its default.
    if (!protection.encrypted)
        return protection;
    protection.ownerPasswordMatched = document.ownerPasswordMatched();
    protection.allowsPrinting = document.qpdf().allowPrintLowRes();
    protection.allowsCopying = document.qpdf().allowExtractAll();
    // True only when a password was given and the document also asks for one when opened without
    // it.
    protection.needsPassword = !password.isEmpty() && isPasswordProtected(bytes);
    return protection;
}

QByteArray PdfService::decrypt(const QByteArray &bytes, const QByteArray &password)
{
    // An empty password returns the input untouched, without parsing it.
    if (password.isEmpty())
        return bytes;
    auto document = PdfDocument::load(bytes, password);
    return document.save([](QPDFWriter &writer) { writer.setPreserveEncryption(false); });
}

QByteArray PdfService::encryptLike(
    const QByteArray &plain, const QByteArray &source, const QByteArray &password)
{
    // The source is opened with its password so that its encryption settings can be copied onto
    // the plain document's content.
    auto encrypted = PdfDocument::load(source, password);
    auto document = PdfDocument::load(plain);
    return document.save(
        [&](QPDFWriter &writer) { writer.copyEncryptionParameters(encrypted.qpdf()); });
}

QByteArray PdfService::removeProtection(const QByteArray &bytes, const QByteArray &password)
{
    auto document = PdfDocument::load(bytes, password);
    // The encryption test comes first, so an unprotected document is never reported as lacking the
    // owner password.
    if (!document.isEncrypted())
        throw UserError(QStringLiteral("This document is not protected."));
    if (!document.ownerPasswordMatched())
        throw UserError(QStringLiteral("Removing the protection needs the owner password."));
    return document.save([](QPDFWriter &writer) { writer.setPreserveEncryption(false); });
}

} // namespace papyrion
