/*
 * Hand-writes small PDFs that are broken or unusually encrypted, for tests that qpdf fails on them
 * while poppler still shows the page. pageObjects lays out five fixed objects whose numbers follow
 * their order in the list. writtenPdf numbers them from 1 and adds a classic cross-reference
 * table. The encrypted variants first have qpdf encrypt a plain file, then take values from the
 * result or edit its bytes. makeOddPdf chooses among them.
 */
#include "odd_fixtures.h"

#include "pdf_fixtures.h"

#include <QList>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <stdexcept>

namespace papyrion::test {

namespace {

QByteArray oddContent()
{
    // The text goes into a literal string unescaped, so oddPageText must contain no parentheses or
    // backslashes. The font is F1 at 24 points, starting at (30, 90).
    return QStringLiteral("BT /F1 24 Tf 30 90 Td (%1) Tj ET").arg(oddPageText()).toLatin1();
}

// Objects 1 to 5: the catalog (with extra keys), the page tree (with extra kids), one page of
// 300 x 200 points showing oddPageText(), its content and its font.
QList<QByteArray> pageObjects(const QByteArray &catalogExtra, const QByteArray &extraKids)
{
    const QByteArray content = oddContent();
    // References such as "2 0 R" and "5 0 R" rely on this list order, because writtenPdf numbers
    // objects by their index plus one. /Count stays 1 whatever extraKids adds.
    return {
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
        "<< /Type /Pages /Kids [3 0 R " + extraKids + "] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
            + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
}

// The objects numbered from 1; with a cross-reference table and a trailer naming the catalog
// (object 1) unless bare, when the body alone is written.
QByteArray writtenPdf(const QList<QByteArray> &objects, bool bare = false)
{
    QByteArray out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Each offset is taken before the "N 0 obj" header is written. The header above is 15
        // bytes, so object 1 starts at offset 15.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    if (bare)
        return out;
    const qsizetype xref = out.size();
    // The section starts at object 0, the free head of the list, with one 20-byte entry per
    // object. Object 1 at offset 15 gets "0000000015 00000 n \n".
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1)
        + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// The reader belongs to the caller, so it lives as long as the returned trailer handle, which
// refers into it.
QPDFObjectHandle encryptionOf(const QByteArray &encrypted, const char *password, QPDF &reader)
{
    reader.processMemoryFile(
        "encrypted", encrypted.constData(), size_t(encrypted.size()), password);
    return reader.getTrailer();
}

QByteArray encryptedWith(const QByteArray &plain, const std::function<void(QPDFWriter &)> &set)
{
    QPDF pdf;
    pdf.processMemoryFile("plain", plain.constData(), size_t(plain.size()));
    return savedBytes(pdf, [&](QPDFWriter &writer) {
        // A static /ID and no object streams make the output the same on every run, with the
        // encryption dictionary kept as a plain object.
        writer.setStaticID(true);
        writer.setObjectStreamMode(qpdf_o_disable);
        set(writer);
    });
}

QByteArray encryptedAttachment()
{
    // An attachment whose data stands encrypted (poppler never reads it to show the pages).
    QList<QByteArray> objects = pageObjects(
        "/Names << /EmbeddedFiles << /Names [(secret.txt) 6 0 R] >> >>", QByteArray());
    // Objects 6 and 7 extend the five page objects: the file specification named from the
    // catalog's /Names tree, and its 16-byte stream.
    objects.append("<< /Type /Filespec /F (secret.txt) /UF (secret.txt) /EF << /F 7 0 R >> >>");
    objects.append("<< /Type /EmbeddedFile /Length 16 >>\nstream\n"
                   "\x8a\x13\x5c\xf0\x27\x9e\x41\x06\xd2\x7b\x33\xc8\x90\x1f\x6e\xa5"
                   "\nendstream");
    const QByteArray plain = writtenPdf(objects);

    // qpdf works out /O and /U for the password; the crypt filters are then set so only
    // attachments are encrypted, in an update after the plain file.
    const QByteArray encrypted = encryptedWith(plain, [](QPDFWriter &writer) {
        // This qpdf encryption only supplies /P, /O, /U and /ID for these passwords. Its encrypted
        // file is never returned.
        writer.setR4EncryptionParametersInsecure(
            "attachment", "owner", true, true, true, true, true, true, qpdf_r3p_full, true, false);
    });
    QPDF reader;
    QPDFObjectHandle trailer = encryptionOf(encrypted, "attachment", reader);
    QPDFObjectHandle encrypt = trailer.getKey("/Encrypt");
    // The new encryption dictionary takes the first free object number, 8 here, after the seven
    // objects of the plain file.
    const int number = int(objects.size()) + 1;
    const qsizetype prev = plain.lastIndexOf("xref\n");
    QByteArray out = plain;
    const qsizetype offset = out.size();
    // /StmF and /StrF Identity leave streams and strings in clear, while /EFF /StdCF with
    // /AuthEvent /EFOpen applies RC4 (/V2) only to embedded files.
    out += QByteArray::number(number) + " 0 obj\n<< /Filter /Standard /V 4 /R 4 /Length 128 /P "
        + QByteArray::number(encrypt.getKey("/P").getIntValue()) + " /O "
        + QByteArray::fromStdString(encrypt.getKey("/O").unparse()) + " /U "
        + QByteArray::fromStdString(encrypt.getKey("/U").unparse())
        + " /CF << /StdCF << /CFM /V2 /AuthEvent /EFOpen /Length 16 >> >>"
          " /StmF /Identity /StrF /Identity /EFF /StdCF >>\nendobj\n";
    const qsizetype xref = out.size();
    // The update's table lists just the free object 0 and the new object. The /ID copied from
    // qpdf's output matches the one its /O and /U were computed with.
    out += "xref\n0 1\n0000000000 65535 f \n" + QByteArray::number(number) + " 1\n"
        + QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \ntrailer\n<< /Size "
        + QByteArray::number(number + 1) + " /Root 1 0 R /Prev " + QByteArray::number(prev)
        + " /Encrypt " + QByteArray::number(number) + " 0 R /ID "
        + QByteArray::fromStdString(trailer.getKey("/ID").unparse()) + " >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray damagedRc4(const QByteArray &userPassword)
{
    const QByteArray encrypted
        = encryptedWith(writtenPdf(pageObjects({}, {})), [&](QPDFWriter &writer) {
              writer.setR3EncryptionParametersInsecure(userPassword.constData(), "owner", true,
                  true, true, true, true, true, qpdf_r3p_full);
          });
    // One more byte of /U, and two fewer spaces in the same dictionary: every offset holds.
    const qsizetype from = encrypted.indexOf("/Filter /Standard");
    const qsizetype to = encrypted.indexOf(">>", from);
    QByteArray dictionary = encrypted.mid(from, to - from);
    const qsizetype user = dictionary.indexOf("/U <");
    const qsizetype userEnd = dictionary.indexOf('>', user);
    if (from < 0 || to < 0 || user < 0 || userEnd < 0)
        throw std::runtime_error("unexpected encryption dictionary");
    // Two hex digits lengthen /U by one byte.
    dictionary.insert(userEnd, "00");
    for (int removed = 0; removed < 2; ++removed)
        dictionary.replace(dictionary.indexOf(" /", 1), 2, "/");
    QByteArray out = encrypted;
    // The edited dictionary replaces exactly the span it was cut from.
    out.replace(from, to - from, dictionary);
    return out;
}

} // namespace

QString oddPageText()
{
    return QStringLiteral("Shown though damaged");
}

QByteArray oddPassword()
{
    return QByteArrayLiteral("secret");
}

QByteArray makeOddPdf(OddFile kind)
{
    switch (kind) {
    case OddFile::encryptedAttachment:
        return encryptedAttachment();
    case OddFile::emptyPasswordRc4:
        return damagedRc4({});
    case OddFile::passwordRc4:
        return damagedRc4(oddPassword());
    case OddFile::pageTreeLoop: {
        // Object 6 becomes a second kid of the root page tree, and its only kid points back to the
        // root.
        QList<QByteArray> objects = pageObjects({}, "6 0 R");
        objects.append("<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 0 >>");
        return writtenPdf(objects);
    }
    case OddFile::cutTrailer:
        // The bare body is followed by a trailer dictionary that never closes, with no
        // cross-reference table or startxref.
        return writtenPdf(pageObjects({}, {}), true) + "trailer\n<< /Root 1 0 R /Size 6\n";
    }
    // Reached only for a value outside the enumerators: an empty array.
    return {};
}

} // namespace papyrion::test
