#pragma once

#include "services/signature_verifier.h"

#include <QDialog>
#include <QList>

class QVBoxLayout;

namespace papyrion {

// The document's signatures, one row each in file order: status icon, signer and status
// sentence, claimed (and time-stamped) time, reason, trust, coverage and what changed after it,
// with "Certificate…" (opens a CertificateDetailsDialog) and "Show signed version". Clicking a
// row asks to show its field. Not modal: the document stays usable behind it.
class SignaturesPanel : public QDialog
{
    Q_OBJECT

public:
    explicit SignaturesPanel(QWidget *parent = nullptr);

    // Replaces the rows.
    void setReports(const QList<SignatureReport> &reports);
    int rowCount() const { return int(_reports.size()); }
    // The text of the row (0-based), line by line, as shown.
    QStringList rowLines(int row) const;
    // Opens the certificate details of the row's signer; null when it has no certificate.
    QDialog *showCertificate(int row);

    // "Signed 12.16.2026 11:20 (time-stamped 11:21)", "Covers the whole document", ...
    static QStringList detailLines(const SignatureReport &report);

Q_SIGNALS:
    // A row (0-based) was clicked: show where its field is.
    void fieldRequested(int row);
    void signedVersionRequested(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_row(const SignatureReport &report, int index);

    QList<SignatureReport> _reports;
    QVBoxLayout *_rows = nullptr;
};

// A signer's certificate: subject, issuer, validity, SHA-256 fingerprint and trust, as read
// from the signature.
class CertificateDetailsDialog : public QDialog
{
    Q_OBJECT

public:
    CertificateDetailsDialog(
        const CertificateFacts &certificate, SignerTrust trust, QWidget *parent = nullptr);

    // Label and value pairs, in the order shown.
    static QList<std::pair<QString, QString>> rows(
        const CertificateFacts &certificate, SignerTrust trust);
};

} // namespace papyrion
