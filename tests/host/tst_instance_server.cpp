/*
 * Tests the single-instance handover through the real executable. An InstanceServer listens on a
 * socket in a temporary runtime folder, and a launch given that folder as XDG_RUNTIME_DIR finds
 * it, sends its paths and exits with code 0. Relative paths arrive made absolute against the
 * launch's working folder. A socket left by a killed instance counts as no instance for forward,
 * and a new server can listen on the same path.
 */
#include "instance_server.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int launchTimeoutMs = 30000;

// A launch of the real executable whose per-user runtime folder is runtimeDir.
std::unique_ptr<QProcess> launch(
    const QString &runtimeDir, const QString &workDir, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    // The offscreen platform lets launches run with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(workDir);
    process->start(QStringLiteral(PAPYRION_EXECUTABLE), arguments);
    return process;
}

} // namespace

class TestInstanceServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondLaunchHandsOverAbsolutePathsAndExits()
    {
        QTemporaryDir runtime;
        QTemporaryDir work;
        InstanceServer server(QDir(runtime.path()).filePath(QStringLiteral("papyrion-instance")));
        QVERIFY(server.listen());
        QSignalSpy received(&server, &InstanceServer::pathsReceived);

        // One path is relative to work and one is absolute, so both kinds of conversion are
        // checked.
        auto second = launch(runtime.path(), work.path(),
            {QStringLiteral("sub/other.pdf"), QStringLiteral("/abs/notes.txt")});
        // The server answers from this event loop, so wait without blocking it.
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, launchTimeoutMs);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // One signal for the whole launch, carrying both paths in their original order; the .txt
        // path is passed on like the PDF.
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(),
            QStringList({QDir(work.path()).filePath(QStringLiteral("sub/other.pdf")),
                QStringLiteral("/abs/notes.txt")}));
    }

    void socketOfADeadInstanceIsReplaced()
    {
        QTemporaryDir runtime;
        const QString socketPath
            = QDir(runtime.path()).filePath(QStringLiteral("papyrion-instance"));

        // An instance that dies without cleaning up leaves its socket behind.
        auto crashed = launch(runtime.path(), runtime.path(), {});
        // Waits until the instance has created its socket before killing it.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socketPath), launchTimeoutMs);
        // kill gives the process no chance to remove its socket file.
        crashed->kill();
        QVERIFY(crashed->waitForFinished(launchTimeoutMs));
        QVERIFY(QFileInfo::exists(socketPath));
        // The file still exists but nothing accepts connections on it, and forward reports that as
        // noInstance.
        QCOMPARE(InstanceServer::forward({QStringLiteral("/a.pdf")}, socketPath),
            InstanceServer::Forward::noInstance);

        InstanceServer server(socketPath);
        // listen succeeds even though the stale file is still at socketPath.
        QVERIFY(server.listen());
        QSignalSpy received(&server, &InstanceServer::pathsReceived);
        // The next launch finds the new server and hands /b.pdf to it.
        auto next = launch(runtime.path(), runtime.path(), {QStringLiteral("/b.pdf")});
        QTRY_COMPARE_WITH_TIMEOUT(next->state(), QProcess::NotRunning, launchTimeoutMs);
        QCOMPARE(next->exitCode(), 0);
        QCOMPARE(received.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestInstanceServer)
#include "tst_instance_server.moc"
