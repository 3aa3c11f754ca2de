#include "services/native_pdf_service.h"

#include "services/certificate_service.h"
#include "services/services_logging.h"
#include "user_error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QProcess>
#include <QPromise>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroFuture>

#include <algorithm>

namespace papyrion {

namespace {

// What the lookup and the runner read; tests replace these.
struct Seams
{
    std::optional<QString> searchPath;
    std::optional<QString> executableFolder;
    NativePdfService::ToolRunner runner;
    std::optional<ToolLimits> limits;
};

Seams &seams()
{
    static Seams instance;
    return instance;
}

ToolLimits toolLimits()
{
    return seams().limits.value_or(ToolLimits {});
}

// Tool name -> path; a key with no path was looked for and not found. Interface thread only.
QHash<QString, std::optional<QString>> &toolCache()
{
    static QHash<QString, std::optional<QString>> cache;
    return cache;
}

// Something other than a folder, symbolic links followed (Homebrew's tools are links on PATH).
bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QString runningExecutableFolder()
{
    if (seams().executableFolder)
        return *seams().executableFolder;
    if (!QCoreApplication::instance())
        return {};
    return QCoreApplication::applicationDirPath();
}

QString toolSearchPath()
{
    if (seams().searchPath)
        return *seams().searchPath;
    return qEnvironmentVariable("PATH");
}

std::optional<QString> findTool(const QString &name)
{
    const QString folder = runningExecutableFolder();
    if (!folder.isEmpty()) {
        // Built as written, ".." left in: Contents/Helpers, Contents/MacOS, Contents/Resources/bin.
        const QStringList candidates {folder + "/../Helpers/" + name, folder + "/" + name,
            folder + "/../Resources/bin/" + name};
        for (const QString &candidate : candidates) {
            if (fileExists(candidate))
                return candidate;
        }
    }
    for (const QString &piece : toolSearchPath().split(':', Qt::SkipEmptyParts)) {
        const QString candidate = piece + "/" + name;
        if (fileExists(candidate))
            return candidate;
    }
    return std::nullopt;
}

QString debianPackage(const QString &homebrewPackage)
{
    if (homebrewPackage == QLatin1String("poppler"))
        return QStringLiteral("poppler-utils");
    if (homebrewPackage == QLatin1String("tesseract"))
        return QStringLiteral("tesseract-ocr");
    return homebrewPackage;
}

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

enum class Stop { None, NoProgress, Cancelled };

// Decides when a running tool is to be stopped: after limits.idle without progress (output on
// its streams, or a change in its work folder), or limits.cancelGrace after its token was seen
// cancelled. Asked by a timer on the run's thread, every pollInterval().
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

    void noteOutput() { _sinceProgress.restart(); }

    Stop check()
    {
        if (_cancel.isCancelled()) {
            if (!_sinceCancel.isValid())
                _sinceCancel.start();
            if (_sinceCancel.elapsed() >= _limits.cancelGrace.count())
                return Stop::Cancelled;
        }
        // The folder is listed a few times per limit, and always before giving up on the tool.
        const bool idle = _sinceProgress.elapsed() >= _limits.idle.count();
        if (idle || _sinceFolderLook.elapsed() >= _limits.idle.count() / 4) {
            _sinceFolderLook.restart();
            if (FolderState now = folderState(_folderPath); now != _folder) {
                _folder = now;
                _sinceProgress.restart();
                return Stop::None;
            }
        }
        return idle ? Stop::NoProgress : Stop::None;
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

// "{tool} stopped responding and was stopped after {n} seconds.", n the limit in whole seconds.
QString noProgressMessage(const QString &program, std::chrono::milliseconds idle)
{
    const qint64 seconds = std::max<qint64>(1, (idle.count() + 999) / 1000);
    return QStringLiteral("%1 stopped responding and was stopped after %2 %3.")
        .arg(QFileInfo(program).fileName())
        .arg(seconds)
        .arg(seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds"));
}

} // namespace

WorkFolder::WorkFolder(const QString &prefix)
{
    QTemporaryDir folder(QDir::tempPath() + "/" + prefix + "XXXXXX");
    if (!folder.isValid())
        throw UserError(
            QStringLiteral("Could not create a work folder: %1.").arg(folder.errorString()));
    folder.setAutoRemove(false);
    _path = folder.path();
    if (!QFile::setPermissions(_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        NativePdfService::removeFolder(_path);
        throw UserError(QStringLiteral("Could not protect the work folder %1.").arg(_path));
    }
}

WorkFolder::~WorkFolder()
{
    NativePdfService::removeFolder(_path);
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

QString NativePdfService::executableFolder()
{
    return runningExecutableFolder();
}

QString NativePdfService::searchPath()
{
    return toolSearchPath();
}

bool NativePdfService::isAvailable()
{
    return toolPath(QStringLiteral("pdftoppm")).has_value();
}

bool NativePdfService::isOcrAvailable()
{
    return toolPath(QStringLiteral("tesseract")) && toolPath(QStringLiteral("pdftoppm"));
}

ToolStatus NativePdfService::status()
{
    const bool available = isAvailable();
    return ToolStatus {available, isOcrAvailable()};
}

bool NativePdfService::refreshTools()
{
    // Answered from the cache when status() was asked before: the status the caller last saw.
    const ToolStatus before = status();
    toolCache().clear();
    CertificateService::forgetTools();
    const ToolStatus after = status();
    if (after != before)
        qCDebug(lcTools) << "Tools changed: available" << after.available << "OCR"
                         << after.ocrAvailable;
    return after != before;
}

QString NativePdfService::installHint(const QString &packages)
{
#ifdef Q_OS_MACOS
    return installHint(packages, HintPlatform::MacOS);
#else
    return installHint(packages, HintPlatform::Linux);
#endif
}

QString NativePdfService::installHint(const QString &packages, HintPlatform platform)
{
    if (platform == HintPlatform::MacOS)
        return QStringLiteral("Install it with: brew install ") + packages;
    QStringList names;
    for (const QString &package : packages.split(' ', Qt::SkipEmptyParts))
        names.append(debianPackage(package));
    return QStringLiteral("Install it with: sudo apt install ") + names.join(' ');
}

std::optional<QString> NativePdfService::toolPath(const QString &name)
{
    auto &cache = toolCache();
    if (const auto cached = cache.constFind(name); cached != cache.cend())
        return *cached;
    const std::optional<QString> found = findTool(name);
    cache.insert(name, found);
    return found;
}

QCoro::Task<ToolRun> NativePdfService::runTool(
    QString program, QStringList arguments, ToolRunOptions options)
{
    options.cancel.throwIfCancelled();
    // Each task is made before it is awaited: GCC 12 destroys temporaries made inside a co_await
    // expression twice.
    QCoro::Task<ToolRun> running = seams().runner ? seams().runner(program, arguments, options)
                                                  : runProcess(program, arguments, options);
    co_return co_await running;
}

QCoro::Task<ToolRun> NativePdfService::runProcess(
    QString program, QStringList arguments, ToolRunOptions options)
{
    // QProcess never sends finished for a program it could not start, only errorOccurred (on
    // Unix, after start() has returned), so the wait ends on either. What the process's and the
    // timer's connections touch is declared before them, so they go first.
    QPromise<void> ended;
    QFuture<void> whenEnded = ended.future();
    ended.start();
    const ToolLimits limits = toolLimits();
    RunWatch watch(limits, options.workFolder, options.cancel);
    Stop stopped = Stop::None;

    QProcess process;
    QObject::connect(&process, &QProcess::finished, [&ended] { ended.finish(); });
    QObject::connect(&process, &QProcess::errorOccurred, [&ended](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended.finish();
    });
    QObject::connect(
        &process, &QProcess::readyReadStandardOutput, [&watch] { watch.noteOutput(); });
    QObject::connect(&process, &QProcess::readyReadStandardError, [&watch] { watch.noteOutput(); });

    // A stopped tool is killed and then waited for like any other: finished ends the wait.
    QTimer ticker;
    ticker.setInterval(watch.pollInterval());
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        stopped = watch.check();
        if (stopped == Stop::None)
            return;
        ticker.stop();
        process.kill();
    });

    // A process that is given input must be opened for writing; any other reads the null device,
    // so a tool that reads its standard input sees its end at once instead of waiting for ever.
    const std::optional<QByteArray> &input = options.input;
    if (!input)
        process.setStandardInputFile(QProcess::nullDevice());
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

    if (stopped == Stop::NoProgress) {
        qCDebug(lcTools) << "Killed" << program << "after" << limits.idle.count()
                         << "ms without progress";
        throw UserError(noProgressMessage(program, limits.idle));
    }
    if (stopped == Stop::Cancelled) {
        qCDebug(lcTools) << "Killed" << program << "after" << limits.cancelGrace.count()
                         << "ms of a cancel";
        throw CancelToken::cancelledError();
    }

    ToolRun run;
    run.standardOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.standardError = QString::fromLocal8Bit(process.readAllStandardError());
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

ToolRun NativePdfService::notStartedRun(const QString &reason)
{
    ToolRun run;
    run.exitCode = -1;
    run.standardError = QStringLiteral("The program could not be started (%1).").arg(reason);
    return run;
}

std::optional<QString> NativePdfService::startFailure(const ToolRun &run)
{
    static const QRegularExpression notStarted(
        QStringLiteral("^The program could not be started \\((.*)\\)\\.$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = notStarted.match(run.standardError);
    if (run.exitCode != -1 || !match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString NativePdfService::errorText(const ToolRun &run)
{
    const QString text = run.standardError.trimmed();
    if (text.isEmpty())
        return QStringLiteral("exit code ") + QString::number(run.exitCode);
    return text;
}

void NativePdfService::checkRun(const QString &tool, const ToolRun &run)
{
    if (run.exitCode != 0)
        throw UserError(tool + QStringLiteral(" failed: ") + errorText(run));
}

void NativePdfService::removeFolder(const QString &folder) noexcept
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

QString NativePdfService::uniquePath(const QString &folder, const QString &stem)
{
    // A dangling symbolic link counts as taken: writing through it would land elsewhere.
    const auto taken = [](const QString &path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    QString candidate = folder + "/" + stem + ".png";
    for (int number = 2; taken(candidate); ++number)
        candidate = QStringLiteral("%1/%2 (%3).png").arg(folder, stem).arg(number);
    return candidate;
}

QCoro::Task<QStringList> NativePdfService::renderToImages(
    QByteArray bytes, QString outputDir, QString baseName, ImageExportOptions options)
{
    if (!isAvailable())
        throw UserError(QStringLiteral("Exporting images needs poppler-utils (pdftoppm). ")
            + installHint(QStringLiteral("poppler")));
    const WorkFolder work(QStringLiteral("papyrion_render_"));
    const QString input = work.write(QStringLiteral("input.pdf"), bytes);
    const bool inRuns = options.pageCount > 0 && options.pagesPerRun > 0;
    QStringList written;
    int total = options.pageCount;
    for (int first = 1, run = 1; !inRuns || first <= options.pageCount; ++run) {
        if (inRuns && first > 1 && options.stopRequested && options.stopRequested())
            break;
        PageRenderOptions pages {options.dpi, {}, {}, options.cancel};
        if (inRuns) {
            pages.firstPage = first;
            pages.lastPage = std::min(options.pageCount, first + options.pagesPerRun - 1);
            first = *pages.lastPage + 1;
        }
        // Each run has a stem of its own, so the files of earlier runs are not counted again.
        const QString stem = run == 1 ? QStringLiteral("out") : QStringLiteral("out%1").arg(run);
        QCoro::Task<QMap<int, QString>> rendering = renderPages(input, work.filePath(stem), pages);
        const QMap<int, QString> rendered = co_await rendering;
        if (rendered.isEmpty())
            throw UserError(QStringLiteral("pdftoppm rendered no pages."));
        if (!inRuns)
            total = int(rendered.size());
        for (const QString &image : rendered) {
            options.cancel.throwIfCancelled();
            const int page = int(written.size()) + 1;
            const QString name
                = QStringLiteral("%1_%2").arg(baseName).arg(page, 3, 10, QLatin1Char('0'));
            const QString destination = uniquePath(outputDir, name);
            if (!QFile::copy(image, destination))
                throw UserError(QStringLiteral("Could not write %1.").arg(destination));
            QFile::remove(image);
            written.append(destination);
            if (options.onProgress)
                options.onProgress(page, total);
        }
        if (!inRuns)
            break;
    }
    co_return written;
}

QCoro::Task<QMap<int, QString>> NativePdfService::renderPages(
    QString input, QString outputRoot, PageRenderOptions options)
{
    const QString tool = QStringLiteral("pdftoppm");
    const std::optional<QString> program = toolPath(tool);
    if (!program)
        throw UserError(tool + QStringLiteral(" failed: the program was not found."));
    QStringList arguments {
        QStringLiteral("-png"), QStringLiteral("-r"), QString::number(options.dpi)};
    if (options.firstPage)
        arguments << QStringLiteral("-f") << QString::number(*options.firstPage);
    if (options.lastPage)
        arguments << QStringLiteral("-l") << QString::number(*options.lastPage);
    arguments << input << outputRoot;

    const QFileInfo root(outputRoot);
    QCoro::Task<ToolRun> running
        = runTool(*program, arguments, {std::nullopt, root.path(), options.cancel});
    const ToolRun run = co_await running;
    options.cancel.throwIfCancelled();
    checkRun(tool, run);
    co_return listRenderedPages(root.path(), root.fileName());
}

QMap<int, QString> NativePdfService::listRenderedPages(const QString &folder, const QString &stem)
{
    // The number, not the order of the names, says which page a file shows: the padding
    // follows the page count, so names of two renders of one folder need not sort together.
    const QRegularExpression name(
        QStringLiteral("^%1-(\\d+)\\.png$").arg(QRegularExpression::escape(stem)));
    QMap<int, QString> pages;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files)) {
        const QRegularExpressionMatch match = name.match(entry.fileName());
        bool ok = false;
        const int page = match.hasMatch() ? match.captured(1).toInt(&ok) : 0;
        if (ok && page > 0)
            pages.insert(page, entry.absoluteFilePath());
    }
    return pages;
}

void NativePdfService::setSearchPathForTesting(std::optional<QString> path)
{
    seams().searchPath = std::move(path);
}

void NativePdfService::setExecutableFolderForTesting(std::optional<QString> folder)
{
    seams().executableFolder = std::move(folder);
}

void NativePdfService::setToolRunnerForTesting(ToolRunner runner)
{
    seams().runner = std::move(runner);
}

void NativePdfService::setToolLimitsForTesting(std::optional<ToolLimits> limits)
{
    seams().limits = limits;
}

void NativePdfService::clearToolCacheForTesting()
{
    toolCache().clear();
    CertificateService::forgetTools();
}

} // namespace papyrion
