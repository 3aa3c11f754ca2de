#include "screens/signing_commands.h"

#include "widgets/app_toast.h"

namespace papyrion {

SigningCommands::SigningCommands(QWidget *host, QObject *parent)
    : QObject(parent)
    , _host(host)
{ }

QCoro::Task<> SigningCommands::manageCertificates()
{
    AppToast::info(_host, QStringLiteral("Not available yet."));
    co_return;
}

} // namespace papyrion
