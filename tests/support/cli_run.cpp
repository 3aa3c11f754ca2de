/*
 * Starts the executable named by PAPYRION_CLI as a child process, writes the given bytes to its
 * standard input, and waits for it. The result is returned as a CliRun. A failed start or a
 * timeout gives exit code -1 with an explanatory stderr, and a crash gives 1000.
 */
#include "cli_run.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace papyrion::test {

CliRun runCli(
    const QStringList &arguments, const QByteArray &input, const CliEnvironment &environment)
{
    QProcess process;
    // A custom environment is built only when variables are given. Given keys override inherited
    // ones; otherwise the child simply inherits this process's environment.
    if (!environment.isEmpty()) {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            variables.insert(it.key(), it.value());
        process.setProcessEnvironment(variables);
    }
    const QString program = qEnvironmentVariable("PAPYRION_CLI");
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {-1, {},
            QStringLiteral("papyrion-cli (%1) did not start: %2\n")
                .arg(program, process.errorString())};
    process.write(input);
    process.closeWriteChannel();
    // 300000 ms is five minutes. After kill, the second wait collects the ended process, and the
    // standard output read so far is still returned.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return {-1, process.readAllStandardOutput(),
            QStringLiteral("papyrion-cli did not finish within five minutes\n")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1000,
        process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace papyrion::test
