/*
 * Finds outside programs and starts their runs, with the search path, executable folder, runner
 * and limits each overridable through ToolsOptions. path() answers from the _found cache and falls
 * back to _find, which tries the executable's own folders before each PATH entry. refresh() clears
 * that cache and compares status() before and after. run() checks for cancellation, then hands off
 * to the injected runner or to runToolProcess. installHint turns Homebrew package names into a
 * brew or apt command.
 */
#include "services/tools.h"

#include "services/services_logging.h"
#include "services/tool_process.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace papyrion {

namespace {

// Something other than a folder, symbolic links followed (Homebrew's tools are links on PATH).
bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// Only poppler and tesseract are renamed; any other name passes through, so "tesseract poppler
// qpdf" becomes "tesseract-ocr poppler-utils qpdf".
QString debianPackage(const QString &homebrewPackage)
{
    if (homebrewPackage == QLatin1String("poppler"))
        return QStringLiteral("poppler-utils");
    if (homebrewPackage == QLatin1String("tesseract"))
        return QStringLiteral("tesseract-ocr");
    return homebrewPackage;
}

} // namespace

Tools::Tools(ToolsOptions options, QObject *parent)
    : QObject(parent)
    , _options(std::move(options))
{ }

Tools::~Tools() = default;

std::optional<QString> Tools::path(const QString &name)
{
    if (const auto cached = _found.constFind(name); cached != _found.cend())
        return *cached;
    const std::optional<QString> found = _find(name);
    // Misses are stored too, as nullopt, so a missing tool is not searched for again until
    // refresh() clears the cache.
    _found.insert(name, found);
    return found;
}

std::optional<QString> Tools::_find(const QString &name) const
{
    const QString folder = executableFolder();
    if (!folder.isEmpty()) {
        // Built as written, ".." left in: Contents/Helpers, Contents/MacOS, Contents/Resources/bin.
        const QStringList candidates {folder + "/../Helpers/" + name, folder + "/" + name,
            folder + "/../Resources/bin/" + name};
        for (const QString &candidate : candidates) {
            if (fileExists(candidate))
                return candidate;
        }
    }
    // Empty pieces from "::" or a trailing colon are skipped rather than taken as the current
    // folder; the first existing file in PATH order wins.
    for (const QString &piece : searchPath().split(':', Qt::SkipEmptyParts)) {
        const QString candidate = piece + "/" + name;
        if (fileExists(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool Tools::isOcrAvailable()
{
    return path(QStringLiteral("tesseract")).has_value();
}

ToolStatus Tools::status()
{
    return ToolStatus {isOcrAvailable()};
}

bool Tools::refresh()
{
    // Answered from the cache when status() was asked before: the status the caller last saw.
    const ToolStatus before = status();
    // Clearing between the two status() calls makes the second one search the disk again instead
    // of answering from the cache.
    _found.clear();
    const ToolStatus after = status();
    if (after != before)
        qCDebug(lcTools) << "Tools changed: OCR" << after.ocrAvailable;
    Q_EMIT refreshed();
    return after != before;
}

QString Tools::searchPath() const
{
    if (_options.searchPath)
        return *_options.searchPath;
    return qEnvironmentVariable("PATH");
}

QString Tools::executableFolder() const
{
    if (_options.executableFolder)
        return *_options.executableFolder;
    // Without an application object the executable's folder cannot be asked for; the empty result
    // makes _find skip straight to the search path.
    if (!QCoreApplication::instance())
        return {};
    return QCoreApplication::applicationDirPath();
}

ToolLimits Tools::limits() const
{
    return _options.limits;
}

QCoro::Task<ToolRun> Tools::run(QString program, QStringList arguments, ToolRunOptions options)
{
    // Runs before the runner is called, so an already cancelled request never reaches the runner
    // and starts no process.
    options.cancel.throwIfCancelled();
    QCoro::Task<ToolRun> running = _options.runner
        ? _options.runner(std::move(program), std::move(arguments), std::move(options))
        : runToolProcess(
            std::move(program), std::move(arguments), std::move(options), _options.limits);
    co_return co_await running;
}

QString Tools::installHint(const QString &packages)
{
#ifdef Q_OS_MACOS
    return installHint(packages, HintPlatform::macOS);
#else
    return installHint(packages, HintPlatform::gnuLinux);
#endif
}

QString Tools::installHint(const QString &packages, HintPlatform platform)
{
    if (platform == HintPlatform::macOS)
        return QStringLiteral("Install it with: brew install ") + packages;
    QStringList names;
    for (const QString &package : packages.split(' ', Qt::SkipEmptyParts))
        names.append(debianPackage(package));
    return QStringLiteral("Install it with: sudo apt install ") + names.join(' ');
}

} // namespace papyrion
