/*
 * Implements PassphraseKeychain over QtKeychain jobs. Each method builds a job on its coroutine
 * frame, keyed by serviceName and the account, then awaits finish, which starts the job and
 * resumes once its finished signal fires. The outcome is read from job.error() afterwards.
 */
#include "services/keychain.h"

#include <qt6keychain/keychain.h>

#include <QFuture>
#include <QPromise>

#include <QCoroFuture>

namespace papyrion {

namespace {

// Starts job and waits for it to finish. The wait is armed before the start, so a job that
// finishes at once is not missed.
QCoro::Task<> finish(QKeychain::Job &job)
{
    QPromise<void> finished;
    QFuture<void> whenFinished = finished.future();
    finished.start();
    // The job is a local in the caller's coroutine frame, which destroys it, so it must not delete
    // itself.
    job.setAutoDelete(false);
    QObject::connect(&job, &QKeychain::Job::finished, [&finished] { finished.finish(); });
    job.start();
    co_await whenFinished;
}

class QtKeychainPassphrases final : public PassphraseKeychain
{
public:
    QCoro::Task<std::optional<QString>> write(QString account, QString passphrase) override
    {
        QKeychain::WritePasswordJob job(serviceName);
        job.setKey(account);
        job.setTextData(passphrase);
        co_await finish(job);
        if (job.error() != QKeychain::NoError)
            co_return job.errorString();
        co_return std::nullopt;
    }

    QCoro::Task<KeychainRead> read(QString account) override
    {
        QKeychain::ReadPasswordJob job(serviceName);
        job.setKey(account);
        QCoro::Task<> finishing = finish(job);
        co_await finishing;
        // A missing entry gives no text with unavailable false. Every other error sets
        // unavailable, so callers can tell an absent passphrase from an unreachable keyring.
        switch (job.error()) {
        case QKeychain::NoError:
            co_return KeychainRead {job.textData()};
        case QKeychain::EntryNotFound:
            co_return KeychainRead {};
        default:
            co_return KeychainRead {std::nullopt, true};
        }
    }

    QCoro::Task<> remove(QString account) override
    {
        QKeychain::DeletePasswordJob job(serviceName);
        job.setKey(account);
        // The job's error is not read, so a missing entry or a failure goes unreported.
        co_await finish(job);
    }
};

} // namespace

const QString PassphraseKeychain::serviceName = QStringLiteral("Papyrion Certificate");

std::shared_ptr<PassphraseKeychain> PassphraseKeychain::platform()
{
    // Each call makes a new, stateless instance.
    return std::make_shared<QtKeychainPassphrases>();
}

} // namespace papyrion
