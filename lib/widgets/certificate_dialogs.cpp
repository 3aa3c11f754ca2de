#include "widgets/certificate_dialogs.h"

namespace papyrion {

CreateCertificateDialog::CreateCertificateDialog(QWidget *parent)
    : QDialog(parent)
{ }

CreateCertificateDialog::~CreateCertificateDialog() = default;

ManageCertificatesDialog::ManageCertificatesDialog(QWidget *parent)
    : QDialog(parent)
{ }

ManageCertificatesDialog::~ManageCertificatesDialog() = default;

} // namespace papyrion
