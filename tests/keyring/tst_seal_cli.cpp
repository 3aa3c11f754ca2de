// papyrion-cli seal --cert: a certificate made and stored by the certificate service, its
// passphrase in the keyring, seals a document that pdfsig verifies; an unknown id fails.
#include "cli_run.h"
#include "file_bytes.h"
#include "pdf_fixtures.h"
#include "pdf_tool_checks.h"
#include "signing_fixtures.h"
#include "task_outcome.h"

#include "services/certificate_service.h"
#include "services/tools.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

// The certificate is created in this process through CertificateService and then used by the CLI
// child by id. Both processes run with the same environment, so they share the same store and
// keyring.
class TestSealCli : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _folder;
    QString path(const char *name) const { return _folder.filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        // runCli starts the program named by PAPYRION_CLI, so the test stops here if it is unset.
        QVERIFY(!qEnvironmentVariable("PAPYRION_CLI").isEmpty());
        QFile signature(path("signature.png"));
        QVERIFY(signature.open(QIODevice::WriteOnly));
        // The seal command takes a signature image; this writes a 240 by 80 PNG and a one-page PDF
        // into the temporary folder.
        signature.write(signaturePng(QSize(240, 80)));
        QFile input(path("in.pdf"));
        QVERIFY(input.open(QIODevice::WriteOnly));
        input.write(makePdf(1));
    }

    void sealsWithAStoredCertificate()
    {
        Tools tools;
        CertificateService certificates(tools);
        const auto created = awaitTask(certificates.create(QStringLiteral("Keyring Signer"),
            QStringLiteral("signer@example.org"), QString(), 30, false));
        QVERIFY2(!created.failed(), qPrintable(created.error));
        const QString id = created.value->id;

        const CliRun sealed = runCli({QStringLiteral("seal"), path("in.pdf"), path("out.pdf"),
            QStringLiteral("1"), path("signature.png"), QStringLiteral("--cert"), id,
            QStringLiteral("--reason"), QStringLiteral("Approved")});
        QVERIFY2(sealed.exitCode == 0, qPrintable(sealed.err));
        // The -no-ocsp option keeps pdfsig from querying an online revocation service for the
        // self-made certificate.
        const QString report = QString::fromUtf8(runOnPdf(QStringLiteral("pdfsig"),
            {QStringLiteral("-no-ocsp"), QStringLiteral("{pdf}")}, readAll(path("out.pdf")))
                                                     .out);
        QVERIFY2(report.contains(QLatin1String("Signature is Valid.")), qPrintable(report));
        // These checks require the signature to be valid, to cover the whole document, and to show
        // the signer's common name "Keyring Signer".
        QVERIFY(report.contains(QLatin1String("Total document signed")));
        QVERIFY(report.contains(QLatin1String("Keyring Signer")));

        // The value-less deletion Task<> is wrapped in a coroutine that returns true. The lambda
        // takes the certificate by value, so its copy lives in the coroutine frame while the
        // deletion is awaited.
        const auto deleted = awaitTask(
            [](CertificateService &service, SigningCertificate certificate) -> QCoro::Task<bool> {
                QCoro::Task<> deleting = service.deleteCertificate(certificate);
                co_await deleting;
                co_return true;
            }(certificates, *created.value));
        QVERIFY2(!deleted.failed(), qPrintable(deleted.error));
    }

    void unknownCertificateFails()
    {
        const CliRun sealed = runCli({QStringLiteral("seal"), path("in.pdf"), path("none.pdf"),
            QStringLiteral("1"), path("signature.png"), QStringLiteral("--cert"),
            QStringLiteral("0000000000000000")});
        QCOMPARE(sealed.exitCode, 1);
        QVERIFY2(
            sealed.err.contains(QLatin1String("no stored certificate")), qPrintable(sealed.err));
        // A failed seal must leave no output file behind.
        QVERIFY(!QFile::exists(path("none.pdf")));
    }
};

QTEST_GUILESS_MAIN(TestSealCli)
#include "tst_seal_cli.moc"
