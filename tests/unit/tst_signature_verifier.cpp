// The signature verifier over generated documents: a valid seal, each way of breaking or
// stretching a signature, later incremental updates of every kind, a certification, two
// signatures, another producer's signature and a damaged file. Each case is checked against the
// expected verdicts and, where it has an answer, against poppler's pdfsig on the same bytes.

#include "pdf_fixtures.h"
#include "pdf_tool_checks.h"
#include "signing_fixtures.h"
#include "task_outcome.h"

#include "pdf/incremental_update.h"
#include "pdf/pdf_document.h"
#include "pdf/user_error.h"
#include "services/signature_service.h"
#include "services/signature_verifier.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cctype>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// Tests SignatureVerifier::verify on bytes derived from one sealed document. initTestCase makes a
// PKCS#12 identity and a PEM identity in _folder, builds _plain and seals it once into _sealed.
// generatedCases_data then patches those bytes in place, appends updates to them, or signs _plain
// through other signers. Per row, generatedCases checks every signature's verdict, the last
// signature's first failed check and status, and pdfsig's output. The byte-patching helpers all
// work on the last /ByteRange in the file, so they always hit the newest signature.
const QString passphrase = QStringLiteral("verifier passphrase");

// Gives an empty array when the file cannot be opened; initTestCase uses it for the generated
// identity.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The last /ByteRange of the file: where its array starts and its four numbers.
struct StatedRange
{
    qsizetype at = -1; // the '['
    qsizetype width = 0; // up to and with the ']'
    QList<qint64> values;
};

// Finds the last "/ByteRange", then the next '[' and ']'. simplified() folds any whitespace run to
// one space before splitting. For example, "[0 1000 9194 806]" gives width 17 and the four values
// in order.
StatedRange lastByteRange(const QByteArray &bytes)
{
    StatedRange range;
    range.at = bytes.indexOf('[', bytes.lastIndexOf("/ByteRange"));
    range.width = bytes.indexOf(']', range.at) - range.at + 1;
    for (const QByteArray &part : bytes.mid(range.at + 1, range.width - 2).simplified().split(' '))
        range.values.append(part.toLongLong());
    return range;
}

// The file with its last /ByteRange rewritten in place (padded to the same width).
QByteArray withByteRange(QByteArray bytes, const QList<qint64> &values)
{
    const StatedRange range = lastByteRange(bytes);
    QByteArray text = "[";
    for (qint64 value : values)
        text += QByteArray::number(value) + ' ';
    text = text.trimmed().leftJustified(range.width - 1, ' ') + ']';
    return bytes.replace(range.at, range.width, text);
}

// values[1] is the offset of '<' and values[2] the byte after '>'. For [0 1000 9194 806], the hex
// digits at 1001 to 9192 (8192 of them) become '0'.
QByteArray withZeroContents(QByteArray bytes)
{
    const StatedRange range = lastByteRange(bytes);
    const qsizetype start = range.values[1] + 1;
    const qsizetype size = range.values[2] - range.values[1] - 2;
    return bytes.replace(start, size, QByteArray(size, '0'));
}

// The signature wrapped: a later update gives the signature dictionary a new /ByteRange whose
// second part points at a copy of the originally signed tail appended to the file, so the
// digest over the new range is the signed one while the bytes in between are the attacker's.
QByteArray wrapped(const QByteArray &sealed)
{
    const QList<qint64> original = lastByteRange(sealed).values;
    // value runs from '<' through '>', so the old signature hex is copied whole into the new
    // dictionary.
    const QByteArray value = sealed.mid(original[1], original[2] - original[1]);
    const QByteArray tail = sealed.mid(original[2], original[3]);
    PdfDocument document = PdfDocument::load(sealed);
    auto fields = document.qpdf().getRoot().getKey("/AcroForm").getKey("/Fields");
    // The last /Fields entry's /V is the newest signature, and rewriting that object number in the
    // update replaces it for any reader that follows the new cross-reference.
    const QPDFObjGen signature
        = fields.getArrayItem(fields.getArrayNItems() - 1).getKey("/V").getObjGen();
    IncrementalUpdate update(document, sealed);
    // The placeholder reserves the width of the final array, because the copy's offset is only
    // known after write().
    const QByteArray placeholder = "[0000000000 0000000000 0000000000 0000000000]";
    const QByteArray body = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter "
                            "/adbe.pkcs7.detached /ByteRange "
        + placeholder + " /Contents " + value + " >>";
    update.addVerbatim(signature, body);
    auto copy = document.qpdf().makeIndirectObject(QPDFObjectHandle::newDictionary());
    const QByteArray copyHead = "<< /Length " + QByteArray::number(tail.size()) + " >>\nstream\n";
    update.addVerbatim(copy.getObjGen(), copyHead + tail + "\nendstream");
    QByteArray bytes = update.write();
    // copied is the file offset where the tail's bytes begin in the written update: the copy
    // object's body start plus its stream header.
    const qsizetype copied = update.bodyOffset(copy.getObjGen()) + copyHead.size();
    QByteArray range = "[0 " + QByteArray::number(original[1]) + ' ' + QByteArray::number(copied)
        + ' ' + QByteArray::number(tail.size());
    // Padding to the placeholder's width keeps every offset in the update valid. The gap now runs
    // from '<' to the appended copy, far wider than /Contents, which the row expects the byteRange
    // check to catch.
    range = range.leftJustified(placeholder.size() - 1, ' ') + ']';
    return bytes.replace(
        update.bodyOffset(signature) + body.indexOf(placeholder), range.size(), range);
}

// The file with the offset after its last startxref pointing nowhere.
QByteArray withDamagedXref(QByteArray bytes)
{
    // Skips the 9 letters of "startxref" and any whitespace, then overwrites each digit with '7'
    // in place. For example, "startxref\n12345" becomes "startxref\n77777" with the length
    // unchanged.
    qsizetype at = bytes.lastIndexOf("startxref") + 9;
    while (at < bytes.size() && !std::isdigit(static_cast<unsigned char>(bytes.at(at))))
        ++at;
    for (; at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes.at(at))); ++at)
        bytes[at] = '7';
    return bytes;
}

// The verdict names in report order, compared whole against the row's list.
QStringList verdictsOf(const QList<SignatureReport> &reports)
{
    QStringList names;
    for (const SignatureReport &report : reports)
        names << SignatureReport::verdictName(report.verdict);
    return names;
}

// The failure message: one line per signature giving its status, each check as name=outcome
// number, and the changesAfter words joined by commas.
QString describe(const QList<SignatureReport> &reports)
{
    QStringList lines;
    for (const SignatureReport &report : reports) {
        QStringList checks;
        for (const SignatureCheck &check : report.checks)
            checks << check.name + QLatin1Char('=') + QString::number(int(check.outcome));
        lines << report.fieldName + QStringLiteral(": ") + report.status + QLatin1Char(' ')
                + checks.join(QLatin1Char(' ')) + QLatin1Char(' ')
                + report.changesAfter.words().join(QLatin1Char(','));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestSignatureVerifier : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _folder;
    QByteArray _p12;
    QByteArray _plain; // two pages whose content is uncompressed
    QByteArray _sealed; // _plain sealed by SignatureService

    // Returns an empty array on failure, with nothing logged. The details carry only a signer
    // name, and the placement is the default.
    QByteArray seal(const QByteArray &pdf)
    {
        const auto sealed = awaitTask(SignatureService::signWithCertificate(pdf, PageIndex(0),
            signaturePng(), SignatureDetails {QStringLiteral("Ada Lovelace"), {}, {}, {}}, _p12,
            passphrase, SignaturePlacement {}));
        return sealed.value.value_or(QByteArray());
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString p12Path = _folder.filePath(QStringLiteral("id.p12"));
        QVERIFY(makeSelfSignedIdentity(
            p12Path, QStringLiteral("/CN=Ada Lovelace"), passphrase.toUtf8()));
        _p12 = readAll(p12Path);
        // Writes the PEM identity into _folder. opensslSigner reads it from there, and
        // reportsSignerAndTrust later loads certificate.pem.
        QVERIFY(makePemIdentity(_folder.path(), QStringLiteral("/CN=Other Producer")));
        _plain = withPlainStreams(makePdf(2));
        // Checking the text operator now lets the flipped-byte row rely on finding it.
        QVERIFY(_plain.contains("(Page 1) Tj"));
        _sealed = seal(_plain);
        QVERIFY(!_sealed.isEmpty());
    }

    void generatedCases_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("verdicts"); // one per signature, in file order
        QTest::addColumn<QString>("failedCheck"); // of the last signature; empty: none failed
        QTest::addColumn<QString>("status"); // a part of the last signature's status
        QTest::addColumn<QString>("pdfsig"); // what pdfsig -no-ocsp says

        // The byteRange rows move the gap's edges by 1 or 40 bytes. They keep b + c unchanged, so
        // the file's end is still covered and only the gap's size disagrees with /Contents.
        const QList<qint64> range = lastByteRange(_sealed).values;
        const QString valid = QStringLiteral("Signature is Valid.");
        const QString mismatch = QStringLiteral("Digest Mismatch.");

        QTest::newRow("a valid seal") << _sealed << QStringList {"valid"} << QString()
                                      << "covers the whole document" << valid;
        // One byte inside the first signed span changes while the length stays the same, so only
        // the digest can tell.
        QByteArray flipped = _sealed;
        flipped.replace("(Page 1) Tj", "(Page 7) Tj");
        QTest::newRow("a flipped byte in a page's content")
            << flipped << QStringList {"invalid"} << "digest"
            << "changed after signing" << mismatch;
        QTest::newRow("/Contents all zeros")
            << withZeroContents(_sealed) << QStringList {"invalid"} << "digest"
            << "empty or unreadable"
            << "Unknown Validation Failure.";
        QTest::newRow("a gap wider than /Contents")
            << withByteRange(_sealed, {0, range[1] - 1, range[2] + 1, range[3] - 1})
            << QStringList {"invalid"} << "byteRange"
            << "more or less than the signature value" << mismatch;
        QTest::newRow("a gap narrower than /Contents")
            << withByteRange(_sealed, {0, range[1] + 1, range[2] - 1, range[3] + 1})
            << QStringList {"invalid"} << "byteRange"
            << "more or less than the signature value" << mismatch;
        QTest::newRow("a range covering part of the signature value")
            << withByteRange(_sealed, {0, range[1], range[2] - 40, range[3] + 40})
            << QStringList {"invalid"} << "byteRange"
            << "more or less than the signature value" << mismatch;
        // pdfsig takes the wrapped signature for valid; the verifier must not.
        QTest::newRow("a second /ByteRange over an appended copy (wrapping)")
            << wrapped(_sealed) << QStringList {"invalid"} << "byteRange"
            << "more or less than the signature value" << valid;
        QTest::newRow("a later update replacing a page's content")
            << appendPageContent(_sealed) << QStringList {"changed"} << QString()
            << "changed after it was signed" << valid;
        QTest::newRow("a later update adding an annotation")
            << appendNote(_sealed) << QStringList {"changed-allowed"} << QString()
            << "changed after signing: annotations or form fields only" << valid;
        // DocMDP P = 1 allows no change after certifying, so the later annotation breaks it. P = 3
        // allows annotations and form filling, so the same annotation is allowed.
        const QByteArray certified
            = appendSignature(_plain, identitySigner(_p12, passphrase), "Certification", 1);
        QTest::newRow("a certification (P = 1) followed by an annotation")
            << appendNote(certified) << QStringList {"changed"} << QString()
            << "certification is broken" << valid;
        QTest::newRow("a certification (P = 3) followed by an annotation")
            << appendNote(
                   appendSignature(_plain, identitySigner(_p12, passphrase), "Certification", 3))
            << QStringList {"changed-allowed"} << QString() << "annotations or form fields only"
            << valid;
        // Sealing _sealed again adds a signature field in a later update. That makes the first
        // signature changed-allowed, and only the second covers the whole file.
        QTest::newRow("two signatures, the second covering the whole file")
            << seal(_sealed) << QStringList {"changed-allowed", "valid"} << QString()
            << "covers the whole document" << valid;
        // The openssl signer is used both with and without signed attributes. Without them, the
        // CMS signature is made over the content digest directly, and both forms must verify.
        QTest::newRow("another producer (openssl cms), signed attributes")
            << appendSignature(_plain, opensslSigner(_folder.path(), true), "Other")
            << QStringList {"valid"} << QString() << "covers the whole document" << valid;
        QTest::newRow("another producer (openssl cms), no signed attributes")
            << appendSignature(_plain, opensslSigner(_folder.path(), false), "Other")
            << QStringList {"valid"} << QString() << "covers the whole document" << valid;
        QTest::newRow("a cross-reference damaged after signing")
            << withDamagedXref(_sealed) << QStringList {"invalid"} << "digest"
            << "had to be repaired" << mismatch;
    }

    void generatedCases()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, verdicts);
        QFETCH(QString, failedCheck);
        QFETCH(QString, status);
        QFETCH(QString, pdfsig);
        QVERIFY(!bytes.isEmpty());

        SignatureVerifier verifier;
        const QList<SignatureReport> reports = verifier.verify(bytes);
        // All verdicts are compared at once, and describe prints every report when they differ.
        QVERIFY2(verdictsOf(reports) == verdicts, qPrintable(describe(reports)));
        const SignatureReport &last = reports.last();
        QVERIFY2(last.status.contains(status), qPrintable(last.status));
        QStringList failed;
        for (const SignatureCheck &check : last.checks) {
            if (check.outcome == SignatureCheck::Outcome::failed)
                failed << check.name;
        }
        // value(0) gives an empty QString when nothing failed, which matches rows that expect no
        // failed check.
        QCOMPARE(failed.value(0), failedCheck);

        // The same bytes go to pdfsig with OCSP off, and its output must contain the row's
        // expected sentence.
        const QString report = QString::fromUtf8(runOnPdf(
            QStringLiteral("pdfsig"), {QStringLiteral("-no-ocsp"), QStringLiteral("{pdf}")}, bytes)
                                                     .out);
        QVERIFY2(report.contains(pdfsig), qPrintable(report));
    }

    void reportsSignerAndTrust()
    {
        SignatureVerifier verifier;
        const SignatureReport seal = verifier.verify(_sealed).value(0);
        QCOMPARE(seal.signerName, QStringLiteral("Ada Lovelace"));
        QCOMPARE(seal.certificate.subject, QStringLiteral("CN=Ada Lovelace"));
        QCOMPARE(seal.certificate.issuer, QStringLiteral("CN=Ada Lovelace"));
        // 32 upper-case hex pairs joined by colons, the length of a SHA-256 digest.
        QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){31}[0-9A-F]{2}$"))
                    .match(seal.certificate.fingerprint)
                    .hasMatch());
        QCOMPARE(seal.digestAlgorithm, QStringLiteral("SHA-256"));
        QVERIFY(!seal.weakDigest);
        QVERIFY(seal.claimedTime.isValid());
        // The seal was made in initTestCase, so its claimed time must lie within ten minutes of
        // now.
        QVERIFY(qAbs(seal.claimedTime.secsTo(QDateTime::currentDateTimeUtc())) < 600);
        // Without a timestamp token there is no trusted time, so trustedTime stays invalid.
        QVERIFY(!seal.trustedTime.isValid());
        QCOMPARE(seal.trust, SignerTrust::selfSigned);

        // The same signer counts as the user's own once its certificate is handed in, in PEM
        // as in DER.
        const QByteArray pem = readAll(_folder.filePath(QStringLiteral("certificate.pem")));
        const QByteArray other
            = appendSignature(_plain, opensslSigner(_folder.path(), true), QStringLiteral("Other"));
        // The verifier is given the other producer's certificate. Only that signer becomes yours;
        // a default verifier and the Ada Lovelace seal stay self-signed.
        SignatureVerifier mine({pem});
        QCOMPARE(mine.verify(other).value(0).trust, SignerTrust::yours);
        QCOMPARE(SignatureVerifier().verify(other).value(0).trust, SignerTrust::selfSigned);
        QCOMPARE(mine.verify(_sealed).value(0).trust, SignerTrust::selfSigned);
    }

    void documentsWithoutSignaturesHaveNoReports()
    {
        SignatureVerifier verifier;
        // A document without signatures gives an empty list rather than an error, but bytes that
        // are not a PDF throw UserError.
        QVERIFY(verifier.verify(makePdf(1)).isEmpty());
        QVERIFY_THROWS_EXCEPTION(UserError, verifier.verify("not a PDF at all"));
    }
};

// The .moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSignatureVerifier)
#include "tst_signature_verifier.moc"
