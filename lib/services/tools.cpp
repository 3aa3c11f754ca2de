#include "services/tools.h"

namespace papyrion {

// For now the lookups and runs are NativePdfService's; the options take effect once they move here.
Tools::Tools(ToolsOptions options, QObject *parent)
    : QObject(parent)
    , _options(std::move(options))
{ }

Tools::~Tools() = default;

std::optional<QString> Tools::path(const QString &name)
{
    return NativePdfService::toolPath(name);
}

bool Tools::isAvailable()
{
    return NativePdfService::isAvailable();
}

bool Tools::isOcrAvailable()
{
    return NativePdfService::isOcrAvailable();
}

ToolStatus Tools::status()
{
    return NativePdfService::status();
}

bool Tools::refresh()
{
    const bool changed = NativePdfService::refreshTools();
    Q_EMIT refreshed();
    return changed;
}

QString Tools::searchPath() const
{
    return NativePdfService::searchPath();
}

QString Tools::executableFolder() const
{
    return NativePdfService::executableFolder();
}

ToolLimits Tools::limits() const
{
    return _options.limits;
}

QCoro::Task<ToolRun> Tools::run(QString program, QStringList arguments, ToolRunOptions options)
{
    QCoro::Task<ToolRun> running
        = NativePdfService::runTool(std::move(program), std::move(arguments), std::move(options));
    co_return co_await running;
}

QString Tools::installHint(const QString &packages)
{
    return NativePdfService::installHint(packages);
}

} // namespace papyrion
