#pragma once

#include "services/signing_certificate.h"

#include <QDialog>

#include <optional>

namespace papyrion {

// "Create a signing certificate": signer name, organisation, email, validity and whether to add
// the identity to the user's certificate store; creates the certificate.
class CreateCertificateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CreateCertificateDialog(QWidget *parent = nullptr);
    ~CreateCertificateDialog() override;

    // The new certificate once it was created; none otherwise.
    std::optional<SigningCertificate> certificate() const { return _certificate; }

private:
    std::optional<SigningCertificate> _certificate;
};

// "Signing certificates": lists, creates and deletes the stored certificates.
class ManageCertificatesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ManageCertificatesDialog(QWidget *parent = nullptr);
    ~ManageCertificatesDialog() override;
};

} // namespace papyrion
