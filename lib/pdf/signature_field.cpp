/*
 * Builds a signature field as an incremental update, and finds or lists form fields with qpdf.
 * prepareSignatureField writes the signature dictionary as verbatim text with a zero-filled
 * /Contents and a placeholder /ByteRange, and adds the widget through addSignatureWidget. It lets
 * IncrementalUpdate write the bytes, then overwrites the placeholder in place with the final
 * range. signedBytes and embed later work on those bytes through the recorded offsets, so the
 * bytes must keep their length in between.
 */
#include "pdf/signature_field.h"

#include "pdf/incremental_update.h"
#include "pdf/pdf_date.h"
#include "pdf/pdf_document.h"
#include "pdf/user_error.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include <algorithm>
#include <set>

namespace papyrion {

namespace {

// Room for four ten-digit numbers; the real values are written over it, padded with spaces.
const QByteArray byteRangePlaceholder = "[0000000000 0000000000 0000000000 0000000000]";

QByteArray pdfText(const QString &text)
{
    // qpdf picks the string's encoding and writes it as a PDF string literal, ready to paste into
    // the verbatim body.
    return QByteArray::fromStdString(
        QPDFObjectHandle::newUnicodeString(text.toStdString()).unparse());
}

QByteArray signatureBody(const SignatureFieldRequest &request)
{
    QByteArray body = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached";
    if (!request.signerName.isEmpty())
        body += " /Name " + pdfText(request.signerName);
    if (!request.reason.isEmpty())
        body += " /Reason " + pdfText(request.reason);
    if (!request.contact.isEmpty())
        body += " /ContactInfo " + pdfText(request.contact);
    body += " /M " + pdfText(QString::fromLatin1(pdfDate(request.signingTime)));
    // The body is written as this text, so the offsets of the /ByteRange placeholder and of
    // /Contents inside it are known. The hex string holds two zeros per reserved byte: 16384 for
    // the default 8192.
    body += "\n/ByteRange " + byteRangePlaceholder;
    body += "\n/Contents <" + QByteArray(request.contentsSize * 2, '0') + ">\n>>";
    return body;
}

} // namespace

QByteArray PreparedSignature::signedBytes() const
{
    // With contentsStart 1000 and contentsEnd 17386, this gives bytes 0 to 999 and 17386 to the
    // end, the two parts /ByteRange names.
    return bytes.left(contentsStart) + bytes.mid(contentsEnd);
}

void PreparedSignature::embed(const QByteArray &der)
{
    const QByteArray hex = der.toHex().toUpper();
    // The room is the hex string less its brackets, two digits per reserved byte. The digits are
    // written just after '<' over the zeros, keeping the length, so the offsets and /ByteRange
    // stay right.
    if (hex.size() > contentsEnd - contentsStart - 2)
        throw UserError(QStringLiteral("The signature is larger than the room reserved for it."));
    bytes.replace(contentsStart + 1, hex.size(), hex);
}

PreparedSignature prepareSignatureField(
    PdfDocument &document, const QByteArray &original, const SignatureFieldRequest &request)
{
    // Built before the try, so what it throws is not rewrapped.
    IncrementalUpdate update(document, original);
    try {
        QPDF &qpdf = document.qpdf();
        auto page = document.page(request.pageIndex).getObjectHandle();
        const PageBox box = document.pageBox(request.pageIndex);
        const QRectF &r = request.rect;

        const QByteArray body = signatureBody(request);
        // An empty indirect dictionary only reserves the object's id. Its text is the verbatim
        // body, so its offset in the written file can be looked up.
        auto signature = qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        update.addVerbatim(signature.getObjGen(), body);

        auto appearances = QPDFObjectHandle::newDictionary();
        appearances.replaceKey("/N", request.appearance);
        auto widget = qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        widget.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        widget.replaceKey("/Subtype", QPDFObjectHandle::newName("/Widget"));
        widget.replaceKey("/FT", QPDFObjectHandle::newName("/Sig"));
        widget.replaceKey(
            "/T", QPDFObjectHandle::newUnicodeString(request.fieldName.toStdString()));
        widget.replaceKey("/V", signature);
        widget.replaceKey("/F", QPDFObjectHandle::newInteger(4)); // printed
        widget.replaceKey("/P", page);
        // Maps the top-left, y-down rect to PDF space: with llx 0 and ury 792, top 100 and bottom
        // 150 become y 692 and 642.
        widget.replaceKey("/Rect",
            QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                box.llx + r.left(), box.ury - r.bottom(), box.llx + r.right(), box.ury - r.top())));
        widget.replaceKey("/AP", appearances);
        addSignatureWidget(qpdf, update, page, widget);

        PreparedSignature prepared;
        prepared.bytes = update.write();
        const qsizetype start = update.bodyOffset(signature.getObjGen());
        // "/Contents " is ten characters, so this lands on '<'; the end adds two digits per byte
        // and both brackets.
        prepared.contentsStart = start + body.indexOf("/Contents <") + 10;
        prepared.contentsEnd = prepared.contentsStart + request.contentsSize * 2 + 2;
        QByteArray range = "[0 " + QByteArray::number(prepared.contentsStart) + ' '
            + QByteArray::number(prepared.contentsEnd) + ' '
            + QByteArray::number(prepared.bytes.size() - prepared.contentsEnd);
        // Padded with spaces to the placeholder's length, bracket included, so overwriting it
        // leaves every offset and the file length unchanged.
        range = range.leftJustified(byteRangePlaceholder.size() - 1, ' ') + ']';
        prepared.bytes.replace(start + body.indexOf(byteRangePlaceholder), range.size(), range);
        return prepared;
    } catch (const UserError &) {
        throw;
    } catch (const std::exception &error) {
        throw UserError(QString::fromUtf8(error.what()));
    }
}

std::optional<FieldPlace> placeOfField(PdfDocument &document, const QString &fieldName)
{
    QPDFAcroFormDocumentHelper form(document.qpdf());
    if (!form.hasAcroForm())
        return std::nullopt;
    const int count = document.pageCount();
    for (int index = 0; index < count; ++index) {
        for (auto &widget : form.getWidgetAnnotationsForPage(document.page(index))) {
            const QString name = QString::fromStdString(
                form.getFieldForAnnotation(widget).getFullyQualifiedName());
            if (name != fieldName)
                continue;
            const PageBox box = document.pageBox(index);
            const auto r = widget.getRect();
            // The rectangle's corners may come in either order, so min and max normalise it before
            // it is turned into the top-left frame, the reverse of prepareSignatureField's
            // mapping.
            return FieldPlace {PageIndex(index),
                QRectF(QPointF(std::min(r.llx, r.urx) - box.llx, box.ury - std::max(r.lly, r.ury)),
                    QPointF(std::max(r.llx, r.urx) - box.llx, box.ury - std::min(r.lly, r.ury)))};
        }
    }
    return std::nullopt;
}

void addSignatureWidget(
    QPDF &qpdf, IncrementalUpdate &update, QPDFObjectHandle page, QPDFObjectHandle widget)
{
    update.addAnnotation(page, widget);
    auto root = qpdf.getRoot();
    auto form = root.getKey("/AcroForm");
    // A missing /AcroForm or /Fields is created direct, inside the root or the form.
    if (!form.isDictionary()) {
        form = QPDFObjectHandle::newDictionary();
        root.replaceKey("/AcroForm", form);
    }
    auto fields = form.getKey("/Fields");
    if (!fields.isArray()) {
        fields = QPDFObjectHandle::newArray();
        form.replaceKey("/Fields", fields);
    }
    fields.appendItem(widget);
    form.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));
    // What changed must be written: the field list on its own when it is indirect, then the form
    // if it is indirect, else the root that holds it.
    if (fields.isIndirect())
        update.add(fields);
    update.add(form.isIndirect() ? form : root);
}

QStringList formFieldNames(QPDF &qpdf)
{
    QStringList names;
    std::set<QPDFObjGen> seen;
    QPDFAcroFormDocumentHelper form(qpdf);
    for (auto field : form.getFormFields()) {
        // A field and its parents: a new top-level name must not clash with a parent either.
        for (int depth = 0; !field.isNull() && depth < 32; ++depth, field = field.getParent()) {
            // A parent already seen stops the climb, since its own parents are already listed;
            // this also ends loops of /Parent.
            if (field.getObjectHandle().isIndirect()
                && !seen.insert(field.getObjectHandle().getObjGen()).second)
                break;
            const QString name = QString::fromStdString(field.getFullyQualifiedName());
            if (!name.isEmpty() && !names.contains(name))
                names.append(name);
        }
    }
    return names;
}

} // namespace papyrion
