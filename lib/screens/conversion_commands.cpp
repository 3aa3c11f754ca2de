#include "screens/conversion_commands.h"

#include "widgets/app_toast.h"

namespace papyrion {

namespace {

QCoro::Task<> notAvailableYet(QWidget *host)
{
    AppToast::info(host, QStringLiteral("Not available yet."));
    co_return;
}

} // namespace

ConversionCommands::ConversionCommands(
    DocumentController *document, EditRunner *runner, QWidget *host, QObject *parent)
    : QObject(parent)
    , _document(document)
    , _runner(runner)
    , _host(host)
{ }

QCoro::Task<> ConversionCommands::extractText()
{
    return notAvailableYet(_host);
}

QCoro::Task<> ConversionCommands::exportText()
{
    return notAvailableYet(_host);
}

QCoro::Task<> ConversionCommands::exportImages()
{
    return notAvailableYet(_host);
}

QCoro::Task<> ConversionCommands::runOcr()
{
    return notAvailableYet(_host);
}

} // namespace papyrion
