// The certificate store with the real openssl, the real keyring (a private gnome-keyring) and the
// real NSS tools, in the throw-away home folder of run-with-keyring. Every child process runs
// through a recording runner, so the tests see each argument list and what went to standard input;
// a stand-in answer replaces a run only where a test is about our reaction to a failure.

#include "pdf_fixtures.h"
#include "services/certificate_service.h"
#include "services/keychain.h"
#include "services/platform_words.h"
#include "services/signature_service.h"
#include "services/tool_process.h"
#include "services/tools.h"
#include "signing_fixtures.h"
#include "task_outcome.h"

#include <qt6keychain/keychain.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// What the runner saw of one child process; input is empty when none was given.
struct RecordedRun
{
    QString program;
    QStringList arguments;
    QByteArray input;
};

// Every child process of the service, in order. A stand-in may answer a run instead of the real
// program: it returns none to let the program run.
QList<RecordedRun> recorded;
// Reset to null in init, so an answer set by one test never reaches the next.
std::function<std::optional<ToolRun>(const RecordedRun &)> standIn;

// Tools whose every run is recorded, and answered by standIn where it says so.
ToolsOptions recordingTools(std::optional<QString> executableFolder = std::nullopt)
{
    ToolsOptions options;
    options.executableFolder = std::move(executableFolder);
    options.runner = [](QString program, QStringList arguments,
                         ToolRunOptions options) -> QCoro::Task<ToolRun> {
        // The run is recorded before standIn is asked, so runs it answers still appear in
        // recorded.
        const RecordedRun run {program, arguments, options.input.value_or(QByteArray())};
        recorded.append(run);
        if (standIn) {
            // When standIn returns an empty optional, the real program runs.
            if (std::optional<ToolRun> answer = standIn(run))
                co_return *answer;
        }
        QCoro::Task<ToolRun> running
            = runToolProcess(program, arguments, std::move(options), ToolLimits {});
        co_return co_await running;
    };
    return options;
}

// The recorded runs whose first argument is subcommand ("req", "pkcs12", "version").
QList<RecordedRun> runsOf(const QString &subcommand)
{
    // Compares only the first argument, so pk12util imports are found by "-i" and openssl probes
    // by "version".
    QList<RecordedRun> runs;
    for (const RecordedRun &run : std::as_const(recorded))
        if (run.arguments.value(0) == subcommand)
            runs.append(run);
    return runs;
}

// Keeps the list's order, which the tests compare: newest first.
QStringList ids(const QList<SigningCertificate> &certificates)
{
    QStringList result;
    for (const SigningCertificate &certificate : certificates)
        result.append(certificate.id);
    return result;
}

// A record of a certificate the store does not hold.
SigningCertificate notStored(const QString &id)
{
    // Only the id is set. Deleting such a record still rewrites the index, and the tests rely on
    // that to force a rewrite.
    SigningCertificate certificate;
    certificate.id = id;
    return certificate;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that is missing or cannot be read gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A write shorter than the bytes given counts as a failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs a program outside the service (and its recording) and answers its exit code and output.
std::pair<int, QString> runDirectly(
    const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    // Channels are merged, so the text the tests search also holds whatever the program printed on
    // standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Input goes in before the wait and the write end is then closed, so a program reading
    // standard input sees end of file after the passphrase line.
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// A keyring entry of the store's service, written or removed behind the service's back.
bool finish(QKeychain::Job &job)
{
    // The job is owned by the caller's stack and read after it finishes, so it must not delete
    // itself. The spy exists before start, so a finished signal sent at once is still seen.
    job.setAutoDelete(false);
    QSignalSpy finished(&job, &QKeychain::Job::finished);
    job.start();
    // True only if finished arrived within 30 seconds; the job's own error is left for the caller
    // to check.
    return finished.wait(30000);
}

// A keyring whose writes fail with the given text; reads find nothing, or find it unavailable
// (locked) once locked is set; removals do nothing.
class FailingKeychain final : public PassphraseKeychain
{
public:
    explicit FailingKeychain(QString reason)
        : _reason(std::move(reason))
    { }
    bool locked = false;
    // Every write reports _reason as its error text.
    QCoro::Task<std::optional<QString>> write(QString, QString) override { co_return _reason; }
    QCoro::Task<KeychainRead> read(QString) override
    {
        // No entry is ever found; locked tells the service whether that is because the keyring
        // could not be asked.
        co_return KeychainRead {std::nullopt, locked};
    }
    QCoro::Task<> remove(QString) override { co_return; }

private:
    QString _reason;
};

QStringList workFolders()
{
    // The service's private work folders under the temp folder. Tests compare the list before and
    // after a create to show that each create removes its own.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("papyrion_cert_*")}, QDir::Dirs);
}

// A shell script that exits with the given code whatever it is asked.
void writeStandIn(const QString &path, int exitCode)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(writeAll(path, QStringLiteral("#!/bin/sh\nexit %1\n").arg(exitCode).toUtf8()));
    // Read, write and execute for the owner only, which is enough for the probe to run the script.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Every other field of the ToolRun keeps its default.
ToolRun failedRun(int exitCode, const QString &standardError)
{
    ToolRun run;
    run.exitCode = exitCode;
    run.standardError = standardError;
    return run;
}

} // namespace

class TestCertificateService : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> data;
    std::unique_ptr<Tools> tools;
    // Rebuilt by useService for each test that needs its own tools or keyring.
    std::unique_ptr<CertificateService> service; // through tools, with the platform's keyring

    // A service of its own for a test: fresh tools (with this executable folder) and keyring.
    void useService(std::shared_ptr<PassphraseKeychain> keychain,
        std::optional<QString> executableFolder = std::nullopt)
    {
        // The service is dropped before tools is replaced, because it was built from *tools.
        service.reset();
        // A new Tools object starts with no remembered lookups, so openssl is searched for again
        // with these candidates.
        tools = std::make_unique<Tools>(recordingTools(std::move(executableFolder)));
        service = std::make_unique<CertificateService>(*tools, std::move(keychain));
    }

    SigningCertificate create(const QString &name, const QString &email = {},
        const QString &organisation = {}, int days = 365, bool addToKeychain = false)
    {
        // awaitTask runs the coroutine to completion before returning.
        TaskOutcome<SigningCertificate> outcome
            = awaitTask(service->create(name, email, organisation, days, addToKeychain));
        // qFatal stops the whole run, so callers can use the value without checking it.
        if (outcome.failed())
            qFatal("create failed: %s", qPrintable(outcome.error));
        return *outcome.value;
    }

    QString createFailure(const QString &name)
    {
        const TaskOutcome<SigningCertificate> outcome
            = awaitTask(service->create(name, {}, {}, 365, false));
        // Gives "(created)" on success, so a comparison with an expected message fails with a
        // readable value.
        return outcome.failed() ? outcome.error : QStringLiteral("(created)");
    }

    QList<SigningCertificate> list() { return *awaitTask(service->list()).value; }

    void deleteCertificate(const SigningCertificate &certificate)
    {
        QCoro::waitFor(service->deleteCertificate(certificate));
    }

    QString loadFailure(const SigningCertificate &certificate)
    {
        const TaskOutcome<CertificateBundle> outcome = awaitTask(service->load(certificate));
        return outcome.failed() ? outcome.error : QStringLiteral("(loaded)");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // PAPYRION_KEYRING_SESSION marks a run inside the private keyring session; without it, the
        // real user's keyring and NSS database would be touched.
        if (!qEnvironmentVariableIsSet("PAPYRION_KEYRING_SESSION"))
            QSKIP("run through tests/keyring/run-with-keyring: it gives a throw-away home");
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/openssl")))
            QSKIP("openssl is not installed");
    }

    void init()
    {
        // A fresh store for every test: the store folder follows XDG_DATA_HOME at each call.
        data = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", data->path().toUtf8());
        recorded.clear();
        // Each test starts with nothing recorded, no standIn and the platform keyring.
        standIn = nullptr;
        useService(PassphraseKeychain::platform());
    }

    void createListLoadDelete()
    {
        const QStringList foldersBefore = workFolders();
        // The spaces around each field show below that create trims them.
        const SigningCertificate jane = create(QStringLiteral("  Jane Doe "),
            QStringLiteral(" jane@example.org "), QStringLiteral(" ACME "), 365);

        // The id is 16 lowercase hexadecimal digits.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(jane.id).hasMatch());
        QCOMPARE(jane.commonName, QStringLiteral("Jane Doe"));
        QCOMPARE(jane.organisation, QStringLiteral("ACME"));
        QCOMPARE(jane.email, QStringLiteral("jane@example.org"));
        // Exactly the number of days asked for: 365 × 24 × 3600 × 1000 = 31,536,000,000 ms between
        // validFrom and validTo.
        QCOMPARE(jane.validFrom.msecsTo(jane.validTo), 365LL * 24 * 3600 * 1000);
        // The file is named after the id, inside Papyrion/certificates under XDG_DATA_HOME.
        QCOMPARE(jane.p12Path,
            data->path() + QStringLiteral("/Papyrion/certificates/") + jane.id + ".p12");
        QCOMPARE(CertificateService::storeFolder(), data->path() + "/Papyrion/certificates");
        QVERIFY(!jane.inKeychain);
        // The work folder used by create is gone again.
        QCOMPARE(workFolders(), foldersBefore);

        const TaskOutcome<CertificateBundle> loaded = awaitTask(service->load(jane));
        QVERIFY2(!loaded.failed(), qPrintable(loaded.error));
        // The bundle carries the file's bytes unchanged.
        QCOMPARE(loaded.value->p12, readAll(jane.p12Path));
        const QString passphrase = loaded.value->passphrase;
        // 32 characters drawn from letters and digits with I, O, l, 0 and 1 left out.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-HJ-NP-Za-km-z2-9]{32}$"))
                    .match(passphrase)
                    .hasMatch());

        // The PKCS#12 file opens with the passphrase and holds what was asked for.
        const auto [status, info] = runDirectly(QStringLiteral("openssl"),
            {"pkcs12", "-in", jane.p12Path, "-info", "-nokeys", "-passin", "stdin"},
            (passphrase + "\n").toUtf8());
        QVERIFY2(status == 0, qPrintable(info));
        // The friendly name is the display name with a "Papyrion: " prefix; the same name later
        // finds the identity in NSS.
        QVERIFY2(info.contains("friendlyName: Papyrion: Jane Doe"), qPrintable(info));
        QVERIFY(info.contains("O = ACME, CN = Jane Doe, emailAddress = jane@example.org"));
        // openssl's -info output names the MAC and key encryption algorithms the export chose.
        QVERIFY(info.contains("MAC: sha1"));
        QVERIFY(info.contains("pbeWithSHA1And3-KeyTripleDES-CBC"));

        // The passphrase is in the keyring under the store's service and the certificate's id.
        QKeychain::ReadPasswordJob read(QStringLiteral("Papyrion Certificate"));
        // The entry's service is "Papyrion Certificate" and its key is the certificate id.
        read.setKey(jane.id);
        QVERIFY(finish(read));
        QCOMPARE(read.textData(), passphrase);

        QTest::qWait(2); // a later moment, so the order is plain
        const SigningCertificate max = create(QStringLiteral("Max"));
        // Newest first: the certificate made second comes first in the list.
        QCOMPARE(ids(list()), (QStringList {max.id, jane.id}));

        deleteCertificate(jane);
        // Deleting removes the file, the index entry and the keyring entry; loading the old record
        // afterwards reports the missing file.
        QVERIFY(!QFileInfo::exists(jane.p12Path));
        QCOMPARE(ids(list()), QStringList {max.id});
        QKeychain::ReadPasswordJob gone(QStringLiteral("Papyrion Certificate"));
        gone.setKey(jane.id);
        QVERIFY(finish(gone));
        // EntryNotFound, not a timeout: finish succeeded and the keyring answered that no such
        // entry exists.
        QCOMPARE(gone.error(), QKeychain::EntryNotFound);
        QCOMPARE(
            loadFailure(jane), QStringLiteral("The certificate file for \"Jane Doe\" is missing."));
    }

    // Slashes and equals signs would break openssl's -subj syntax, so each becomes "-". Fields are
    // trimmed, empty ones are left out, and the order is O, CN, emailAddress.
    void subject_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("organisation");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("subject");
        QTest::newRow("slash and equals in the organisation") << "Jane"
                                                              << "A/B=C"
                                                              << ""
                                                              << "/O=A-B-C/CN=Jane";
        QTest::newRow("name alone, trimmed") << "  Jane Doe  "
                                             << "  "
                                             << " "
                                             << "/CN=Jane Doe";
        QTest::newRow("all three") << " J/D "
                                   << " ACME "
                                   << " a=b@example.org "
                                   << "/O=ACME/CN=J-D/emailAddress=a-b@example.org";
    }

    void subject()
    {
        QFETCH(QString, name);
        QFETCH(QString, organisation);
        QFETCH(QString, email);
        QFETCH(QString, subject);
        create(name, email, organisation, 30);
        const QList<RecordedRun> requests = runsOf(QStringLiteral("req"));
        QCOMPARE(requests.size(), 1);
        const QStringList &arguments = requests.first().arguments;
        // 18 arguments in every row, whichever fields are filled, so leaving a field out never
        // changes the argument list's length.
        QCOMPARE(arguments.size(), 18);
        // Each value is read from the argument right after its flag.
        QCOMPARE(arguments.at(arguments.indexOf("-subj") + 1), subject);
        QCOMPARE(arguments.at(arguments.indexOf("-days") + 1), QStringLiteral("30"));
    }

    // The subject reaches openssl as UTF-8: other readers show the name as typed, not its
    // bytes read as Latin-1.
    void nameBeyondAsciiReadsAsTyped()
    {
        const QString name = QStringLiteral("Zoë Ørsted");
        const SigningCertificate zoe = create(name);
        // The passphrase is needed below to read the file outside the service.
        const TaskOutcome<CertificateBundle> loaded = awaitTask(service->load(zoe));
        QVERIFY2(!loaded.failed(), qPrintable(loaded.error));
        // openssl exports the certificate as PEM, reading the passphrase from standard input; x509
        // then prints the subject with UTF-8 name output.
        const auto [exported, pem] = runDirectly(QStringLiteral("openssl"),
            {"pkcs12", "-in", zoe.p12Path, "-nokeys", "-clcerts", "-passin", "stdin"},
            (loaded.value->passphrase + "\n").toUtf8());
        QVERIFY2(exported == 0, qPrintable(pem));
        const auto [status, subject] = runDirectly(QStringLiteral("openssl"),
            {"x509", "-noout", "-subject", "-nameopt", "utf8"}, pem.toUtf8());
        QVERIFY2(status == 0, qPrintable(subject));
        QVERIFY2(subject.contains(QStringLiteral("subject=CN=Zoë Ørsted")), qPrintable(subject));

        // A one-page PDF is signed with the bundle, and poppler's pdfsig reads the signer's name
        // back.
        const auto sealed = awaitTask(SignatureService::signWithCertificate(makePdf(1),
            PageIndex(0), signaturePng(), SignatureDetails {name, {}, {}, {}}, loaded.value->p12,
            loaded.value->passphrase, SignaturePlacement {}));
        QVERIFY2(!sealed.failed(), qPrintable(sealed.error));
        const QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("sealed.pdf"));
        QVERIFY(writeAll(pdf, *sealed.value));
        const auto [checked, report] = runDirectly(QStringLiteral("pdfsig"), {"-no-ocsp", pdf});
        QVERIFY2(checked == 0, qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("Common Name: Zoë Ørsted")), qPrintable(report));
        // Both letters start with byte 0xC3 in UTF-8, which Latin-1 shows as "Ã", so its absence
        // rules out that misreading.
        QVERIFY2(!report.contains(QStringLiteral("Ã")), qPrintable(report));
    }

    void passphraseNeverOnACommandLine()
    {
        // Adding to the keychain makes the pk12util import run as well.
        const SigningCertificate jane = create(QStringLiteral("Jane"), {}, {}, 365, true);
        const QString passphrase = awaitTask(service->load(jane)).value->passphrase;
        // Covers the probe, the key request and the export at least, so the loop below checks more
        // than one program.
        QVERIFY(recorded.size() >= 3);
        for (const RecordedRun &run : std::as_const(recorded)) {
            for (const QString &argument : run.arguments)
                QVERIFY2(!argument.contains(passphrase), qPrintable(run.arguments.join(' ')));
        }
        const QList<RecordedRun> exports = runsOf(QStringLiteral("pkcs12"));
        QCOMPARE(exports.size(), 1);
        // The export reads the passphrase as a single line on standard input.
        QCOMPARE(exports.first().input, (passphrase + "\n").toUtf8());
        // mid(index, 2) takes the flag together with its value.
        QCOMPARE(exports.first().arguments.mid(exports.first().arguments.indexOf("-passout"), 2),
            (QStringList {"-passout", "stdin"}));
        // Only the export reads its standard input.
        for (const RecordedRun &run : std::as_const(recorded))
            QVERIFY(run.arguments.value(0) == QLatin1String("pkcs12") || run.input.isEmpty());
    }

    void identityLandsInTheNssDatabase()
    {
        // The user's shared NSS database in the throw-away home folder, opened in its SQL format.
        const QString database = QStringLiteral("sql:") + QDir::homePath() + "/.pki/nssdb";
        const SigningCertificate jane
            = create(QStringLiteral("Nss Person"), {}, QStringLiteral("ACME"), 365, true);
        QVERIFY(jane.inKeychain);
        // inKeychain is also stored in the index, not only on the returned record.
        QVERIFY(list().first().inKeychain);

        const auto [listed, certificates]
            = runDirectly(QStringLiteral("certutil"), {"-L", "-d", database});
        QCOMPARE(listed, 0);
        QVERIFY2(certificates.contains("Papyrion: Nss Person"), qPrintable(certificates));
        // NSS reads "Papyrion" as a token name unless the token is named in front.
        const auto [found, details] = runDirectly(QStringLiteral("certutil"),
            {"-L", "-d", database, "-n", "NSS Certificate DB:Papyrion: Nss Person"});
        QCOMPARE(found, 0);
        QVERIFY(details.contains("CN=Nss Person,O=ACME"));
        const auto [keys, keyList]
            = runDirectly(QStringLiteral("certutil"), {"-K", "-d", database});
        QCOMPARE(keys, 0);
        QVERIFY(keyList.contains("Papyrion: Nss Person"));

        // pk12util read the passphrase from a file in a private work folder, now removed.
        const QList<RecordedRun> imports = runsOf(QStringLiteral("-i"));
        QCOMPARE(imports.size(), 1);
        // The password file is the argument right after pk12util's -w flag.
        const QString passwordFile
            = imports.first().arguments.at(imports.first().arguments.indexOf("-w") + 1);
        QVERIFY(QFileInfo(passwordFile).path().startsWith(QDir::tempPath() + "/papyrion_cert_"));
        QVERIFY(!QFileInfo::exists(passwordFile));

        // Deleting the certificate leaves the identity in the database.
        deleteCertificate(jane);
        QVERIFY(runDirectly(QStringLiteral("certutil"), {"-L", "-d", database})
                    .second.contains("Papyrion: Nss Person"));
    }

    void failedImportIsSilent()
    {
        // Only the pk12util import, whose first argument is "-i", fails.
        standIn = [](const RecordedRun &run) -> std::optional<ToolRun> {
            if (run.arguments.value(0) == QLatin1String("-i"))
                return failedRun(19, QStringLiteral("pk12util: no"));
            return std::nullopt;
        };
        const SigningCertificate jane = create(QStringLiteral("Jane"), {}, {}, 365, true);
        // The failed import is reported only through inKeychain false; the certificate is still
        // created and listed.
        QVERIFY(!jane.inKeychain);
        QCOMPARE(ids(list()), QStringList {jane.id});
    }

    // Error output is trimmed, and empty or blank output reads "no details". Of more than two
    // lines only the last two are kept, joined by a space; exactly two lines stay on separate
    // lines.
    void toolFailures_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("standardError");
        QTest::addColumn<QString>("startError");
        QTest::addColumn<QString>("message");
        QTest::newRow("no error output") << "req"
                                         << ""
                                         << ""
                                         << "openssl req failed: no details";
        QTest::newRow("white space only") << "req"
                                          << " \n\t\n"
                                          << ""
                                          << "openssl req failed: no details";
        QTest::newRow("one line, trimmed") << "req"
                                           << "  bad subject \n"
                                           << ""
                                           << "openssl req failed: bad subject";
        QTest::newRow("two lines kept") << "pkcs12"
                                        << "first\nsecond\n"
                                        << ""
                                        << "openssl pkcs12 failed: first\nsecond";
        QTest::newRow("last two of four lines") << "pkcs12"
                                                << "one\ntwo\nthree\nfour\n"
                                                << ""
                                                << "openssl pkcs12 failed: three four";
        // A program that could not be started gives the platform's refusal sentence, naming the
        // full path found.
        QTest::newRow("refused by the system")
            << "req"
            << ""
            << "Permission denied"
            << toolRefusedSentence(
                   QStringLiteral("/usr/bin/openssl"), QStringLiteral("Permission denied"));
    }

    void toolFailures()
    {
        QFETCH(QString, step);
        QFETCH(QString, standardError);
        QFETCH(QString, startError);
        QFETCH(QString, message);
        // The lambda captures the fetched values by reference; they live until this function ends,
        // longer than the create that uses them.
        standIn = [&](const RecordedRun &run) -> std::optional<ToolRun> {
            if (run.arguments.value(0) == step)
                return startError.isEmpty() ? failedRun(1, standardError)
                                            : notStartedRun(startError);
            return std::nullopt;
        };
        const QStringList foldersBefore = workFolders();
        QCOMPARE(createFailure(QStringLiteral("Jane")), message);
        // A failure at any step still removes the work folder and leaves nothing listed.
        QCOMPARE(workFolders(), foldersBefore);
        QVERIFY(list().isEmpty());
    }

    void refusalSentencePerPlatform()
    {
        // A file that is no program: the real runner's answer is recognised as a refusal.
        const QTemporaryDir folder;
        QVERIFY(writeAll(folder.filePath("openssl"), "not a program"));
        // The real runner, with no recording, is asked to start a file that is not a program.
        const TaskOutcome<ToolRun> refused
            = awaitTask(runToolProcess(folder.filePath("openssl"), {"version"}, {}, {}));
        QVERIFY(refused.value);
        const std::optional<QString> reason = startFailure(*refused.value);
        QVERIFY2(reason && !reason->isEmpty(), qPrintable(refused.value->standardError));
        // An ordinary exit whose text only looks like a start message is not read as a refusal.
        QVERIFY(!startFailure(failedRun(1, "The program could not be started (x).")));

        // On macOS the sentence adds a hint about the app sandbox; on GNU/Linux only the shared
        // opening is checked.
        QCOMPARE(toolRefusedSentence("/x/openssl", "Permission denied", Platform::macOS),
            QStringLiteral("The system would not let Papyrion run /x/openssl (Permission denied). "
                           "This usually means the tool lives outside the app sandbox."));
        QVERIFY(toolRefusedSentence("/x/openssl", "Permission denied", Platform::gnuLinux)
                    .startsWith("The system would not let Papyrion run /x/openssl (Permission "
                                "denied). "));
    }

    void emptyNameCreatesNothing()
    {
        // The name is checked before anything else: no tool runs and no store folder is created.
        QCOMPARE(createFailure(QStringLiteral("  \t ")),
            QStringLiteral("The certificate needs a name."));
        QVERIFY(recorded.isEmpty());
        QVERIFY(!QFileInfo::exists(CertificateService::storeFolder()));
    }

    void keyringWriteFailure()
    {
        // The four-line reason comes back as its last two lines joined by a space, following the
        // same rule as tool output.
        useService(std::make_shared<FailingKeychain>(QStringLiteral("a\nb\nlocked\ncollection")));
        QCOMPARE(createFailure(QStringLiteral("Jane")),
            QStringLiteral("The passphrase could not be saved to the keyring: locked collection"));
        // The PKCS#12 file stays, with no index entry: it is never listed.
        QCOMPARE(QDir(CertificateService::storeFolder()).entryList({"*.p12"}).size(), 1);
        QVERIFY(list().isEmpty());
    }

    // A missing entry and an entry of only white space both count as no passphrase.
    void missingPassphrase_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("entry");
        QTest::newRow("no entry") << false << QString();
        QTest::newRow("white space only") << true << QStringLiteral(" \n\t");
    }

    void missingPassphrase()
    {
        QFETCH(bool, present);
        QFETCH(QString, entry);
        const SigningCertificate jane = create(QStringLiteral("Jane"));
        if (present) {
            QKeychain::WritePasswordJob write(QStringLiteral("Papyrion Certificate"));
            write.setKey(jane.id);
            write.setTextData(entry);
            QVERIFY(finish(write));
        } else {
            QKeychain::DeletePasswordJob remove(QStringLiteral("Papyrion Certificate"));
            remove.setKey(jane.id);
            QVERIFY(finish(remove));
        }
        QCOMPARE(loadFailure(jane),
            QStringLiteral("The passphrase for \"Jane\" is not in the keyring. The certificate "
                           "cannot be used; create a new one."));
    }

    // The passphrase is there, but the keyring cannot be asked: that is not a missing entry.
    void lockedKeyring()
    {
        // Created through the real keyring; only the load goes through the locked one.
        const SigningCertificate jane = create(QStringLiteral("Jane"));
        auto locked = std::make_shared<FailingKeychain>(QString());
        locked->locked = true;
        useService(locked);
        QCOMPARE(loadFailure(jane),
            QStringLiteral("The keyring is locked or unavailable. Unlock it and try again."));
    }

    // An entry without an id makes the whole index read as empty. The next create writes a fresh
    // index without the bad entry.
    void brokenIndexListsEmptyAndIsReplaced()
    {
        QVERIFY(list().isEmpty()); // no index at all
        QVERIFY(QDir().mkpath(CertificateService::storeFolder()));
        const QString index = CertificateService::storeFolder() + "/certificates.json";
        QVERIFY(writeAll(index, "[{\"commonName\": \"no id\"}]"));
        QVERIFY(list().isEmpty());
        const SigningCertificate jane = create(QStringLiteral("Jane"));
        QCOMPARE(ids(list()), QStringList {jane.id});
        QVERIFY(!readAll(index).contains("no id"));
    }

    void removedFileIsDroppedAtTheNextRewrite_data()
    {
        QTest::addColumn<bool>("byCreate");
        QTest::newRow("create") << true;
        QTest::newRow("delete") << false;
    }

    // Listing hides entries whose file is gone but leaves them in the index; the next rewrite
    // drops them, whether a create or a delete causes it.
    void removedFileIsDroppedAtTheNextRewrite()
    {
        QFETCH(bool, byCreate);
        const SigningCertificate gone = create(QStringLiteral("Gone"));
        const SigningCertificate kept = create(QStringLiteral("Kept"));
        QVERIFY(QFile::remove(gone.p12Path));
        const QString index = CertificateService::storeFolder() + "/certificates.json";
        QCOMPARE(ids(list()), QStringList {kept.id});
        QVERIFY(readAll(index).contains(gone.id.toLatin1()));

        // Deleting an id that is not stored still rewrites the index.
        if (byCreate)
            create(QStringLiteral("New"));
        else
            deleteCertificate(notStored("0000000000000000"));
        QVERIFY(!readAll(index).contains(gone.id.toLatin1()));
        QVERIFY(readAll(index).contains(kept.id.toLatin1()));
    }

    // A rewrite that changes nothing keeps the text byte for byte: entry order, key order,
    // two-space indent and fractional seconds as written.
    void indexTextSurvivesARewrite()
    {
        // Written by hand, newest first, microseconds in one date; both files exist.
        const QString folder = CertificateService::storeFolder();
        QVERIFY(QDir().mkpath(folder));
        // Both files must exist, or the rewrite would drop their entries as missing.
        for (const char *id : {"00000000000000aa", "00000000000000bb"})
            QVERIFY(writeAll(folder + "/" + id + ".p12", "not read"));
        const QByteArray text
            = QStringLiteral("[\n"
                             "  {\n"
                             "    \"id\": \"00000000000000aa\",\n"
                             "    \"commonName\": \"Ann\",\n"
                             "    \"organisation\": \"\",\n"
                             "    \"email\": \"ann@example.org\",\n"
                             "    \"validFrom\": \"2026-05-06T07:08:09.010203\",\n"
                             "    \"validTo\": \"2028-05-05T07:08:09.010203\",\n"
                             "    \"p12Path\": \"%1/00000000000000aa.p12\",\n"
                             "    \"inKeychain\": true\n"
                             "  },\n"
                             "  {\n"
                             "    \"id\": \"00000000000000bb\",\n"
                             "    \"commonName\": \"Bob\",\n"
                             "    \"organisation\": \"B Ltd\",\n"
                             "    \"email\": \"\",\n"
                             "    \"validFrom\": \"2025-01-01T00:00:00.000\",\n"
                             "    \"validTo\": \"2026-01-01T00:00:00.000\",\n"
                             "    \"p12Path\": \"%1/00000000000000bb.p12\",\n"
                             "    \"inKeychain\": false\n"
                             "  }\n"
                             "]")
                  .arg(folder)
                  .toUtf8();
        QVERIFY(writeAll(folder + "/certificates.json", text));
        // Deleting an absent id forces the rewrite without changing any entry.
        deleteCertificate(notStored("00000000000000cc"));
        QCOMPARE(readAll(folder + "/certificates.json"), text);
    }

    void opensslIsLookedForOnce()
    {
        create(QStringLiteral("First"));
        // The first create runs one "version" probe and finds the system openssl.
        QCOMPARE(runsOf(QStringLiteral("version")).size(), 1);
        QCOMPARE(runsOf(QStringLiteral("req")).first().program, QStringLiteral("/usr/bin/openssl"));
        create(QStringLiteral("Second"));
        // The second create reuses the remembered path and runs no new probe.
        QCOMPARE(runsOf(QStringLiteral("version")).size(), 1);

        // A failed search is remembered too, until the tools are looked for again.
        tools->refresh();
        // Cleared so that the probes counted below belong only to this part.
        recorded.clear();
        // Every probe fails, so no candidate is accepted.
        standIn = [](const RecordedRun &run) -> std::optional<ToolRun> {
            if (run.arguments == QStringList {QStringLiteral("version")})
                return failedRun(1, {});
            return std::nullopt;
        };
        QCOMPARE(createFailure(QStringLiteral("Third")), missingOpensslSentence());
        const qsizetype probes = runsOf(QStringLiteral("version")).size();
        // At least one candidate was probed; how many depends on which candidates exist here.
        QVERIFY(probes >= 1);
        standIn = nullptr;
        // With standIn gone openssl would now be found, yet the remembered failure is answered
        // again without a new probe.
        QCOMPARE(createFailure(QStringLiteral("Third")), missingOpensslSentence());
        QCOMPARE(runsOf(QStringLiteral("version")).size(), probes);
        // No key request ever ran, because the service gives up before generating anything.
        QVERIFY(runsOf(QStringLiteral("req")).isEmpty());

        // Activating the window again refreshes the tool lookups, openssl's among them.
        tools->refresh();
        create(QStringLiteral("Third"));
        // After the refresh, exactly one new probe runs.
        QCOMPARE(runsOf(QStringLiteral("version")).size(), probes + 1);
    }

    // Candidates are tried in order: the bundle's Helpers folder beside MacOS, then the
    // executable's own folder, then /usr/bin/openssl. A candidate counts only if its "version"
    // probe exits with 0.
    void opensslCandidatesInOrder_data()
    {
        QTest::addColumn<int>("helpers"); // exit code of Helpers/openssl's probe; -1: none there
        QTest::addColumn<int>("beside"); // the same beside the executable
        QTest::addColumn<QString>("found"); // relative to the executable's folder
        QTest::newRow("the bundle's Helpers first") << 0 << 0 << "/../Helpers/openssl";
        QTest::newRow("a failing probe is passed over") << 1 << 0 << "/openssl";
        QTest::newRow("then the system's") << -1 << 1 << "";
    }

    void opensslCandidatesInOrder()
    {
        QFETCH(int, helpers);
        QFETCH(int, beside);
        QFETCH(QString, found);
        const QTemporaryDir bundle;
        // Laid out like an application bundle: the executable folder is MacOS, and Helpers sits
        // beside it.
        const QString executables = bundle.path() + "/MacOS";
        QVERIFY(QDir().mkpath(executables));
        if (helpers >= 0)
            writeStandIn(bundle.path() + "/Helpers/openssl", helpers);
        if (beside >= 0)
            writeStandIn(executables + "/openssl", beside);
        useService(PassphraseKeychain::platform(), executables);
        const std::optional<QString> openssl = *awaitTask(service->findOpenssl()).value;
        QVERIFY(openssl);
        // "/../Helpers/openssl" is appended to the executable folder, so the path is compared as
        // built, with the ".." left in.
        QCOMPARE(
            *openssl, found.isEmpty() ? QStringLiteral("/usr/bin/openssl") : executables + found);
    }
};

QTEST_GUILESS_MAIN(TestCertificateService)
#include "tst_certificate_service.moc"
