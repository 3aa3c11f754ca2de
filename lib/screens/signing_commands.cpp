#include "screens/signing_commands.h"

#include "widgets/certificate_dialogs.h"
#include "widgets/dialog_result.h"

namespace papyrion {

SigningCommands::SigningCommands(QWidget *host, QObject *parent)
    : QObject(parent)
    , _host(host)
{ }

QCoro::Task<> SigningCommands::manageCertificates()
{
    QPointer<ManageCertificatesDialog> dialog(new ManageCertificatesDialog(_host));
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await showing;
    delete dialog;
}

} // namespace papyrion
