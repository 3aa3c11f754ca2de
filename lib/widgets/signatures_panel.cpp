/*
 * Shows a document's signature reports as a non-modal dialog with one clickable row per report
 * inside a scroll area. setReports stores the reports and rebuilds the rows, and each row's text
 * comes from rowLines, which reads the stored reports, so the stored list and the rows must stay
 * in step. A row keeps its index in a dynamic property; the panel's event filter turns a
 * left-button release on it into fieldRequested, and the row's buttons open a
 * CertificateDetailsDialog or emit signedVersionRequested with the same index.
 * CertificateDetailsDialog lays out a fixed list of label and value pairs.
 */
#include "widgets/signatures_panel.h"

#include "services/document_controller.h"
#include "widgets/dialog_result.h"
#include "widgets/icons.h"
#include "widgets/signatures_bar.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace papyrion {

namespace {

// Name of the dynamic property that holds a row's index; eventFilter treats any watched object
// carrying it as a row.
const char *rowProperty = "signatureRow";

// Times here and in the certificate dialog use the document controller's formatting, so both read
// the same way.
QString timeText(const QDateTime &time)
{
    return DocumentController::formatTimestamp(time);
}

} // namespace

SignaturesPanel::SignaturesPanel(QWidget *parent)
    : QDialog(parent)
{
    const QString heading = QStringLiteral("Signatures");
    setObjectName(QStringLiteral("signaturesPanel"));
    setWindowTitle(heading);
    setModal(false);
    resize(560, 420);

    auto *list = new QWidget;
    _rows = new QVBoxLayout(list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(10);
    // The trailing stretch keeps the rows packed at the top; setReports relies on it staying the
    // last item.
    _rows->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);

    QHBoxLayout *buttons = closeRow(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(dialogTitle(heading));
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);
}

void SignaturesPanel::setReports(const QList<SignatureReport> &reports)
{
    // Removes every item except the final stretch; deleting each row frame also deletes its labels
    // and buttons.
    while (_rows->count() > 1) {
        QLayoutItem *item = _rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    // The reports are stored before the rows are built because _row reads its text back through
    // rowLines(index).
    _reports = reports;
    // Inserting at the row's index places each row before the stretch, in report order.
    for (int index = 0; index < reports.size(); ++index)
        _rows->insertWidget(index, _row(reports.at(index), index));
}

QStringList SignaturesPanel::rowLines(int row) const
{
    // An index outside the stored reports yields an empty list rather than failing.
    if (row < 0 || row >= _reports.size())
        return {};
    const SignatureReport &report = _reports.at(row);
    QStringList lines {
        report.signerName.isEmpty() ? QStringLiteral("Unknown signer") : report.signerName,
        report.status};
    return lines + detailLines(report);
}

QStringList SignaturesPanel::detailLines(const SignatureReport &report)
{
    QStringList lines;
    // The trusted time is shown only together with a claimed time; a report with a trusted but no
    // claimed time gets no time line.
    if (report.claimedTime.isValid()) {
        QString signedAt = QStringLiteral("Signed ") + timeText(report.claimedTime)
            + QStringLiteral(" (as the signer's computer said)");
        if (report.trustedTime.isValid())
            signedAt = QStringLiteral("Signed ") + timeText(report.claimedTime)
                + QStringLiteral(", time-stamped ") + timeText(report.trustedTime);
        lines << signedAt;
    }
    if (!report.reason.isEmpty())
        lines << QStringLiteral("Reason: ") + report.reason;
    if (report.certificationLevel > 0)
        lines << QStringLiteral("Certifies the document");
    // Invalid signatures get no coverage line.
    if (report.verdict != SignatureVerdict::invalid) {
        lines << (report.coversWholeFile ? QStringLiteral("Covers the whole document")
                                         : QStringLiteral("Covers the document as it was signed"));
    }
    if (report.changesAfter.any()) {
        lines << QStringLiteral("Changed after signing: ")
                + report.changesAfter.words().join(QStringLiteral(", "));
    }
    // The trust line is always added, so a row's details are never empty.
    lines << QStringLiteral("Signer: ") + trustWords(report.trust);
    return lines;
}

QWidget *SignaturesPanel::_row(const SignatureReport &report, int index)
{
    auto *row = new QFrame;
    row->setObjectName(QStringLiteral("signatureRow"));
    // The index stored here is what eventFilter emits when the row is clicked.
    row->setProperty(rowProperty, index);
    row->setFrameShape(QFrame::StyledPanel);
    row->setCursor(Qt::PointingHandCursor);
    row->setToolTip(QStringLiteral("Show the signature's field"));
    row->installEventFilter(this);

    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("statusIcon"));
    icon->setPixmap(icons::pixmap(SignaturesBar::iconName(report.verdict), 22,
        SignaturesBar::iconColor(report.verdict), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);

    const QStringList lines = rowLines(index);
    auto *signer = new QLabel(lines.at(0));
    signer->setObjectName(QStringLiteral("signer"));
    QFont bold = signer->font();
    bold.setBold(true);
    signer->setFont(bold);
    auto *status = new QLabel(lines.at(1));
    status->setObjectName(QStringLiteral("status"));
    status->setWordWrap(true);
    // Everything after the signer and status lines goes into one wrapped label, one line per
    // detail.
    auto *details = new QLabel(lines.mid(2).join(QLatin1Char('\n')));
    details->setObjectName(QStringLiteral("details"));
    details->setWordWrap(true);
    QPalette secondary = details->palette();
    secondary.setColor(QPalette::WindowText, QColor(theme::onSurfaceVariant));
    details->setPalette(secondary);

    auto *certificate = new QPushButton(QStringLiteral("Certificate…"));
    certificate->setObjectName(QStringLiteral("certificateButton"));
    // The button is disabled without a fingerprint, matching the guard in showCertificate.
    certificate->setEnabled(!report.certificate.fingerprint.isEmpty());
    auto *version = new QPushButton(QStringLiteral("Show signed version"));
    version->setObjectName(QStringLiteral("signedVersionButton"));
    version->setEnabled(report.revisionEnd > 0);
    // Turning off auto-default keeps Enter from pressing a row's button.
    for (QPushButton *button : {certificate, version})
        button->setAutoDefault(false);
    // Only the index is captured; showCertificate looks the report up again in the stored list
    // when clicked.
    connect(certificate, &QPushButton::clicked, this, [this, index] { showCertificate(index); });
    connect(version, &QPushButton::clicked, this,
        [this, index] { Q_EMIT signedVersionRequested(index); });
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(certificate);
    buttons->addWidget(version);

    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(signer);
    text->addWidget(status);
    text->addWidget(details);
    text->addLayout(buttons);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(text, 1);
    return row;
}

QDialog *SignaturesPanel::showCertificate(int row)
{
    // Returns null both for an index out of range and for a report whose certificate has no
    // fingerprint.
    if (row < 0 || row >= _reports.size() || _reports.at(row).certificate.fingerprint.isEmpty())
        return nullptr;
    const SignatureReport &report = _reports.at(row);
    auto *dialog = new CertificateDetailsDialog(report.certificate, report.trust, this);
    // The dialog is parented to the panel and deletes itself when closed, so the returned pointer
    // is valid only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows it window-modal and returns at once, without waiting for it to close.
    dialog->open();
    return dialog;
}

bool SignaturesPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only left-button releases on watched objects carrying the row property emit; every event
    // still goes on to the base handler.
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant row = watched->property(rowProperty);
        if (row.isValid() && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            Q_EMIT fieldRequested(row.toInt());
    }
    return QDialog::eventFilter(watched, event);
}

CertificateDetailsDialog::CertificateDetailsDialog(
    const CertificateFacts &certificate, SignerTrust trust, QWidget *parent)
    : QDialog(parent)
{
    const QString heading = QStringLiteral("Certificate");
    setObjectName(QStringLiteral("certificateDetails"));
    setWindowTitle(heading);
    auto *form = new QFormLayout;
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(8);
    // Each value is a wrapped, mouse-selectable label at least 360 pixels wide, placed beside its
    // label.
    for (const auto &[label, value] : rows(certificate, trust)) {
        auto *text = new QLabel(value);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setMinimumWidth(360);
        form->addRow(label, text);
    }
    QHBoxLayout *buttons = closeRow(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(dialogTitle(heading));
    layout->addLayout(form);
    layout->addLayout(buttons);
}

QList<std::pair<QString, QString>> CertificateDetailsDialog::rows(
    const CertificateFacts &certificate, SignerTrust trust)
{
    // Six rows in a fixed order; the validity times are formatted like the panel's times.
    return {
        {QStringLiteral("Subject"), certificate.subject},
        {QStringLiteral("Issuer"), certificate.issuer},
        {QStringLiteral("Valid from"), timeText(certificate.validFrom)},
        {QStringLiteral("Valid until"), timeText(certificate.validTo)},
        {QStringLiteral("SHA-256 fingerprint"), certificate.fingerprint},
        {QStringLiteral("Trust"), trustWords(trust)},
    };
}

} // namespace papyrion
