// papyrion-cli cert-create, cert-list and cert-delete, run as the real executable with the real
// openssl and keyring: the records printed as JSON with the index's keys, and wrong usage.

#include "cli_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion::test;

namespace {

const QStringList indexKeys {
    "id", "commonName", "organisation", "email", "validFrom", "validTo", "p12Path", "inKeychain"};

// The keys of the printed JSON in the order they stand in the text.
QStringList keysInOrder(const QString &text)
{
    // Keys are read from the raw text because QJsonObject keeps its keys sorted, so parsing the
    // JSON would lose the printed order.
    QStringList keys;
    // The pattern matches only a quoted word followed by a colon and a space at the start of a
    // line. Keys in indented, one-key-per-line JSON match; quoted strings inside values do not.
    static const QRegularExpression key(
        QStringLiteral("^\\s*\"(\\w+)\": "), QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &match : key.globalMatch(text))
        keys.append(match.captured(1));
    return keys;
}

} // namespace

// Each test function runs the real papyrion-cli as a child process. Every run shares the one
// temporary folder in `data`, so certificates created by one call are seen by the next.
class TestCliCertificates : public QObject
{
    Q_OBJECT

    QTemporaryDir data;

    // papyrion-cli with its certificate store in this test's own folder.
    CliRun cli(const QStringList &arguments)
    {
        // Every run points XDG_DATA_HOME at this test's temporary folder. That keeps the
        // certificate store out of the user's real data folder and makes all calls in the test see
        // the same store.
        return runCli(arguments, {}, {{QStringLiteral("XDG_DATA_HOME"), data.path()}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The test skips unless the run-with-keyring harness has set this variable, because
        // cert-create and cert-delete talk to a real keyring.
        if (!qEnvironmentVariableIsSet("PAPYRION_KEYRING_SESSION"))
            QSKIP("run through tests/keyring/run-with-keyring: it gives a throw-away home");
    }

    void createListDelete()
    {
        // The padded name " Jane Doe " checks that the CLI trims it: the stored commonName is
        // compared to "Jane Doe" below.
        const CliRun created = cli({"cert-create", " Jane Doe ", "--org", "ACME", "--email",
            "jane@example.org", "--years", "3"});
        QVERIFY2(created.exitCode == 0, qPrintable(created.err));
        QCOMPARE(keysInOrder(created.outText()), indexKeys);
        const QJsonObject record = QJsonDocument::fromJson(created.out).object();
        QCOMPARE(record.value("commonName").toString(), QStringLiteral("Jane Doe"));
        QCOMPARE(record.value("organisation").toString(), QStringLiteral("ACME"));
        QCOMPARE(record.value("email").toString(), QStringLiteral("jane@example.org"));
        // The default of true makes a missing inKeychain key fail the comparison instead of
        // passing as false.
        QCOMPARE(record.value("inKeychain").toBool(true), false);
        const QDateTime from
            = QDateTime::fromString(record.value("validFrom").toString(), Qt::ISODateWithMs);
        const QDateTime to
            = QDateTime::fromString(record.value("validTo").toString(), Qt::ISODateWithMs);
        // Three years of 365 days is 1095 × 86400 × 1000 = 94 608 000 000 ms. No leap day is
        // counted, and the 365LL keeps the product in 64 bits because it is far beyond int range.
        QCOMPARE(from.msecsTo(to), 3 * 365LL * 24 * 3600 * 1000);
        QVERIFY(QFileInfo::exists(record.value("p12Path").toString()));

        const CliRun listed = cli({"cert-list"});
        QCOMPARE(listed.exitCode, 0);
        // With exactly one stored record, the list's keys in text order must equal one copy of
        // indexKeys.
        QCOMPARE(keysInOrder(listed.outText()), indexKeys);
        const QJsonArray records = QJsonDocument::fromJson(listed.out).array();
        QCOMPARE(records.size(), 1);
        // The listed record must match the created one field for field, so what create prints is
        // what the index stores.
        QCOMPARE(records.first().toObject(), record);

        const QString id = record.value("id").toString();
        QCOMPARE(cli({"cert-delete", id}).exitCode, 0);
        QVERIFY(!QFileInfo::exists(record.value("p12Path").toString()));
        // Deleting removes both the .p12 file and the index entry, leaving an empty array printed
        // as "[]" plus a newline.
        QCOMPARE(cli({"cert-list"}).outText(), QStringLiteral("[]\n"));

        // Deleting an id that is already gone fails with exit status 1 and an exact message, not a
        // usage error.
        const CliRun again = cli({"cert-delete", id});
        QCOMPARE(again.exitCode, 1);
        QCOMPARE(again.err, QStringLiteral("No stored certificate has the id %1.\n").arg(id));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        const QString usage = QStringLiteral("usage: papyrion-cli cert-create NAME [--email E] "
                                             "[--org O] [--years N] [--add-to-store]\n");
        // A name of only spaces passes argument parsing but is empty after trimming. It gives exit
        // status 1 and a sentence, whereas a missing name is a usage error with status 2.
        QTest::newRow("blank name")
            << QStringList {"cert-create", "  "} << 1 << "The certificate needs a name.\n";
        QTest::newRow("no name") << QStringList {"cert-create"} << 2 << usage;
        QTest::newRow("years out of range")
            << QStringList {"cert-create", "A", "--years", "0"} << 2 << usage;
        QTest::newRow("unknown switch")
            << QStringList {"cert-create", "A", "--add-to-keychain"} << 2 << usage;
        QTest::newRow("list takes nothing")
            << QStringList {"cert-list", "x"} << 2 << "usage: papyrion-cli cert-list \n";
        QTest::newRow("delete needs an id")
            << QStringList {"cert-delete"} << 2 << "usage: papyrion-cli cert-delete ID\n";
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        const CliRun run = cli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        // Only the end of standard error is checked, so any text printed before the usage line or
        // message does not matter.
        QVERIFY2(run.err.endsWith(err), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestCliCertificates)
#include "tst_cli_certificates.moc"
