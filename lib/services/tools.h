#pragma once

#include "services/tool_run.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace papyrion {

// Which optional tools were found. Pages are rendered in-process (previews, PNG export) and
// page operations copy pages with qpdf: only OCR needs an outside program.
struct ToolStatus
{
    bool ocrAvailable = false; // tesseract was found

    bool operator==(const ToolStatus &) const = default;
};

// Whose install command installHint spells.
enum class HintPlatform { macOS, gnuLinux };

// Where the outside tools are looked for and how they are run. Every member left empty takes
// the real environment: PATH, the running executable's folder, real processes. Tests put a
// stand-in PATH, folder, runner or shorter limits here.
struct ToolsOptions
{
    using Runner = std::function<QCoro::Task<ToolRun>(
        QString program, QStringList arguments, ToolRunOptions options)>;

    std::optional<QString> searchPath; // ":"-separated folders
    std::optional<QString> executableFolder;
    Runner runner;
    ToolLimits limits {};
};

// The outside command-line programs (tesseract, openssl, pk12util): finding them and
// running them. Made once by the application (and by each test that needs one) and handed by
// reference to every service and command that runs a tool; it outlives them. Lookups are
// remembered, found or not, until refresh(). Interface thread only: runs are awaited there
// without blocking it, and any number may be in flight.
class Tools : public QObject
{
    Q_OBJECT

public:
    explicit Tools(ToolsOptions options = {}, QObject *parent = nullptr);
    ~Tools() override;

    // The path of a tool, or none: the executable's own folders first (Contents/Helpers,
    // Contents/MacOS, Contents/Resources/bin from Contents/MacOS), then the search path. Never
    // throws.
    std::optional<QString> path(const QString &name);
    // tesseract, which reads the text of scanned pages.
    bool isOcrAvailable();
    ToolStatus status();
    // Forgets every lookup and looks again; emits refreshed(). True when status() now answers
    // differently. A tool installed or removed while the editor runs counts only after this: the
    // editor calls it when its window is activated.
    bool refresh();

    // The folders tools are looked for in, as one ":"-separated text: the option, else PATH.
    QString searchPath() const;
    // The folder of the running executable (inside the bundle, Contents/MacOS), the option when
    // set; empty when it is unknown. The folder the tools and their data are looked for from.
    QString executableFolder() const;
    ToolLimits limits() const;

    // Runs program with exactly these arguments, no shell: through the options' runner when one
    // is set, else as runToolProcess (tool_process.h) does with limits(), which says what is
    // thrown. Throws CancelToken::cancelledError() when options.cancel is already cancelled.
    QCoro::Task<ToolRun> run(QString program, QStringList arguments, ToolRunOptions options = {});

    // "Install it with: ..." for space-separated Homebrew package names ("poppler",
    // "tesseract poppler"), spelled for this platform: brew on macOS, apt with the Debian names
    // elsewhere.
    static QString installHint(const QString &packages);
    static QString installHint(const QString &packages, HintPlatform platform);

Q_SIGNALS:
    // Every lookup was forgotten: whoever remembers a tool of its own looks again.
    void refreshed();

private:
    std::optional<QString> _find(const QString &name) const;

    ToolsOptions _options;
    // Tool name -> path; a key with no path was looked for and not found.
    QHash<QString, std::optional<QString>> _found;
};

} // namespace papyrion
