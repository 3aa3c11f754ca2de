/*
 * Builds and reads back the ToolRun for a program that never started, turns a nonzero exit into a
 * UserError, and manages private temporary work folders. notStartedRun and startFailure share one
 * sentence format, so the reason can be recovered from the run's text alone. WorkFolder keeps the
 * folder past its QTemporaryDir and deletes it itself through removeFolder.
 */
#include "services/tool_run.h"

#include "pdf/user_error.h"
#include "services/services_logging.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace papyrion {

ToolRun notStartedRun(const QString &reason)
{
    ToolRun run;
    run.exitCode = -1;
    run.standardError = QStringLiteral("The program could not be started (%1).").arg(reason);
    return run;
}

std::optional<QString> startFailure(const ToolRun &run)
{
    // Anchored at both ends and matching across line breaks, so a multi-line reason is still
    // captured but text that merely contains the sentence is not; "The program could not be
    // started (No such file)." yields "No such file".
    static const QRegularExpression notStarted(
        QStringLiteral("^The program could not be started \\((.*)\\)\\.$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = notStarted.match(run.standardError);
    // Both tests are needed: a crash also has exit code -1 but another sentence, and a tool could
    // print this sentence itself with a different code.
    if (run.exitCode != -1 || !match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString errorText(const ToolRun &run)
{
    const QString text = run.standardError.trimmed();
    if (text.isEmpty())
        return QStringLiteral("exit code ") + QString::number(run.exitCode);
    return text;
}

void checkRun(const QString &tool, const ToolRun &run)
{
    if (run.exitCode != 0)
        throw UserError(tool + QStringLiteral(" failed: ") + errorText(run));
}

void removeFolder(const QString &folder) noexcept
{
    if (folder.isEmpty())
        return;
    // A folder that cannot be removed is left behind, reported only to the log.
    try {
        if (!QDir(folder).removeRecursively())
            qCWarning(lcTools) << "Could not remove the work folder" << folder;
    } catch (...) {
        qCWarning(lcTools) << "Could not remove the work folder" << folder;
    }
}

WorkFolder::WorkFolder(const QString &prefix)
{
    QTemporaryDir folder(QDir::tempPath() + "/" + prefix + "XXXXXX");
    if (!folder.isValid())
        throw UserError(
            QStringLiteral("Could not create a work folder: %1.").arg(folder.errorString()));
    // Otherwise the QTemporaryDir destructor would delete the folder at the end of this
    // constructor; ~WorkFolder removes it instead.
    folder.setAutoRemove(false);
    _path = folder.path();
    if (!QFile::setPermissions(_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        // No destructor runs for a constructor that throws, so the folder is removed here before
        // the throw.
        removeFolder(_path);
        throw UserError(QStringLiteral("Could not protect the work folder %1.").arg(_path));
    }
}

WorkFolder::~WorkFolder()
{
    removeFolder(_path);
}

QString WorkFolder::filePath(const QString &name) const
{
    return _path + "/" + name;
}

QString WorkFolder::write(const QString &name, const QByteArray &bytes) const
{
    const QString path = filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw UserError(QStringLiteral("Could not write %1: %2.").arg(path, file.errorString()));
    return path;
}

} // namespace papyrion
