#pragma once

#include "services/signing_certificate.h"
#include "widgets/certificate_source.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace papyrion {

class ProgressStrip;
class SignaturePad;

// What the signature dialog hands to placement: the drawn signature and, to seal the file with,
// a certificate and the reason recorded in the seal.
struct SignatureRequest
{
    QByteArray imageBytes; // PNG, black strokes on white
    std::optional<SigningCertificate> certificate; // none: a drawn signature only
    QString reason; // trimmed when sealing; empty otherwise
};

// "Sign document": draw a signature, and optionally choose a certificate to seal the file with.
//
// The primary button ("Use signature", or "Sign with certificate" while sealing is on) is enabled
// once something is drawn and, when sealing, a certificate that has not expired is chosen.
// Expired certificates are listed but cannot be chosen. The list is read when the dialog opens
// and again after a certificate was created from here; the new one is then chosen and sealing
// turned on.
class SignatureDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int contentWidth = 480;
    static constexpr int padHeight = 200;

    explicit SignatureDialog(QWidget *parent, CertificateSource source);
    ~SignatureDialog() override;

    // The request once the dialog was accepted; none otherwise.
    std::optional<SignatureRequest> request() const { return _request; }

    bool isLoadingCertificates() const { return _loadingCertificates; }
    std::optional<SigningCertificate> selectedCertificate() const { return _selectedCertificate; }

Q_SIGNALS:
    // The certificate list was read and shown.
    void certificatesLoaded();

private:
    bool _canApply() const;
    QCoro::Task<> _loadCertificates();
    QCoro::Task<> _createCertificate();
    void _apply();
    void _clear();
    void _showCertificates();
    void _select(int index);
    void _refresh();
    void _fitContent();

    CertificateSource _source;
    QScrollArea *_scroll = nullptr;
    SignaturePad *_pad = nullptr;
    QCheckBox *_sealSwitch = nullptr;
    QWidget *_sealSwitchNote = nullptr;
    ProgressStrip *_progress = nullptr;
    QWidget *_emptyBox = nullptr;
    QWidget *_chooser = nullptr;
    QComboBox *_certificateBox = nullptr;
    QLineEdit *_reasonController = nullptr;
    QPushButton *_applyButton = nullptr;

    bool _hasDrawing = false;
    bool _useCertificate = false;
    bool _loadingCertificates = true;
    QList<SigningCertificate> _certificates;
    std::optional<SigningCertificate> _selectedCertificate;
    std::optional<SignatureRequest> _request;
};

} // namespace papyrion
