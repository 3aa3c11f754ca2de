// Password protection through qpdf: what an encryption allows, decrypting for an edit and
// encrypting the result again as the original was, and removing the protection; checked on the
// encrypted files of the test data and with qpdf itself.
#include "services/pdf_service.h"

#include "markup_fixtures.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_library.h"
#include "pdf/user_error.h"
#include "pdf_fixtures.h"
#include "pdf_tool_checks.h"

#include <QTest>

#include <qpdf/QPDFWriter.hh>

using namespace papyrion;
using namespace papyrion::test;

namespace {

const QByteArray unicodePassword = QStringLiteral("Password\u5F33!").toUtf8();

// Runs the work and returns the message of any std::exception it throws, or an empty string when
// it returns normally. An empty result therefore means success, and one QCOMPARE checks both the
// outcome and the exact wording. Anything thrown that is not a std::exception escapes this helper.
QString failureOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// What `qpdf --show-encryption` says of the method and the permissions, with a password.
QStringList encryptionReport(const QByteArray &bytes, const QByteArray &password)
{
    const ToolRun run = runOnPdf(QStringLiteral("qpdf"),
        {QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password,
            QStringLiteral("{pdf}")},
        bytes);
    QStringList kept;
    // Keeps the "R = " line, every "key: value" line (method and permission lines) and a "not
    // encrypted" line, and drops the rest. Two reports then compare equal when revision, methods
    // and permissions agree, whatever else qpdf prints.
    for (const QString &line : QString::fromUtf8(run.out).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("R = ")) || line.contains(QLatin1String(": "))
            || line.contains(QLatin1String("not encrypted")))
            kept << line;
    }
    return kept;
}

// A document with only an owner password: it opens without one, printing is not allowed.
QByteArray ownerOnly(const QByteArray &ownerPassword)
{
    // Two pages are saved with R6 (AES-256) encryption set on qpdf's writer. The empty user
    // password lets anyone open the file. The six allowance flags are granted, qpdf_r3p_none
    // refuses printing, and the last true encrypts the metadata. The owner string lives until save
    // returns, so the c_str pointer stays valid.
    auto document = PdfDocument::load(makePdf(2));
    const std::string owner = ownerPassword.toStdString();
    return document.save([&](QPDFWriter &writer) {
        writer.setR6EncryptionParameters(
            "", owner.c_str(), true, true, true, true, true, true, qpdf_r3p_none, true);
    });
}

} // namespace

class TestPdfServiceProtection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase once, before any test function, so the library is ready for every
    // row.
    void initTestCase() { initialisePdfLibrary(); }

    void readProtection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<bool>("needsPassword");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("restrictions");
        // Columns: whether the file is encrypted, whether opening needs a password, whether the
        // given password matched the owner password, and the restriction text. An unencrypted file
        // counts as opened by the owner with no restrictions. The RC4 file distinguishes its user
        // password (owner false) from its owner password (owner true). The owner-only files open
        // without a password, yet owner stays false and the refused permission is reported as one
        // sentence.
        QTest::newRow("plain") << makePdf(1) << QByteArray() << false << false << true << "";
        QTest::newRow("AES-256, its one password")
            << readSharedFixture("enc_aes256_r6_unicode_pw.pdf") << unicodePassword << true << true
            << true << "";
        QTest::newRow("RC4, the user password")
            << readSharedFixture("enc_rc4_user_openpassword.pdf") << QByteArray("openpassword")
            << true << true << false << "";
        QTest::newRow("RC4, the owner password")
            << readSharedFixture("enc_rc4_user_openpassword.pdf")
            << QByteArray("permissionpassword") << true << true << true << "";
        QTest::newRow("owner only, no printing")
            << readSharedFixture("enc_aes128_owner_only_noprint.pdf") << QByteArray() << true
            << false << false << "This document does not allow printing.";
        QTest::newRow("owner only, no copying")
            << readSharedFixture("enc_rc4_owner_only_nocopy.pdf") << QByteArray() << true << false
            << false << "This document does not allow copying text.";
    }

    void readProtection()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, password);
        QFETCH(bool, encrypted);
        QFETCH(bool, needsPassword);
        QFETCH(bool, owner);
        QFETCH(QString, restrictions);
        const DocumentProtection protection = PdfService::readProtection(bytes, password);
        QCOMPARE(protection.encrypted, encrypted);
        QCOMPARE(protection.needsPassword, needsPassword);
        // isPasswordProtected gets no password but must agree with needsPassword. An owner-only
        // file therefore does not count as protected.
        QCOMPARE(PdfService::isPasswordProtected(bytes), needsPassword);
        QCOMPARE(protection.ownerPasswordMatched, owner);
        QCOMPARE(protection.restrictions(), restrictions);
        QCOMPARE(PdfService::inspect(bytes, password).encrypted, encrypted);
    }

    void missingOrWrongPassword_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("failure");
        // An empty password gets its own message, distinct from the one for a wrong password.
        QTest::newRow("none") << QByteArray() << "The document is protected with a password.";
        // The same characters before normalisation, and a look-alike: both wrong.
        QTest::newRow("unnormalised") << QStringLiteral("Password\u7576!").toUtf8()
                                      << "The password does not open this document.";
        QTest::newRow("look-alike") << QStringLiteral("Password\u5F53!").toUtf8()
                                    << "The password does not open this document.";
    }

    void missingOrWrongPassword()
    {
        QFETCH(QByteArray, password);
        QFETCH(QString, failure);
        const QByteArray bytes = readSharedFixture("enc_aes256_r6_unicode_pw.pdf");
        QCOMPARE(failureOf([&] { PdfService::inspect(bytes, password); }), failure);
        QCOMPARE(failureOf([&] { PdfService::removeProtection(bytes, password); }), failure);
        // decrypt is only checked with a non-empty password. For the empty row only inspect and
        // removeProtection must give the "protected" message.
        if (!password.isEmpty())
            QCOMPARE(failureOf([&] { PdfService::decrypt(bytes, password); }), failure);
    }

    // An edit of a protected version works on the decrypted copy; the result is protected again
    // exactly as the version was: the same method, permissions and passwords.
    void editKeepsTheProtection_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("ownerPassword");
        QTest::newRow("AES-256") << "enc_aes256_r6_unicode_pw.pdf" << unicodePassword
                                 << unicodePassword;
        QTest::newRow("RC4") << "enc_rc4_user_openpassword.pdf" << QByteArray("openpassword")
                             << QByteArray("permissionpassword");
    }

    void editKeepsTheProtection()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, ownerPassword);
        const QByteArray source = readSharedFixture(file);
        // The user password alone must yield an unencrypted copy that qpdf checks without any
        // password.
        const QByteArray plain = PdfService::decrypt(source, password);
        QVERIFY(!PdfService::readProtection(plain).encrypted);
        QVERIFY(qpdfCheckPasses(plain, QString()));

        const QByteArray rotated = PdfService::rotatePage(plain, 0);
        const QByteArray result = PdfService::encryptLike(rotated, source, password);
        QCOMPARE(encryptionReport(result, password), encryptionReport(source, password));
        QVERIFY(qpdfCheckPasses(result, QString::fromUtf8(password)));
        QVERIFY(qpdfCheckPasses(result, QString::fromUtf8(ownerPassword)));
        QVERIFY(!qpdfCheckPasses(result, QStringLiteral("wrong password")));
        // rotatePage turned page 0 from 0 to 90 degrees, and the rotation survives the
        // re-encryption.
        QCOMPARE(PdfService::inspect(result, password).pages.first().rotation, 90);
    }

    void removeProtection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("failure"); // empty: removed
        // Built once and shared by three rows: its owner password, none, and a wrong one.
        const QByteArray owner = ownerOnly("the owner");
        QTest::newRow("AES-256, its one password")
            << readSharedFixture("enc_aes256_r6_unicode_pw.pdf") << unicodePassword << "";
        QTest::newRow("RC4, the owner password")
            << readSharedFixture("enc_rc4_user_openpassword.pdf")
            << QByteArray("permissionpassword") << "";
        // The user password opens the RC4 file but is refused for removal. For owner-only files an
        // empty password is refused the same way, while a wrong non-empty one gets the "does not
        // open" message. An unencrypted file is a failure too.
        QTest::newRow("RC4, the user password")
            << readSharedFixture("enc_rc4_user_openpassword.pdf") << QByteArray("openpassword")
            << "Removing the protection needs the owner password.";
        QTest::newRow("owner only, its owner password") << owner << QByteArray("the owner") << "";
        QTest::newRow("owner only, no password")
            << owner << QByteArray() << "Removing the protection needs the owner password.";
        QTest::newRow("owner only, a wrong password")
            << owner << QByteArray("not the owner") << "The password does not open this document.";
        QTest::newRow("not protected")
            << makePdf(1) << QByteArray() << "This document is not protected.";
    }

    void removeProtection()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, password);
        QFETCH(QString, failure);
        QByteArray removed;
        QCOMPARE(
            failureOf([&] { removed = PdfService::removeProtection(bytes, password); }), failure);
        // removed stays empty when the call throws, so the checks below only run on success.
        if (!failure.isEmpty())
            return;
        QVERIFY(!PdfService::readProtection(removed).encrypted);
        QVERIFY(qpdfCheckPasses(removed, QString()));
        // The page count of the unprotected result must match the source opened with the password,
        // so no pages are lost.
        QCOMPARE(
            PdfService::inspect(removed).pageCount, PdfService::inspect(bytes, password).pageCount);
    }
};

QTEST_MAIN(TestPdfServiceProtection)
#include "tst_pdf_service_protection.moc"
