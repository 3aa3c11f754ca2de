/*
 * Opens the certificate-management dialog over the host window, waits for it to close, then
 * deletes it.
 */
#include "screens/signing_commands.h"

#include "widgets/certificate_dialogs.h"
#include "widgets/dialog_result.h"

namespace papyrion {

SigningCommands::SigningCommands(const EditorContext &context)
    : _host(context.host)
    , _certificates(context.certificates)
{ }

QCoro::Task<> SigningCommands::manageCertificates()
{
    QPointer<ManageCertificatesDialog> dialog(
        new ManageCertificatesDialog(_host, CertificateSource::of(_certificates)));
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await showing;
    // If the dialog was destroyed while showing, the QPointer is null and deleting it does
    // nothing.
    delete dialog;
}

} // namespace papyrion
