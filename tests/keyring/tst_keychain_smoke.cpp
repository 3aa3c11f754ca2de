// The keyring harness works: a password goes into the Secret Service and comes back, and is gone
// once deleted.

#include <qt6keychain/keychain.h>

#include <QSignalSpy>
#include <QTest>

namespace {

const QString service = QStringLiteral("Papyrion Test");
const QString account = QStringLiteral("smoke");

// Runs job to its end; false when it did not finish in time.
bool finish(QKeychain::Job &job)
{
    job.setAutoDelete(false);
    QSignalSpy finished(&job, &QKeychain::Job::finished);
    job.start();
    return finished.wait(30000);
}

} // namespace

class TestKeychainSmoke : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writeReadDelete()
    {
        const QString secret = QStringLiteral("correct horse battery staple ✓");

        QKeychain::WritePasswordJob write(service);
        write.setKey(account);
        write.setTextData(secret);
        QVERIFY(finish(write));
        QCOMPARE(write.error(), QKeychain::NoError);

        QKeychain::ReadPasswordJob read(service);
        read.setKey(account);
        QVERIFY(finish(read));
        QCOMPARE(read.error(), QKeychain::NoError);
        QCOMPARE(read.textData(), secret);

        QKeychain::DeletePasswordJob remove(service);
        remove.setKey(account);
        QVERIFY(finish(remove));
        QCOMPARE(remove.error(), QKeychain::NoError);

        QKeychain::ReadPasswordJob gone(service);
        gone.setKey(account);
        QVERIFY(finish(gone));
        QCOMPARE(gone.error(), QKeychain::EntryNotFound);
    }
};

QTEST_GUILESS_MAIN(TestKeychainSmoke)
#include "tst_keychain_smoke.moc"
