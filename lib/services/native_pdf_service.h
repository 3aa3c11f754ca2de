#pragma once

#include "services/cancel_token.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace papyrion {

// Which optional tools were found; the interface shows the pair. Page operations (merge,
// reorder, move, duplicate) copy pages with qpdf and need neither.
struct ToolStatus
{
    bool available = false; // pdftoppm was found: pages can be rendered to images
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

// What a tool run watches besides its program and arguments.
struct ToolRunOptions
{
    // Written to the tool's standard input, which is then closed; without it the tool reads the
    // null device.
    std::optional<QByteArray> input;
    // The run's work folder: a file appearing, growing or changing in it counts as progress, as
    // output on the tool's standard output or error does. Empty: the output streams only.
    QString workFolder;
    // Once cancelled, the tool may go on for ToolLimits::cancelGrace; then it is killed.
    CancelToken cancel;
};

// How long a tool may go on without progress, and after a cancel. A long run that keeps
// writing pages or output is never stopped, however long it takes.
struct ToolLimits
{
    std::chrono::milliseconds idle = std::chrono::seconds(120);
    std::chrono::milliseconds cancelGrace = std::chrono::seconds(5);
};

// How pdftoppm renders pages to PNG files.
struct PageRenderOptions
{
    int dpi = 150;
    // The 1-based pages to render, both included; none = from the first / to the last. A range
    // past the document's last page makes pdftoppm fail: clamp it to the page count first.
    std::optional<int> firstPage;
    std::optional<int> lastPage;
    CancelToken cancel;
};

// What renderToImages reports and watches besides its document and folder.
struct ImageExportOptions
{
    int dpi = 150;
    // Called on the interface thread after each image is in place: (k, total), k from 1.
    std::function<void(int done, int total)> onProgress;
    CancelToken cancel;
    // With both set, the document's pageCount pages are rendered in pdftoppm runs (-f/-l) of at
    // most pagesPerRun pages, and stopRequested is asked between runs: true ends the export
    // with the images written so far. A run that started is finished. Otherwise one run renders
    // every page.
    int pageCount = 0;
    int pagesPerRun = 0;
    std::function<bool()> stopRequested;
};

// Whose install command installHint spells.
enum class HintPlatform { MacOS, Linux };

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

// The outside command-line programs (poppler's pdftoppm, tesseract): finding them and running
// them. Stateless facade apart from the tool cache; every member is static. Lookups and runs
// belong to the interface thread: runs are awaited there without blocking it, and any number may
// be in flight, each in its own folder.
class NativePdfService
{
public:
    using ToolRunner = std::function<QCoro::Task<ToolRun>(
        QString program, QStringList arguments, ToolRunOptions options)>;

    // pdftoppm, which renders pages to images.
    static bool isAvailable();
    // tesseract, then pdftoppm; stops at the first missing.
    static bool isOcrAvailable();
    static ToolStatus status();
    // Forgets every lookup (the certificate store's openssl too) and looks again; true when
    // status() now answers differently. Lookups are otherwise kept for the life of the process, so
    // a tool installed or removed while the editor runs counts only after this (the editor calls it
    // when its window is activated).
    static bool refreshTools();

    // "Install it with: ..." for space-separated Homebrew package names ("poppler",
    // "tesseract poppler"), spelled for this platform: brew on macOS, apt with the Debian names
    // elsewhere.
    static QString installHint(const QString &packages);
    static QString installHint(const QString &packages, HintPlatform platform);

    // The folder of the running executable (inside the bundle, Contents/MacOS); empty when it
    // is unknown. The folder the tools and their data are looked for from.
    static QString executableFolder();
    // The folders of PATH, as one ":"-separated text, that tools are looked for in.
    static QString searchPath();
    // The path of a tool, or none: the application's bundle folders first, then PATH. Every
    // result, found or not, is kept until refreshTools. Never throws.
    static std::optional<QString> toolPath(const QString &name);
    // Runs program with exactly these arguments, no shell, the inherited environment and working
    // folder, and nothing on standard input unless options.input is given. A failure to start is
    // a failed run, not an exception. Throws UserError only when the run is stopped: "{tool}
    // stopped responding and was stopped after {n} seconds." when it shows no progress for
    // ToolLimits::idle, or CancelToken::cancelledError() when it is cancelled before it starts
    // or still runs ToolLimits::cancelGrace after the cancel. A stopped tool is killed and
    // waited for before the failure is raised. A run that ends by itself within the grace
    // returns as usual: the caller's own cancellation point decides.
    static QCoro::Task<ToolRun> runTool(
        QString program, QStringList arguments, ToolRunOptions options = {});
    // The run of a program that could not be started, for the system's reason (as the
    // process's errorString gives it); and that reason back from such a run, else none.
    static ToolRun notStartedRun(const QString &reason);
    static std::optional<QString> startFailure(const ToolRun &run);
    // The standard error text trimmed, or "exit code {n}" when that leaves nothing.
    static QString errorText(const ToolRun &run);
    // Throws "{tool} failed: {errorText}" unless the run's exit code is 0.
    static void checkRun(const QString &tool, const ToolRun &run);
    // Deletes the folder and everything in it; swallows every error.
    static void removeFolder(const QString &folder) noexcept;
    // The first of folder/stem.png, folder/stem (2).png, (3)... at which nothing exists.
    // Nothing is created or reserved.
    static QString uniquePath(const QString &folder, const QString &stem);

    // ---- Rendering ----

    // Renders every page of bytes to PNG images at options.dpi and copies them into outputDir
    // as "{baseName}_001.png", "{baseName}_002.png" ... (at least three digits; a name already
    // taken gets " (2)", " (3)" ... as uniquePath gives). Returns the paths written, in page
    // order; fewer than the pages when options.stopRequested ended it. Throws UserError: the
    // install sentence when pdftoppm is missing, "pdftoppm failed:
    // …", "pdftoppm rendered no pages.", or a file that could not be written. The work folder
    // ("papyrion_render_") is removed however it ends.
    static QCoro::Task<QStringList> renderToImages(
        QByteArray bytes, QString outputDir, QString baseName, ImageExportOptions options = {});
    // One pdftoppm run over the PDF file input, writing "{outputRoot}-{n}.png" files (n padded
    // by pdftoppm to the width of the page count). Returns the PNG files that appeared next to
    // outputRoot with that stem, keyed by the 1-based page number read from each name. Throws
    // "pdftoppm failed: …" (also when pdftoppm is missing), or "Cancelled.".
    static QCoro::Task<QMap<int, QString>> renderPages(
        QString input, QString outputRoot, PageRenderOptions options = {});
    // The pages of a pdftoppm output folder whose names are "{stem}-{digits}.png", by number.
    static QMap<int, QString> listRenderedPages(const QString &folder, const QString &stem);

    // Test seams. std::nullopt (or an empty runner) restores the real environment variable
    // PATH, the running executable's folder, the process runner and the default limits.
    static void setSearchPathForTesting(std::optional<QString> path);
    static void setExecutableFolderForTesting(std::optional<QString> folder);
    static void setToolRunnerForTesting(ToolRunner runner);
    static void setToolLimitsForTesting(std::optional<ToolLimits> limits);
    static void clearToolCacheForTesting();
    // The real runner, for a test runner that records and then delegates.
    static QCoro::Task<ToolRun> runProcess(
        QString program, QStringList arguments, ToolRunOptions options);
};

} // namespace papyrion
