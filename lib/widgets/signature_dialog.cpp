/*
 * Builds the modal dialog in which the user draws a signature and may choose a certificate and
 * reason to seal the document with. Its state is held in three flags, _hasDrawing, _useCertificate
 * and _loadingCertificates, together with the certificate list. Each handler changes that state
 * and then calls _refresh, which works out what is visible and whether the apply button is
 * enabled. Certificates are loaded by a coroutine started from the constructor, and loaded again
 * after one is created; each load rebuilds the drop-down and picks the newest valid certificate.
 * Apply stores a SignatureRequest for the caller and accepts the dialog.
 */
#include "widgets/signature_dialog.h"

#include "widgets/app_toast.h"
#include "widgets/certificate_dialogs.h"
#include "widgets/dialog_result.h"
#include "widgets/document_overlays.h"
#include "widgets/icons.h"
#include "widgets/signature_pad.h"
#include "widgets/start_detached.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace papyrion {

namespace {

QString entryText(const SigningCertificate &certificate)
{
    return certificate.isExpired() ? certificate.commonName + QStringLiteral(" (expired)")
                                   : certificate.commonName;
}

} // namespace

SignatureDialog::SignatureDialog(QWidget *parent, CertificateSource source)
    : QDialog(parent)
    , _source(std::move(source))
{
    const QString heading = QStringLiteral("Sign document");
    setObjectName(QStringLiteral("signatureDialog"));
    setWindowTitle(heading);
    setModal(true);

    QLabel *title = dialogTitle(heading);

    _pad = new SignaturePad;
    _pad->setFixedHeight(padHeight);
    QLabel *hint = smallText(QStringLiteral("You will place it by clicking on the page. "
                                            "Shift+scroll resizes it, Ctrl+scroll rotates it."),
        QStringLiteral("padHint"));

    QFrame *rule = divider();

    _sealSwitch = new QCheckBox(QStringLiteral("Also seal the file with a certificate"));
    _sealSwitch->setObjectName(QStringLiteral("sealSwitch"));
    QLabel *sealNote
        = smallText(QStringLiteral("Proves the document has not changed since you signed it."),
            QStringLiteral("sealSwitchSubtitle"));
    // Indents the note so it starts under the switch's text, past its indicator.
    sealNote->setIndent(26); // under the switch's text, past its indicator
    _sealSwitchNote = sealNote;

    _progress = new ProgressStrip;
    _progress->setObjectName(QStringLiteral("certificatesProgress"));
    _progress->setFixedHeight(4);

    // No certificate yet: a box that offers to make one.
    auto *emptyBox = new QFrame;
    emptyBox->setObjectName(QStringLiteral("noCertificateBox"));
    emptyBox->setStyleSheet(QStringLiteral("#noCertificateBox { background: %1; border: 1px solid "
                                           "%2; border-radius: 9px; }")
                                .arg(QColor::fromRgba(theme::surfaceContainerHigh).name(),
                                    QColor::fromRgba(theme::outlineVariant).name()));
    auto *emptyText = new QLabel(QStringLiteral("You have no signing certificate yet."));
    emptyText->setObjectName(QStringLiteral("noCertificateText"));
    emptyText->setWordWrap(true);
    auto *createOne = new QPushButton(QStringLiteral("Create one"));
    createOne->setObjectName(QStringLiteral("createOneButton"));
    createOne->setAutoDefault(false);
    QColor tonal = QColor::fromRgba(theme::primary);
    tonal.setAlphaF(0.18);
    // HexArgb keeps the 18 % alpha in the style sheet; the default name() would drop it.
    createOne->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; }").arg(tonal.name(QColor::HexArgb)));
    auto *emptyLayout = new QHBoxLayout(emptyBox);
    emptyLayout->setContentsMargins(14, 10, 10, 10);
    emptyLayout->setSpacing(10);
    emptyLayout->addWidget(emptyText, 1);
    emptyLayout->addWidget(createOne);
    _emptyBox = emptyBox;

    // Certificates to choose from, the reason, and a way to make another.
    _certificateBox = new QComboBox;
    _certificateBox->setObjectName(QStringLiteral("certificateBox"));
    _certificateBox->setAccessibleName(QStringLiteral("Certificate"));
    // Set here so _showCertificates can cast the model back to QStandardItemModel and disable
    // single rows.
    _certificateBox->setModel(new QStandardItemModel(_certificateBox));
    // The box is sized for about 12 characters, not for the longest name; long names are cut short
    // in the list.
    _certificateBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _certificateBox->setMinimumContentsLength(12);
    _certificateBox->view()->setTextElideMode(Qt::ElideRight);
    _reasonController = new QLineEdit(QStringLiteral("I approve this document."));
    _reasonController->setObjectName(QStringLiteral("reasonField"));
    _reasonController->setAccessibleName(QStringLiteral("Reason"));
    auto *createAnother = new QPushButton(QStringLiteral("Create another certificate"));
    createAnother->setObjectName(QStringLiteral("createAnotherButton"));
    createAnother->setIcon(icons::icon(QStringLiteral("add"), QColor::fromRgba(theme::primary)));
    createAnother->setAutoDefault(false);
    auto *chooser = new QWidget;
    chooser->setObjectName(QStringLiteral("certificateChooser"));
    auto *chooserLayout = new QVBoxLayout(chooser);
    chooserLayout->setContentsMargins(0, 0, 0, 0);
    chooserLayout->setSpacing(6);
    chooserLayout->addWidget(fieldCaption(_certificateBox, QStringLiteral("Certificate")));
    chooserLayout->addWidget(_certificateBox);
    chooserLayout->addSpacing(6);
    chooserLayout->addWidget(fieldCaption(_reasonController, QStringLiteral("Reason")));
    chooserLayout->addWidget(_reasonController);
    chooserLayout->addWidget(
        smallText(QStringLiteral("Recorded inside the signature."), QStringLiteral("reasonNote")));
    chooserLayout->addWidget(createAnother, 0, Qt::AlignLeft);
    _chooser = chooser;

    auto *content = new QWidget;
    content->setFixedWidth(contentWidth);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(6);
    contentLayout->addWidget(_pad);
    contentLayout->addWidget(hint);
    contentLayout->addSpacing(10);
    contentLayout->addWidget(rule);
    contentLayout->addSpacing(4);
    contentLayout->addWidget(_sealSwitch);
    contentLayout->addWidget(sealNote);
    contentLayout->addSpacing(4);
    contentLayout->addWidget(_progress);
    contentLayout->addWidget(_emptyBox);
    contentLayout->addWidget(_chooser);
    contentLayout->addStretch(1);

    // The content scrolls when the screen is too low for it.
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("contentScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    _scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget() turned it on
    _scroll->viewport()->setAutoFillBackground(false);

    auto *clear = new QPushButton(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("clearButton"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    _applyButton = new QPushButton;
    _applyButton->setObjectName(QStringLiteral("applyButton"));
    _applyButton->setProperty("filled", true);
    // With auto-default off, no button becomes the default that Return presses when it takes
    // focus.
    for (QPushButton *button : {clear, cancel, _applyButton})
        button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(_applyButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(_scroll, 1);
    layout->addSpacing(2);
    layout->addLayout(buttons);

    // Only the first stroke after a clear changes state; later strokes return at once.
    connect(_pad, &SignaturePad::strokeFinished, this, [this] {
        if (_hasDrawing)
            return;
        _hasDrawing = true;
        _refresh();
    });
    connect(_sealSwitch, &QCheckBox::toggled, this, [this](bool on) {
        _useCertificate = on;
        _refresh();
    });
    // Rebuilding the list blocks this signal (see _showCertificates), so only the user's choices
    // and direct setCurrentIndex calls reach _select.
    connect(_certificateBox, &QComboBox::currentIndexChanged, this, &SignatureDialog::_select);
    // Both buttons run the same creation coroutine; it checks that the dialog still exists after
    // each await.
    connect(
        createOne, &QPushButton::clicked, this, [this] { startDetached(_createCertificate()); });
    connect(createAnother, &QPushButton::clicked, this,
        [this] { startDetached(_createCertificate()); });
    connect(clear, &QPushButton::clicked, this, &SignatureDialog::_clear);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_applyButton, &QPushButton::clicked, this, &SignatureDialog::_apply);

    // Sets the first visibility and apply state before any certificate list has arrived.
    _refresh();
    startDetached(_loadCertificates());
}

SignatureDialog::~SignatureDialog() = default;

bool SignatureDialog::_canApply() const
{
    if (!_hasDrawing)
        return false;
    // Without sealing, a drawing is enough; with sealing, a selected certificate that has not
    // expired is also needed.
    return !_useCertificate || (_selectedCertificate && !_selectedCertificate->isExpired());
}

void SignatureDialog::_refresh()
{
    // The switch stays locked while the list loads.
    _sealSwitch->setEnabled(!_loadingCertificates);
    _progress->setVisible(_useCertificate && _loadingCertificates);
    // The empty box and the chooser never show together, and neither shows until sealing is on and
    // loading has finished.
    _emptyBox->setVisible(_useCertificate && !_loadingCertificates && _certificates.isEmpty());
    _chooser->setVisible(_useCertificate && !_loadingCertificates && !_certificates.isEmpty());
    _applyButton->setText(_useCertificate ? QStringLiteral("Sign with certificate")
                                          : QStringLiteral("Use signature"));
    _applyButton->setEnabled(_canApply());
    // Runs last, because the visibility changes above alter the content's height.
    _fitContent();
}

// The dialog grows to show the whole content, up to two thirds of the screen's height; beyond
// that the content scrolls.
void SignatureDialog::_fitContent()
{
    int wanted = _scroll->widget()->sizeHint().height();
    if (const QScreen *screen = this->screen())
        wanted = std::min(wanted, screen->availableGeometry().height() * 2 / 3);
    _scroll->setMinimumHeight(wanted);
}

void SignatureDialog::_clear()
{
    _pad->clear();
    // Disables apply again until a new stroke is finished.
    _hasDrawing = false;
    _refresh();
}

void SignatureDialog::_select(int index)
{
    // Index -1 (nothing current), an index past the list or an expired entry leaves nothing
    // selected, which disables apply while sealing.
    const bool choosable
        = index >= 0 && index < _certificates.size() && !_certificates[index].isExpired();
    _selectedCertificate = choosable ? std::optional(_certificates[index]) : std::nullopt;
    _refresh();
}

// Fills the drop-down from _certificates; expired entries are shown in the error colour and
// cannot be chosen. The entry of _selectedCertificate is the current one.
void SignatureDialog::_showCertificates()
{
    auto *model = static_cast<QStandardItemModel *>(_certificateBox->model());
    // Blocks currentIndexChanged during the clear, the appends and setCurrentIndex, so _select
    // does not run and _selectedCertificate stays as it was.
    const QSignalBlocker quiet(_certificateBox);
    model->clear();
    int current = -1;
    for (qsizetype i = 0; i < _certificates.size(); ++i) {
        const SigningCertificate &certificate = _certificates[i];
        auto *item = new QStandardItem(entryText(certificate));
        item->setToolTip(certificate.commonName);
        if (certificate.isExpired()) {
            // Expired rows can be seen but cannot be picked.
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            item->setForeground(QColor::fromRgba(theme::error));
        }
        model->appendRow(item);
        if (_selectedCertificate && certificate.id == _selectedCertificate->id)
            current = int(i);
    }
    // Stays -1 when the selected certificate is not in the list, which leaves the box blank.
    _certificateBox->setCurrentIndex(current);
}

QCoro::Task<> SignatureDialog::_loadCertificates()
{
    // The dialog may be destroyed while the listing is awaited; members are touched only after
    // checking the pointer.
    const QPointer<SignatureDialog> self(this);
    QCoro::Task<QList<SigningCertificate>> listing = _source.listQuietly();
    const QList<SigningCertificate> certificates = co_await listing;
    if (!self)
        co_return;
    _certificates = certificates;
    _loadingCertificates = false;
    // The list is newest first: the newest one still valid is the natural choice.
    _selectedCertificate.reset();
    for (const SigningCertificate &certificate : std::as_const(_certificates)) {
        // If none is valid, nothing is selected and apply stays off while sealing.
        if (!certificate.isExpired()) {
            _selectedCertificate = certificate;
            break;
        }
    }
    _showCertificates();
    _refresh();
    Q_EMIT certificatesLoaded();
}

QCoro::Task<> SignatureDialog::_createCertificate()
{
    const QPointer<SignatureDialog> self(this);
    QCoro::Task<std::optional<SigningCertificate>> asking
        = CreateCertificateDialog::ask(this, _source);
    const std::optional<SigningCertificate> created = co_await asking;
    if (!self || !created)
        co_return;
    // Reloads so the new certificate is in the list before it is selected by its id.
    QCoro::Task<> loading = _loadCertificates();
    co_await loading;
    if (!self)
        co_return;
    for (qsizetype i = 0; i < _certificates.size(); ++i) {
        if (_certificates[i].id == created->id)
            _certificateBox->setCurrentIndex(int(i));
    }
    // Turns sealing on; when it was off, toggled runs _refresh.
    _sealSwitch->setChecked(true);
    AppToast::success(this, QStringLiteral("Certificate for %1 created").arg(created->commonName));
}

void SignatureDialog::_apply()
{
    if (!_canApply())
        return;
    const QByteArray png = _pad->toPng();
    // An empty image aborts without closing the dialog.
    if (png.isEmpty())
        return;
    SignatureRequest request;
    request.imageBytes = png;
    // The certificate and reason are filled in only when sealing; otherwise they keep
    // SignatureRequest's defaults.
    if (_useCertificate) {
        request.certificate = _selectedCertificate;
        // Surrounding spaces are trimmed before the reason is stored.
        request.reason = _reasonController->text().trimmed();
    }
    // Kept on the dialog so the caller can read it after accept.
    _request = request;
    accept();
}

} // namespace papyrion
