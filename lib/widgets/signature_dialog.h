#pragma once

#include "services/signing_certificate.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <optional>

namespace papyrion {

// What the signature dialog hands to placement: the drawn signature and, to seal the file with,
// a certificate and the reason recorded in the seal.
struct SignatureRequest
{
    QByteArray imageBytes; // PNG, black strokes on white
    std::optional<SigningCertificate> certificate; // none: a drawn signature only
    QString reason; // trimmed when sealing; empty otherwise
};

// "Sign document": draw a signature, and optionally choose a certificate to seal the file with.
class SignatureDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SignatureDialog(QWidget *parent = nullptr);
    ~SignatureDialog() override;

    // The request once the dialog was accepted; none otherwise.
    std::optional<SignatureRequest> request() const { return _request; }

private:
    std::optional<SignatureRequest> _request;
};

} // namespace papyrion
