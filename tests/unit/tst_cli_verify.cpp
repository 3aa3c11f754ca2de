// papyrion-cli verify, run as the real executable: the JSON per signature, the exit codes for
// every verdict, the user's own certificate, markup appended to a signed input, wrong usage, and
// verifying with papyrion-cli alone.
#include "cli_run.h"
#include "file_bytes.h"
#include "pdf_fixtures.h"
#include "signing_fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion::test;

class TestCliVerify : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _folder;
    QString path(const QString &name) const { return _folder.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // The suite needs PAPYRION_CLI to name the executable under test; it is copied as a file
        // in verifiesWithPapyrionCliAlone, so it must be a path.
        QVERIFY(!qEnvironmentVariable("PAPYRION_CLI").isEmpty());
        // The identity files land in the temporary folder, where certificate.pem is later passed
        // to --own and used as a non-PDF input. The non-ASCII common name lets reportsTheSigner
        // check that the signer and subject come back unchanged.
        QVERIFY(makePemIdentity(_folder.path(), QStringLiteral("/CN=Zoë Ørsted/O=Papyrion Tests")));
        const QByteArray signedPdf
            = appendSignature(makePdf(2), opensslSigner(_folder.path(), true), "Approval");
        // The remaining fixtures are all built from this one signed file, so an empty result would
        // leave every later test with nothing to check.
        QVERIFY(!signedPdf.isEmpty());
        writeAll(path("plain.pdf"), makePdf(1));
        writeAll(path("signed.pdf"), signedPdf);
        writeAll(path("noted.pdf"), appendNote(signedPdf));
        writeAll(path("redrawn.pdf"), appendPageContent(signedPdf));
        QByteArray broken = signedPdf;
        // "/Contents <" is 11 characters long, so this overwrites the first hex digit of the
        // signature value.
        broken[broken.indexOf("/Contents <") + 11] = 'F';
        writeAll(path("broken.pdf"), broken);
    }

    void verdictsAndExitCodes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<int>("exitCode");
        // Intact and annotated files exit 0. A redrawn page or a broken signature value exits 1,
        // so a script can treat "changed-allowed" as success.
        QTest::newRow("intact, the whole file") << "signed.pdf"
                                                << "valid" << 0;
        QTest::newRow("an annotation added after") << "noted.pdf"
                                                   << "changed-allowed" << 0;
        QTest::newRow("a page redrawn after") << "redrawn.pdf"
                                              << "changed" << 1;
        QTest::newRow("a changed signature value") << "broken.pdf"
                                                   << "invalid" << 1;
    }

    void verdictsAndExitCodes()
    {
        QFETCH(QString, file);
        QFETCH(QString, verdict);
        QFETCH(int, exitCode);
        const CliRun run = runCli({QStringLiteral("verify"), path(file)});
        // On failure, the message shows both standard error and standard output of the run.
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.err + run.outText()));
        const QJsonArray list = QJsonDocument::fromJson(run.out).array();
        QCOMPARE(list.size(), 1);
        const QJsonObject signature = list.first().toObject();
        QCOMPARE(signature.value("verdict").toString(), verdict);
        QCOMPARE(signature.value("field").toString(), QStringLiteral("Approval"));
        QVERIFY(!signature.value("status").toString().isEmpty());
        // The byte-range check passes for every row, including the broken one, because the
        // signature value sits in the gap the byte range leaves out. Only the cryptographic check
        // can catch that change.
        QCOMPARE(signature.value("checks").toObject().value("byteRange").toObject().value("result"),
            QStringLiteral("passed"));
    }

    void reportsTheSigner()
    {
        const CliRun run = runCli({QStringLiteral("verify"), path("signed.pdf")});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject signature = QJsonDocument::fromJson(run.out).array().first().toObject();
        QCOMPARE(signature.value("signer").toString(), QStringLiteral("Zoë Ørsted"));
        // The subject is expected with O before CN, the reverse of the order given when the
        // identity was made.
        QCOMPARE(signature.value("subject").toString(),
            QStringLiteral("O=Papyrion Tests,CN=Zoë Ørsted"));
        QCOMPARE(signature.value("digestAlgorithm").toString(), QStringLiteral("SHA-256"));
        QCOMPARE(signature.value("subFilter").toString(), QStringLiteral("adbe.pkcs7.detached"));
        QCOMPARE(signature.value("coversWholeFile").toBool(), true);
        QCOMPARE(signature.value("certificationLevel").toInt(), 0);
        // Only the fingerprint's length is pinned, not its value, because the identity is
        // generated again on each run.
        QCOMPARE(signature.value("fingerprint").toString().size(), 95);
        QCOMPARE(signature.value("trust").toString(), QStringLiteral("not trusted (self-signed)"));

        // Passing the signer's own certificate with --own moves the trust from "not trusted
        // (self-signed)" to "your certificate", while the exit code stays 0.
        const CliRun own = runCli({QStringLiteral("verify"), path("signed.pdf"),
            QStringLiteral("--own"), path("certificate.pem")});
        QCOMPARE(own.exitCode, 0);
        QCOMPARE(QJsonDocument::fromJson(own.out).array().first().toObject().value("trust"),
            QStringLiteral("your certificate"));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output"); // standard output, or a part of standard error
        // A readable PDF without signatures is not an error: exit 0 and an empty JSON array.
        QTest::newRow("no signatures") << QStringList {"plain.pdf"} << 0 << "[]";
        // Wrong argument counts exit 2, which keeps usage errors apart from read failures (1).
        QTest::newRow("no input") << QStringList() << 2 << "usage: papyrion-cli verify";
        QTest::newRow("two inputs")
            << QStringList {"plain.pdf", "signed.pdf"} << 2 << "usage: papyrion-cli verify";
        QTest::newRow("not a PDF")
            << QStringList {"certificate.pem"} << 1 << "The document could not be read";
        QTest::newRow("a missing file") << QStringList {"missing.pdf"} << 1 << "missing.pdf";
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QStringList full {QStringLiteral("verify")};
        // Each argument becomes a path in the temporary folder, so "missing.pdf" names a file that
        // was never written there. The error only has to contain the name.
        for (const QString &argument : arguments)
            full << path(argument);
        const CliRun run = runCli(full);
        QVERIFY2(run.exitCode == exitCode, qPrintable(run.err + run.outText()));
        // On success, standard output must equal the expected text after trimming. On failure,
        // standard error only has to contain it.
        if (exitCode == 0)
            QCOMPARE(run.outText().trimmed(), output);
        else
            QVERIFY2(run.err.contains(output), qPrintable(run.err));
    }

    // Markup on a signed input is appended after it: the signature stays intact and verify says
    // what followed it.
    void markupOnASignedInputIsAppended()
    {
        const QByteArray signedPdf = readAll(path("signed.pdf"));
        const QString noted = path("cli-noted.pdf");
        const CliRun note
            = runCli({QStringLiteral("note"), path("signed.pdf"), noted, QStringLiteral("1"),
                QStringLiteral("72"), QStringLiteral("72"), QStringLiteral("Checked")});
        QVERIFY2(note.exitCode == 0, qPrintable(note.err));
        // The output starting with the exact signed bytes shows the note was appended as an
        // update, not a rewrite, so the signed range is left alone.
        QVERIFY(readAll(noted).startsWith(signedPdf));
        const CliRun run = runCli({QStringLiteral("verify"), noted});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.outText()));
        const QJsonObject signature = QJsonDocument::fromJson(run.out).array().first().toObject();
        QCOMPARE(signature.value("verdict").toString(), QStringLiteral("changed-allowed"));
    }

    // papyrion-cli verifies on its own and hands every other subcommand to the program beside it
    // (or where an installation puts it); without that program the others say so.
    void verifiesWithPapyrionCliAlone()
    {
        const QString original = qEnvironmentVariable("PAPYRION_CLI");
        // A copy in its own folder has no papyrion-cli-commands beside it, which cuts off every
        // subcommand but verify.
        const QString alone = path("alone/papyrion-cli");
        QVERIFY(QDir().mkpath(path("alone")));
        QVERIFY(QFile::copy(original, alone));
        qputenv("PAPYRION_CLI", QFile::encodeName(alone));
        // The guard restores PAPYRION_CLI even when a check below returns early, so later tests
        // run the real executable again.
        const auto restore
            = qScopeGuard([&] { qputenv("PAPYRION_CLI", QFile::encodeName(original)); });

        const CliRun verify = runCli({QStringLiteral("verify"), path("signed.pdf")});
        QVERIFY2(verify.exitCode == 0, qPrintable(verify.err));
        QCOMPARE(QJsonDocument::fromJson(verify.out).array().first().toObject().value("verdict"),
            QJsonValue(QStringLiteral("valid")));
        const CliRun info = runCli({QStringLiteral("info"), path("plain.pdf")});
        // Any other subcommand, such as info, fails with exit 1 and names the missing program.
        QCOMPARE(info.exitCode, 1);
        QVERIFY2(info.err.contains(QStringLiteral("papyrion-cli-commands is missing")),
            qPrintable(info.err));
    }
};

QTEST_GUILESS_MAIN(TestCliVerify)
#include "tst_cli_verify.moc"
