#include "services/pdf_service.h"

#include "pdf/pdf_library.h"
#include "pdf_tool_checks.h"
#include "test_paths.h"
#include "user_error.h"

#include <QFile>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

namespace {

QByteArray fixture(const QString &name)
{
    QFile file(sharedFixture(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QString failureOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const UserError &error) {
        return error.message();
    }
    return {};
}

// The lines of `qpdf --show-encryption` that say what is allowed, plus R and the methods.
QStringList encryptionReport(const QByteArray &bytes, const QString &password)
{
    const auto run = runOnPdf(QStringLiteral("qpdf"),
        {QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password,
            QStringLiteral("{pdf}")},
        bytes);
    QStringList kept;
    for (const auto &line : run.text().split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("R = ")) || line.endsWith(QStringLiteral(": allowed"))
            || line.contains(QStringLiteral("encryption method")))
            kept << line;
    }
    return kept;
}

// The letters and digits of a text, sorted.
QString letters(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            kept.append(c);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

} // namespace

class TestPdfServiceTransforms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initialisePdfLibrary(); }

    void passwordLength_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("six") << "abc123" << true;
        QTest::newRow("five") << "abc12" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("six spaces") << "      " << true;
        // Characters, not UTF-16 units: five emoji are ten units but five characters.
        QTest::newRow("five emoji") << "😀😀😀😀😀" << false;
        QTest::newRow("six accented") << "éèêëēė" << true;
    }

    void passwordLength()
    {
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        const QByteArray document = fixture("pdf20_simple.pdf");
        // A refused password is refused before the bytes are read: these are not a PDF.
        const QByteArray bytes = accepted ? document : QByteArray("not a PDF at all");
        const QString failure
            = failureOf([&] { PdfService::protectWithPassword(bytes, password, true, true); });
        QCOMPARE(failure,
            accepted ? QString()
                     : QStringLiteral("The password must be at least 6 characters long."));
    }

    void permissions_data()
    {
        QTest::addColumn<bool>("copying");
        QTest::addColumn<bool>("printing");
        QTest::addColumn<QStringList>("allowed");
        const QString accessibility = "extract for accessibility: allowed";
        const QString copy = "extract for any purpose: allowed";
        const QStringList print {"print low resolution: allowed", "print high resolution: allowed"};
        QTest::newRow("nothing") << false << false << QStringList {accessibility};
        QTest::newRow("copy") << true << false << QStringList {accessibility, copy};
        QTest::newRow("print") << false << true << (QStringList {accessibility} + print);
        QTest::newRow("both") << true << true << (QStringList {accessibility, copy} + print);
    }

    void permissions()
    {
        QFETCH(bool, copying);
        QFETCH(bool, printing);
        QFETCH(QStringList, allowed);
        const QString password = QStringLiteral("s3cret pass");
        const QByteArray original = fixture("multicolumn_3p.pdf");
        const QByteArray locked
            = PdfService::protectWithPassword(original, password, copying, printing);

        QStringList expected {"R = 6"};
        expected << allowed;
        for (const char *what : {"stream", "string", "file"})
            expected << QStringLiteral("%1 encryption method: AESv3").arg(what);
        QCOMPARE(encryptionReport(locked, password), expected);

        // It opens with the password only, and then reads as the original.
        QVERIFY(qpdfCheckPasses(locked, password));
        QCOMPARE(runOnPdf("qpdf", {"--check", "{pdf}"}, locked).exitCode, 2);
        QCOMPARE(
            runOnPdf("qpdf", {"--check", "--password=wrong pass", "{pdf}"}, locked).exitCode, 2);
        QCOMPARE(runOnPdf("pdftotext", {"-upw", password, "{pdf}", "-"}, locked).text(),
            pdftotext(original));
        QVERIFY(!locked.contains("Lorem"));
    }

    void protectEncryptedDocumentFails()
    {
        const QString failure = failureOf([] {
            PdfService::protectWithPassword(
                fixture("enc_rc4_user_openpassword.pdf"), "abcdef", true, true);
        });
        QVERIFY2(failure.contains("password"), qPrintable(failure));
    }

    // Lossless: the text reads the same, the pages stay, qpdf finds nothing new, and the result
    // is no larger than qpdf's own strongest lossless rewrite.
    void compress_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *file : {"multicolumn_3p.pdf", "xrefstream_objstm_4p.pdf",
                 "linearized_117p_links.pdf", "form_lo_text_radio_check_combo.pdf",
                 "image_only_300ppi_logo.pdf", "cropbox_offset_20p.pdf"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }

    void compress()
    {
        QFETCH(QString, file);
        const QByteArray original = fixture(file);
        const QByteArray compressed = PdfService::compress(original);

        QVERIFY(qpdfCheckAddsNothing(compressed, original));
        QCOMPARE(pdftotext(compressed), pdftotext(original));
        const auto reference = runOnPdf("qpdf",
            {"--object-streams=generate", "--recompress-flate", "--compression-level=9", "{pdf}",
                "-"},
            original);
        QVERIFY(reference.exitCode == 0 || reference.exitCode == 3);
        QVERIFY2(compressed.size() <= reference.output.size(),
            qPrintable(
                QStringLiteral("%1 > %2").arg(compressed.size()).arg(reference.output.size())));
    }

    void compressDamagedFails()
    {
        QVERIFY(!failureOf([] { PdfService::compress("%PDF-1.7\nnothing else"); }).isEmpty());
    }

    void extractText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("contains");
        QTest::addColumn<int>("pages");
        QTest::newRow("two columns") << "multicolumn_3p.pdf"
                                     << QStringList {"Two-Column Document with Lorem Ipsum",
                                            "Phasellus adipiscing semper elit."}
                                     << 3;
        QTest::newRow("CJK, PDF 2.0")
            << "unicode_cjk_pdf20.pdf" << QStringList {"令和", "㋿"} << 1;
        QTest::newRow("rotated pages")
            << "rotated_90_180_270_360_arabic.pdf" << QStringList {"habibi"} << 4;
        QTest::newRow("turned 90, offset crop box")
            << "rot90_cropbox_offset_53p.pdf" << QStringList {"Colon Cancer Treatment in the VA"}
            << 53;
        QTest::newRow("one byte missing") << "damaged_one_byte_missing.pdf" << QStringList {} << 1;
        QTest::newRow("owner password only")
            << "enc_rc4_owner_only_nocopy.pdf" << QStringList {} << 1;
    }

    void extractText()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, contains);
        QFETCH(int, pages);
        const QString text = PdfService::extractText(fixture(file));
        for (const auto &part : contains)
            QVERIFY2(text.contains(part), qPrintable(part));
        QCOMPARE(text.count(QLatin1Char('\f')), pages - 1);
        // The same characters as pdftotext reads, whatever the layout and hyphenation.
        QCOMPARE(letters(text), letters(pdftotext(fixture(file))));
    }

    void extractTextOfImagesIsBlank()
    {
        QVERIFY(PdfService::extractText(fixture("image_only_grayscale.pdf")).trimmed().isEmpty());
    }

    void extractTextFailures()
    {
        // A user password: the library's own words.
        const QString locked
            = failureOf([] { PdfService::extractText(fixture("enc_rc4_user_openpassword.pdf")); });
        QVERIFY2(locked.contains("password"), qPrintable(locked));
        QVERIFY(!failureOf([] { PdfService::extractText("not a PDF"); }).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPdfServiceTransforms)
#include "tst_pdf_service_transforms.moc"
