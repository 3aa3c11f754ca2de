#include "screens/signing_commands.h"

#include "services/certificate_service.h"
#include "widgets/certificate_dialogs.h"
#include "widgets/dialog_result.h"

namespace papyrion {

SigningCommands::SigningCommands(Tools &tools, QWidget *host, QObject *parent)
    : QObject(parent)
    , _host(host)
    , _certificates(std::make_shared<CertificateService>(tools))
{ }

SigningCommands::~SigningCommands() = default;

QCoro::Task<> SigningCommands::manageCertificates()
{
    QPointer<ManageCertificatesDialog> dialog(
        new ManageCertificatesDialog(_host, CertificateSource::of(_certificates)));
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await showing;
    delete dialog;
}

} // namespace papyrion
