#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace papyrion {

// Which optional tools were found; the interface shows the pair.
struct ToolStatus
{
    bool available = false; // pdfseparate, pdfunite and pdftoppm were all found
    bool ocrAvailable = false; // tesseract and pdftoppm were both found

    bool operator==(const ToolStatus &) const = default;
};

// A finished tool run: its exit code and its whole output as text. A program that could not be
// started, or that crashed, has exit code -1 and a sentence saying so in standardError.
struct ToolRun
{
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// Whose install command installHint spells.
enum class HintPlatform { MacOS, Linux };

// A work folder for one tool operation: made in the system temporary folder with the given
// prefix ("papyrion_merge_" ...), readable by the user only (0700), and removed with everything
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

// The outside command-line programs (poppler's pdftoppm, pdfunite and pdfseparate, tesseract):
// finding them, running them and the operations built on them. Stateless facade apart from the
// tool cache; every member is static. Lookups and runs belong to the interface thread: runs are
// awaited there without blocking it, and any number may be in flight, each in its own folder.
class NativePdfService
{
public:
    using ToolRunner = std::function<QCoro::Task<ToolRun>(
        QString program, QStringList arguments, std::optional<QByteArray> input)>;

    // pdfseparate, pdfunite and pdftoppm, looked up in that order; stops at the first missing.
    static bool isAvailable();
    // tesseract, then pdftoppm; stops at the first missing.
    static bool isOcrAvailable();
    static ToolStatus status();

    // "Install it with: ..." for space-separated Homebrew package names ("poppler",
    // "tesseract poppler"), spelled for this platform: brew on macOS, apt with the Debian names
    // elsewhere.
    static QString installHint(const QString &packages);
    static QString installHint(const QString &packages, HintPlatform platform);

    // Merges two or more documents, in order, with pdfunite; annotations and fields survive.
    // Throws UserError: fewer than two documents, pdfunite missing, or the run failing.
    static QCoro::Task<QByteArray> mergeLossless(QList<QByteArray> documents);
    // Rebuilds the document from its pages listed by 0-based index (repeats duplicate a page,
    // missing indexes drop it) with pdfseparate and pdfunite. Throws UserError: a tool missing,
    // an empty order, an index outside the document, or a run failing.
    static QCoro::Task<QByteArray> reorderPages(QByteArray bytes, QList<int> order);

    // The path of a tool, or none: the application's bundle folders first, then PATH. Every
    // result, found or not, is kept for the life of the process. Never throws.
    static std::optional<QString> _toolPath(const QString &name);
    // Runs program with exactly these arguments, no shell, the inherited environment and working
    // folder, and nothing on standard input unless input is given. Never throws for the tool's
    // sake: a failure to start is a failed run.
    static QCoro::Task<ToolRun> _runTool(
        QString program, QStringList arguments, std::optional<QByteArray> input = std::nullopt);
    // The standard error text trimmed, or "exit code {n}" when that leaves nothing.
    static QString _stderr(const ToolRun &run);
    // Throws "{tool} failed: {_stderr}" unless the run's exit code is 0.
    static void _checkRun(const QString &tool, const ToolRun &run);
    // Deletes the folder and everything in it; swallows every error.
    static void _cleanup(const QString &folder) noexcept;
    // The first of folder/stem.png, folder/stem (2).png, (3)... at which nothing exists.
    // Nothing is created or reserved.
    static QString _uniquePath(const QString &folder, const QString &stem);

    // Test seams. std::nullopt (or an empty runner) restores the real environment variable
    // PATH, the running executable's folder, and the process runner.
    static void setSearchPathForTesting(std::optional<QString> path);
    static void setExecutableFolderForTesting(std::optional<QString> folder);
    static void setToolRunnerForTesting(ToolRunner runner);
    static void clearToolCacheForTesting();
    // The real runner, for a test runner that records and then delegates.
    static QCoro::Task<ToolRun> _runProcess(
        QString program, QStringList arguments, std::optional<QByteArray> input);
};

} // namespace papyrion
