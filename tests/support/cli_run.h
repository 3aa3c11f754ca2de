#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace papyrion::test {

// One finished run of papyrion-cli.
struct CliRun
{
    int exitCode = -1; // 1000 when it crashed; -1 when it did not start or did not finish in time
    QByteArray out;
    QString err;

    QString outText() const { return QString::fromUtf8(out); }
};

// Variables set for the child on top of this process's environment (PATH, XDG_DATA_HOME, …).
using CliEnvironment = QHash<QString, QString>;

// Runs the real executable named by the environment variable PAPYRION_CLI (CTest sets it) with
// `arguments`, writes `input` to its standard input and closes it, and waits up to five minutes.
CliRun runCli(const QStringList &arguments, const QByteArray &input = {},
    const CliEnvironment &environment = {});

} // namespace papyrion::test
