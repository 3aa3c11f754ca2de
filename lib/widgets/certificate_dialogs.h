#pragma once

#include "services/signing_certificate.h"
#include "widgets/certificate_source.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QVBoxLayout;

namespace papyrion {

class SpinningIndicator;

// "Create a signing certificate": signer name, organisation, email, validity and whether to add
// the identity to the user's certificate store; creates the certificate.
//
// "Create" refuses a blank signer name with a message, then creates the certificate through the
// source; while that runs the form, Cancel and Escape are disabled and the button spins. A failure
// shows its sentence under the form and enables it again; a success closes the dialog with the
// certificate.
class CreateCertificateDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int defaultYears = 2;
    static constexpr int daysPerYear = 365; // leap days are not counted

    explicit CreateCertificateDialog(QWidget *parent, CertificateSource source);
    ~CreateCertificateDialog() override;

    // The new certificate once it was created; none otherwise.
    std::optional<SigningCertificate> certificate() const { return _certificate; }
    // The message under the form; empty while there is none.
    QString error() const;
    bool isBusy() const { return _busy; }

    // "Valid for 1 year", "Valid for 2 years", ...
    static QString validityText(int years);

    // Escape and closing do nothing while the certificate is being created: it is made either
    // way, and the dialog then answers it.
    void reject() override;

    // Opens the dialog over parent and waits for it: the new certificate, or none when it was
    // cancelled or parent went meanwhile. The dialog is deleted here.
    static QCoro::Task<std::optional<SigningCertificate>> ask(
        QWidget *parent, CertificateSource source);

private:
    QCoro::Task<> _create();
    void _setBusy(bool busy);
    void _showError(const QString &message);

    CertificateSource _source;
    QLineEdit *_name = nullptr;
    QLineEdit *_organisation = nullptr;
    QLineEdit *_email = nullptr;
    QLabel *_validity = nullptr;
    QSlider *_years = nullptr;
    QLabel *_yearsValue = nullptr;
    QCheckBox *_addToKeychain = nullptr;
    QLabel *_error = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_createButton = nullptr;
    SpinningIndicator *_spinner = nullptr;
    bool _busy = false;
    std::optional<SigningCertificate> _certificate;
};

// "Signing certificates": lists, creates and deletes the stored certificates. Deleting asks
// first; a failed delete shows nothing and keeps the list as it is.
class ManageCertificatesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ManageCertificatesDialog(QWidget *parent, CertificateSource source);
    ~ManageCertificatesDialog() override;

    bool isLoading() const { return _loading; }
    QList<SigningCertificate> certificates() const { return _certificates; }

    // The question asked before a certificate is deleted.
    static QString deleteQuestion(const QString &commonName);

Q_SIGNALS:
    // The list was read and shown (after opening, and after each change).
    void reloaded();

private:
    QCoro::Task<> _reload();
    QCoro::Task<> _create();
    QCoro::Task<> _delete(SigningCertificate certificate);
    void _showList();

    CertificateSource _source;
    QStackedWidget *_pages = nullptr;
    QVBoxLayout *_rows = nullptr;
    QList<SigningCertificate> _certificates;
    bool _loading = true;
};

} // namespace papyrion
