#pragma once

#include "services/native_pdf_service.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace papyrion {

// Where the outside tools are looked for and how they are run. Every member left empty takes
// the real environment: PATH, the running executable's folder, real processes, the default
// limits. Tests put a stand-in PATH, folder or runner here.
struct ToolsOptions
{
    using Runner = std::function<QCoro::Task<ToolRun>(
        QString program, QStringList arguments, ToolRunOptions options)>;

    std::optional<QString> searchPath; // ":"-separated folders
    std::optional<QString> executableFolder;
    Runner runner;
    ToolLimits limits {};
};

// The outside command-line programs (pdftoppm, tesseract, openssl, pk12util): finding them and
// running them. Made once by the application (and by each test that needs one) and handed by
// reference to every service and command that runs a tool. Lookups are remembered, found or
// not, until refresh(). Interface thread only: runs are awaited there without blocking it, and
// any number may be in flight.
class Tools : public QObject
{
    Q_OBJECT

public:
    explicit Tools(ToolsOptions options = {}, QObject *parent = nullptr);
    ~Tools() override;

    // The path of a tool, or none: the executable's own folders first, then the search path.
    // Never throws.
    std::optional<QString> path(const QString &name);
    // pdftoppm, which renders pages to images.
    bool isAvailable();
    // tesseract and pdftoppm.
    bool isOcrAvailable();
    ToolStatus status();
    // Forgets every lookup and looks again; emits refreshed(). True when status() now answers
    // differently. The editor calls it when its window is activated.
    bool refresh();

    QString searchPath() const;
    QString executableFolder() const;
    ToolLimits limits() const;

    // Runs program with exactly these arguments, no shell; see NativePdfService::runTool for the
    // limits, the cancel and what is thrown.
    QCoro::Task<ToolRun> run(QString program, QStringList arguments, ToolRunOptions options = {});

    // "Install it with: ..." for space-separated Homebrew package names, for this platform.
    static QString installHint(const QString &packages);

Q_SIGNALS:
    // Every lookup was forgotten: whoever remembers a tool of its own looks again.
    void refreshed();

private:
    ToolsOptions _options;
};

} // namespace papyrion
