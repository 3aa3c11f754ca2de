#pragma once

#include "services/cancel_token.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace papyrion {

// A finished tool run: its exit code and its output as text. A program that could not be
// started, or that crashed, has exit code -1 and a sentence saying so in standardError. Only the
// last ToolLimits::errorTail bytes of the tool's standard error are kept.
struct ToolRun
{
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// What a tool run watches besides its program and arguments.
struct ToolRunOptions
{
    // Written to the tool's standard input, which is then closed; without it the tool reads the
    // null device.
    std::optional<QByteArray> input;
    // The run's work folder: a file appearing, growing or changing in it counts as progress, as
    // output on the tool's standard output does. Empty: standard output only.
    QString workFolder;
    // Once cancelled, the tool may go on for ToolLimits::cancelGrace; then it is killed.
    CancelToken cancel;
    // "NAME=value" entries set for the tool on top of the environment it inherits.
    QStringList environment;
};

// How long a tool may go on without progress, and after a cancel, and how much of its output is
// kept. Progress is a change in the work folder or output on standard output; warnings on
// standard error are not progress. A long run that keeps writing pages or results is never
// stopped, however long it takes.
struct ToolLimits
{
    std::chrono::milliseconds idle = std::chrono::seconds(120);
    std::chrono::milliseconds cancelGrace = std::chrono::seconds(5);
    // The last bytes of standard error kept for the message; earlier ones are dropped as they
    // arrive.
    qsizetype errorTail = 16 * 1024;
    // Standard output past this many bytes stops the tool: results never come in such amounts.
    qsizetype outputLimit = 256 * 1024 * 1024;
};

// The run of a program that could not be started, for the system's reason (as the process's
// errorString gives it); and that reason back from such a run, else none.
ToolRun notStartedRun(const QString &reason);
std::optional<QString> startFailure(const ToolRun &run);
// The standard error text trimmed, or "exit code {n}" when that leaves nothing.
QString errorText(const ToolRun &run);
// Throws UserError "{tool} failed: {errorText}" unless the run's exit code is 0.
void checkRun(const QString &tool, const ToolRun &run);
// Deletes the folder and everything in it; swallows every error (logged).
void removeFolder(const QString &folder) noexcept;

// A work folder for one tool operation: made in the system temporary folder with the given
// prefix ("papyrion_render_" ...), readable by the user only (0700), and removed with everything
// in it when the object goes, whether the operation succeeded or failed.
class WorkFolder
{
public:
    // Throws UserError when the folder cannot be made.
    explicit WorkFolder(const QString &prefix);
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    QString path() const { return _path; }
    // The absolute path of name inside the folder.
    QString filePath(const QString &name) const;
    // Writes bytes to name inside the folder and returns its absolute path. Throws UserError.
    QString write(const QString &name, const QByteArray &bytes) const;

private:
    QString _path;
};

} // namespace papyrion
