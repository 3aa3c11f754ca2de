// papyrion-cli seal, run as the real executable with a PKCS#12 file whose passphrase comes on
// standard input: the output verifies, and wrong usage or a wrong passphrase fails as it should.
#include "cli_run.h"
#include "file_bytes.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "pdf_tool_checks.h"
#include "signing_fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion::test;

namespace {

// Used both to lock the generated PKCS#12 file and as the line given to seal on standard input.
const QByteArray passphrase = "cli passphrase";

} // namespace

class TestCliSigning : public QObject
{
    Q_OBJECT

private:
    // Holds the identity, the signature image, the input document and each run's output.
    QTemporaryDir _folder;
    QString path(const char *name) const { return _folder.filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        // Fails the whole run at once when PAPYRION_CLI is unset, instead of in every test.
        QVERIFY(!qEnvironmentVariable("PAPYRION_CLI").isEmpty());
        QVERIFY(
            makeSelfSignedIdentity(path("id.p12"), QStringLiteral("/CN=Cli Signer"), passphrase));
        writeAll(path("signature.png"), signaturePng(QSize(240, 80)));
        writeAll(path("in.pdf"), makePdf(2));
    }

    void sealsWithAPkcs12File()
    {
        // Places the image on page 2 at horizontal fraction 0.8; the passphrase comes as the first
        // line of standard input.
        const CliRun sealed
            = runCli({QStringLiteral("seal"), path("in.pdf"), path("out.pdf"), QStringLiteral("2"),
                         path("signature.png"), QStringLiteral("--p12"), path("id.p12"),
                         QStringLiteral("--reason"), QStringLiteral("Approved"),
                         QStringLiteral("--x"), QStringLiteral("0.8")},
                passphrase + '\n');
        QVERIFY2(sealed.exitCode == 0, qPrintable(sealed.err));
        const QByteArray output = readAll(path("out.pdf"));
        // The signed file begins with the input's exact bytes, so seal adds to the document
        // instead of rewriting it.
        QVERIFY(output.startsWith(readAll(path("in.pdf"))));
        // -no-ocsp makes pdfsig skip the online revocation lookup, so verification needs no
        // network.
        const QString report = QString::fromUtf8(runOnPdf(
            QStringLiteral("pdfsig"), {QStringLiteral("-no-ocsp"), QStringLiteral("{pdf}")}, output)
                                                     .out);
        QVERIFY2(report.contains(QLatin1String("Signature is Valid.")), qPrintable(report));
        // Shows that the signature covers the whole file, with nothing appended after it.
        QVERIFY(report.contains(QLatin1String("Total document signed")));
        QVERIFY(report.contains(QLatin1String("Cli Signer")));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Usage errors exit with 2; a passphrase that does not open the identity exits with 1.
        QTest::newRow("neither --cert nor --p12")
            << QStringList() << QByteArray() << 2 << QStringLiteral("usage: papyrion-cli seal");
        QTest::newRow("both --cert and --p12")
            << QStringList {QStringLiteral("--cert"), QStringLiteral("0123456789abcdef"),
                   QStringLiteral("--p12"), QStringLiteral("id.p12")}
            << QByteArray() << 2 << QStringLiteral("usage: papyrion-cli seal");
        QTest::newRow("wrong passphrase")
            << QStringList {QStringLiteral("--p12"), QStringLiteral("id.p12")}
            << QByteArray("wrong\n") << 1 << QStringLiteral("The certificate could not be opened.");
        // The correct passphrase is given, so only the width fraction above 1 can cause the usage
        // error.
        QTest::newRow("fraction out of range")
            << QStringList {QStringLiteral("--p12"), QStringLiteral("id.p12"),
                   QStringLiteral("--width"), QStringLiteral("1.5")}
            << passphrase << 2 << QStringLiteral("usage: papyrion-cli seal");
    }

    void failures()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // "id.p12" in the table stands for the identity created in initTestCase.
        for (QString &option : options) {
            if (option == QLatin1String("id.p12"))
                option = path("id.p12");
        }
        // Removed first so that the final check sees only what this run left behind.
        QFile::remove(path("failed.pdf"));
        const CliRun result
            = runCli(QStringList {QStringLiteral("seal"), path("in.pdf"), path("failed.pdf"),
                         QStringLiteral("1"), path("signature.png")}
                    + options,
                input);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        QVERIFY(!QFile::exists(path("failed.pdf")));
    }
};

QTEST_GUILESS_MAIN(TestCliSigning)
#include "tst_cli_signing.moc"
