/*
 * Fixtures for signing tests: identities made with the openssl command, Signer callbacks that
 * produce a detached CMS over the covered bytes, and incremental updates appended to an existing
 * PDF. appendSignature writes the signature dictionary verbatim with zero-filled /Contents and a
 * fixed-width /ByteRange placeholder, writes the update, puts the real offsets in place without
 * changing the length, then hands the covered bytes to the signer and embeds its DER. The other
 * appenders load a PdfDocument, register their changes with IncrementalUpdate and write it.
 */
#include "signing_fixtures.h"

#include "pdf/incremental_update.h"
#include "pdf/pdf_document.h"
#include "pdf/signature_field.h"
#include "services/signing_identity.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#include <qpdf/QPDFWriter.hh>

namespace papyrion::test {

bool runOpenssl(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    // Input is written and standard input closed before waiting, so openssl reading a passphrase
    // from it sees the end of input.
    process.write(input);
    process.closeWriteChannel();
    // Waits at most 60 seconds, then judges by exit status and code.
    process.waitForFinished(60000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << "openssl" << arguments.first() << process.readAllStandardError();
        return false;
    }
    return true;
}

QByteArray signaturePng(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Pen width grows with height, at least 2 pixels; the default 300 by 100 gives 8.
    painter.setPen(QPen(Qt::black, std::max(2, size.height() / 12)));
    // Low, high, low, high: for 300 by 100 the points are (10,80), (100,20), (200,80), (290,20).
    painter.drawPolyline(QPolygon({QPoint(size.width() / 30, size.height() * 8 / 10),
        QPoint(size.width() / 3, size.height() / 5),
        QPoint(size.width() * 2 / 3, size.height() * 8 / 10),
        QPoint(size.width() * 29 / 30, size.height() / 5)}));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

bool makeSelfSignedIdentity(
    const QString &p12Path, const QString &subject, const QByteArray &passphrase)
{
    // The unencrypted key lives only in this private folder, removed on return.
    const QTemporaryDir work;
    // Without a usable folder openssl is not run at all.
    if (!work.isValid())
        return false;
    const QString key = work.filePath(QStringLiteral("key.pem"));
    const QString certificate = work.filePath(QStringLiteral("certificate.pem"));
    // "-nodes" leaves the key unencrypted in the temporary folder; the pkcs12 export runs only
    // when req succeeded, and "-passout stdin" reads one line, hence the trailing newline.
    return runOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
               QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
               QStringLiteral("-out"), certificate, QStringLiteral("-days"), QStringLiteral("30"),
               QStringLiteral("-subj"), subject})
        && runOpenssl(
            {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-inkey"), key,
                QStringLiteral("-in"), certificate, QStringLiteral("-out"), p12Path,
                QStringLiteral("-passout"), QStringLiteral("stdin")},
            passphrase + '\n');
}

} // namespace papyrion::test

namespace papyrion::test {

namespace {

// 45 characters; it is later replaced by text of the same length, so no offset after it moves.
const QByteArray byteRangePlaceholder = "[0000000000 0000000000 0000000000 0000000000]";

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file gives empty bytes, which opensslSigner returns as a failed signing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool makePemIdentity(const QString &folder, const QString &subject)
{
    return runOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
        QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-utf8"),
        QStringLiteral("-keyout"), folder + QStringLiteral("/key.pem"), QStringLiteral("-out"),
        folder + QStringLiteral("/certificate.pem"), QStringLiteral("-days"), QStringLiteral("30"),
        QStringLiteral("-subj"), subject});
}

Signer identitySigner(const QByteArray &p12, const QString &passphrase)
{
    return [p12, passphrase](const QByteArray &covered) {
        // The identity is opened again from the captured bytes on every call.
        return SigningIdentity::open(p12, passphrase).signDetached(covered);
    };
}

Signer opensslSigner(const QString &folder, bool attributes)
{
    return [folder, attributes](const QByteArray &covered) {
        // A fresh folder per call holds the covered bytes and the DER result and is removed when
        // the call returns.
        const QTemporaryDir work;
        QFile data(work.filePath(QStringLiteral("covered")));
        if (!data.open(QIODevice::WriteOnly) || data.write(covered) != covered.size())
            return QByteArray();
        data.close();
        QStringList arguments {QStringLiteral("cms"), QStringLiteral("-sign"),
            QStringLiteral("-binary"), QStringLiteral("-outform"), QStringLiteral("DER"),
            QStringLiteral("-md"), QStringLiteral("sha256"), QStringLiteral("-in"), data.fileName(),
            QStringLiteral("-out"), work.filePath(QStringLiteral("signature.der")),
            QStringLiteral("-signer"), folder + QStringLiteral("/certificate.pem"),
            QStringLiteral("-inkey"), folder + QStringLiteral("/key.pem")};
        if (!attributes)
            arguments << QStringLiteral("-noattr");
        return runOpenssl(arguments) ? readFile(work.filePath(QStringLiteral("signature.der")))
                                     : QByteArray();
    };
}

QByteArray appendSignature(
    const QByteArray &pdf, const Signer &signer, const QString &fieldName, int certificationLevel)
{
    PdfDocument document = PdfDocument::load(pdf);
    IncrementalUpdate update(document, pdf);
    QPDF &qpdf = document.qpdf();
    auto page = document.page(0).getObjectHandle();
    // Space for a DER signature of up to room bytes, written as room * 2 hex zeros.
    constexpr qsizetype room = 8192;

    QByteArray body = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached"
                      " /M (D:20260102030405Z)";
    if (certificationLevel > 0)
        body += " /Reference [<< /Type /SigRef /TransformMethod /DocMDP /TransformParams"
                " << /Type /TransformParams /P "
            + QByteArray::number(certificationLevel) + " /V /1.2 >> >>]";
    body += "\n/ByteRange " + byteRangePlaceholder + "\n/Contents <" + QByteArray(room * 2, '0')
        + ">\n>>";
    // The empty dictionary only reserves an object number; addVerbatim writes body as its text, so
    // each placeholder's offset within body is known.
    auto signature = qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    update.addVerbatim(signature.getObjGen(), body);

    // A zero-sized /Rect keeps the signature field invisible on the page.
    auto widget = qpdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Widget /FT /Sig /F 132 /Rect [0 0 0 0] >>"));
    widget.replaceKey("/T", QPDFObjectHandle::newUnicodeString(fieldName.toStdString()));
    widget.replaceKey("/V", signature);
    widget.replaceKey("/P", page);
    // A certification also needs /Perms /DocMDP in the catalog pointing at the signature, so the
    // changed root goes into the update.
    if (certificationLevel > 0) {
        auto permissions = QPDFObjectHandle::newDictionary();
        permissions.replaceKey("/DocMDP", signature);
        qpdf.getRoot().replaceKey("/Perms", permissions);
        update.add(qpdf.getRoot());
    }
    addSignatureWidget(qpdf, update, page, widget);

    PreparedSignature prepared;
    prepared.bytes = update.write();
    const qsizetype start = update.bodyOffset(signature.getObjGen());
    // "/Contents <" has 11 characters, so + 10 lands on "<"; contentsEnd lies room * 2 + 2 bytes
    // later, just past ">", so the hex string and its brackets are left out of the signed range.
    prepared.contentsStart = start + body.indexOf("/Contents <") + 10;
    prepared.contentsEnd = prepared.contentsStart + room * 2 + 2;
    // Example: contentsStart 1000 and 20000 bytes in all give contentsEnd 17386 and "[0 1000 17386
    // 2614".
    QByteArray range = "[0 " + QByteArray::number(prepared.contentsStart) + ' '
        + QByteArray::number(prepared.contentsEnd) + ' '
        + QByteArray::number(prepared.bytes.size() - prepared.contentsEnd);
    // Padded with spaces to 44 characters and closed by "]", exactly the placeholder's 45.
    range = range.leftJustified(byteRangePlaceholder.size() - 1, ' ') + ']';
    // Overwritten in place at the placeholder's offset, so the file length and both offsets stay
    // as computed.
    prepared.bytes.replace(start + body.indexOf(byteRangePlaceholder), range.size(), range);
    const QByteArray der = signer(prepared.signedBytes());
    // A signer that fails gives empty bytes, and so does this function.
    if (der.isEmpty())
        return {};
    prepared.embed(der);
    return prepared.bytes;
}

QByteArray appendNote(const QByteArray &pdf)
{
    PdfDocument document = PdfDocument::load(pdf);
    IncrementalUpdate update(document, pdf);
    auto page = document.page(0).getObjectHandle();
    // A 24-point text note at 100, 100 on the first page.
    auto note = document.qpdf().makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Text /Rect [100 100 124 124] /Contents (A later note) >>"));
    note.replaceKey("/P", page);
    update.addAnnotation(page, note);
    return update.write();
}

QByteArray appendPageContent(const QByteArray &pdf)
{
    PdfDocument document = PdfDocument::load(pdf);
    IncrementalUpdate update(document, pdf);
    auto page = document.page(0).getObjectHandle();
    // Replaces the page's /Contents instead of adding to it.
    page.replaceKey("/Contents",
        QPDFObjectHandle::newStream(&document.qpdf(), "0 0 1 rg 72 72 200 200 re f\n"));
    update.add(page);
    return update.write();
}

QByteArray withPlainStreams(const QByteArray &pdf)
{
    PdfDocument document = PdfDocument::load(pdf);
    return document.save([](QPDFWriter &writer) {
        writer.setCompressStreams(false);
        // The generalised decode level removes the common stream filters, and with compression off
        // the streams are written readable.
        writer.setDecodeLevel(qpdf_dl_generalized);
    });
}

} // namespace papyrion::test
