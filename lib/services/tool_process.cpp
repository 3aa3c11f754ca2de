#include "services/tool_process.h"

#include "pdf/user_error.h"
#include "services/counted.h"
#include "services/services_logging.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFuture>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPromise>
#include <QTimer>

#include <QCoroFuture>

#include <algorithm>

namespace papyrion {

namespace {

// What a work folder holds, compared between looks to notice a tool's progress: a new page file
// changes the count, a file being written changes the size or the time.
struct FolderState
{
    qsizetype files = 0;
    qint64 bytes = 0;
    qint64 newest = 0; // the latest modification, in ms since the epoch

    bool operator==(const FolderState &) const = default;
};

FolderState folderState(const QString &folder)
{
    FolderState state;
    if (folder.isEmpty())
        return state;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        ++state.files;
        state.bytes += entry.size();
        state.newest = std::max(state.newest, entry.lastModified().toMSecsSinceEpoch());
    }
    return state;
}

enum class Stop { none, noProgress, tooMuchOutput, cancelled };

// Decides when a running tool is to be stopped: after limits.idle without progress (output on
// its standard output, or a change in its work folder), or limits.cancelGrace after its token
// was seen cancelled. Asked by a timer on the run's thread, every pollInterval().
class RunWatch
{
public:
    RunWatch(ToolLimits limits, QString folder, CancelToken cancel)
        : _limits(limits)
        , _folderPath(std::move(folder))
        , _cancel(std::move(cancel))
        , _folder(folderState(_folderPath))
    {
        _sinceProgress.start();
        _sinceFolderLook.start();
    }

    std::chrono::milliseconds pollInterval() const
    {
        using std::chrono::milliseconds;
        return std::clamp(
            std::min(_limits.idle, _limits.cancelGrace) / 4, milliseconds(10), milliseconds(250));
    }

    void noteProgress() { _sinceProgress.restart(); }

    Stop check()
    {
        if (_cancel.isCancelled()) {
            if (!_sinceCancel.isValid())
                _sinceCancel.start();
            if (_sinceCancel.elapsed() >= _limits.cancelGrace.count())
                return Stop::cancelled;
        }
        // The folder is listed a few times per limit, and always before giving up on the tool.
        const bool idle = _sinceProgress.elapsed() >= _limits.idle.count();
        if (idle || _sinceFolderLook.elapsed() >= _limits.idle.count() / 4) {
            _sinceFolderLook.restart();
            if (FolderState now = folderState(_folderPath); now != _folder) {
                _folder = now;
                _sinceProgress.restart();
                return Stop::none;
            }
        }
        return idle ? Stop::noProgress : Stop::none;
    }

private:
    ToolLimits _limits;
    QString _folderPath;
    CancelToken _cancel;
    FolderState _folder;
    QElapsedTimer _sinceProgress;
    QElapsedTimer _sinceFolderLook;
    QElapsedTimer _sinceCancel; // started when the cancel is first seen
};

// Appends chunk and keeps only the last limit bytes, cut after a line break where there is one
// in the part kept, so the text starts with a whole line.
void keepTail(QByteArray &tail, const QByteArray &chunk, qsizetype limit)
{
    tail.append(chunk);
    if (tail.size() <= limit)
        return;
    tail.remove(0, tail.size() - limit);
    if (const qsizetype lineEnd = tail.indexOf('\n'); lineEnd >= 0 && lineEnd + 1 < tail.size())
        tail.remove(0, lineEnd + 1);
}

QString toolName(const QString &program)
{
    return QFileInfo(program).fileName();
}

// "{tool} stopped responding and was stopped after {n} seconds.", n the limit in whole seconds.
QString noProgressMessage(const QString &program, std::chrono::milliseconds idle)
{
    const qint64 seconds = std::max<qint64>(1, (idle.count() + 999) / 1000);
    return QStringLiteral("%1 stopped responding and was stopped after %2.")
        .arg(toolName(program), counted(seconds, QStringLiteral("second")));
}

// "{tool} wrote more than {n} MB of output and was stopped.", n the limit in whole megabytes.
QString tooMuchOutputMessage(const QString &program, qsizetype limit)
{
    const qsizetype megabytes = std::max<qsizetype>(1, limit / (1024 * 1024));
    return QStringLiteral("%1 wrote more than %2 MB of output and was stopped.")
        .arg(toolName(program))
        .arg(megabytes);
}

} // namespace

QCoro::Task<ToolRun> runToolProcess(
    QString program, QStringList arguments, ToolRunOptions options, ToolLimits limits)
{
    // QProcess never sends finished for a program it could not start, only errorOccurred (on
    // Unix, after start() has returned), so the wait ends on either. What the process's and the
    // timer's connections touch is declared before them, so they go first.
    QPromise<void> ended;
    QFuture<void> whenEnded = ended.future();
    ended.start();
    RunWatch watch(limits, options.workFolder, options.cancel);
    Stop stopped = Stop::none;
    QByteArray output;
    QByteArray errorTail;

    // A stopped tool is killed and then waited for like any other: finished ends the wait.
    QTimer ticker;
    QProcess process;
    const auto stop = [&](Stop why) {
        stopped = why;
        ticker.stop();
        process.kill();
    };
    QObject::connect(&process, &QProcess::finished, [&ended] { ended.finish(); });
    QObject::connect(&process, &QProcess::errorOccurred, [&ended](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended.finish();
    });
    // Both streams are read as they arrive, so QProcess buffers neither. A line of results is
    // progress; warnings on standard error are not: a tool may print them without end.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        const QByteArray chunk = process.readAllStandardOutput();
        if (stopped != Stop::none)
            return;
        watch.noteProgress();
        if (output.size() + chunk.size() > limits.outputLimit)
            stop(Stop::tooMuchOutput);
        else
            output.append(chunk);
    });
    QObject::connect(&process, &QProcess::readyReadStandardError,
        [&] { keepTail(errorTail, process.readAllStandardError(), limits.errorTail); });

    ticker.setInterval(watch.pollInterval());
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (const Stop why = watch.check(); why != Stop::none)
            stop(why);
    });

    // A process that is given input must be opened for writing; any other reads the null device,
    // so a tool that reads its standard input sees its end at once instead of waiting for ever.
    const std::optional<QByteArray> &input = options.input;
    if (!input)
        process.setStandardInputFile(QProcess::nullDevice());
    if (!options.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &entry : std::as_const(options.environment))
            environment.insert(
                entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments, input ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    if (input && process.state() != QProcess::NotRunning) {
        process.write(*input);
        process.closeWriteChannel();
    }
    if (process.state() != QProcess::NotRunning) {
        ticker.start();
        co_await whenEnded;
        ticker.stop();
    }

    switch (stopped) {
    case Stop::none:
        break;
    case Stop::noProgress:
        qCDebug(lcTools) << "Killed" << program << "after" << limits.idle.count()
                         << "ms without progress";
        throw UserError(noProgressMessage(program, limits.idle));
    case Stop::tooMuchOutput:
        qCDebug(lcTools) << "Killed" << program << "past" << limits.outputLimit
                         << "bytes of output";
        throw UserError(tooMuchOutputMessage(program, limits.outputLimit));
    case Stop::cancelled:
        qCDebug(lcTools) << "Killed" << program << "after" << limits.cancelGrace.count()
                         << "ms of a cancel";
        throw CancelToken::cancelledError();
    }

    // What arrived after the last signal.
    output.append(process.readAllStandardOutput());
    keepTail(errorTail, process.readAllStandardError(), limits.errorTail);
    if (output.size() > limits.outputLimit)
        throw UserError(tooMuchOutputMessage(program, limits.outputLimit));

    ToolRun run;
    run.standardOutput = QString::fromLocal8Bit(output);
    run.standardError = QString::fromLocal8Bit(errorTail);
    if (process.error() == QProcess::FailedToStart) {
        run = notStartedRun(process.errorString());
    } else if (process.exitStatus() == QProcess::CrashExit) {
        // A crash is never a success, whatever exit code QProcess reports for it.
        run.exitCode = -1;
        if (run.standardError.trimmed().isEmpty())
            run.standardError = QStringLiteral("The program crashed.");
    } else {
        run.exitCode = process.exitCode();
    }
    co_return run;
}

} // namespace papyrion
