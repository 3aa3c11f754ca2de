/*
 * Builds one row of the certificate list from a SigningCertificate, with expiry measured against
 * the given now. The row holds a status icon, the title, a subtitle shown only when it has text, a
 * validity line whose prefix and colour depend on expiry, a key icon for certificates also in the
 * identity store, and a delete button. The tile keeps its own copy of the certificate. It only
 * emits deleteRequested, so whoever receives that signal reads certificate() to learn which entry
 * to remove.
 */
#include "widgets/certificate_tile.h"

#include "services/counted.h"
#include "services/platform_words.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace papyrion {

namespace {

constexpr int leadingIconSize = 24;
constexpr int keyIconSize = 17;
constexpr int deleteIconSize = 19;

// Renders the named icon at the host's device pixel ratio and fixes the label to size logical
// pixels. The pixmap therefore carries enough physical pixels for high-density screens while
// taking the same room in the layout.
QLabel *iconLabel(const QString &name, int size, QRgb color, const QWidget *host)
{
    auto *label = new QLabel;
    label->setPixmap(icons::pixmap(name, size, QColor::fromRgba(color), host->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

CertificateTile::CertificateTile(
    const SigningCertificate &certificate, QWidget *parent, const QDateTime &now)
    : QWidget(parent)
    , _certificate(certificate)
{
    setObjectName(QStringLiteral("certificateTile"));
    setAccessibleName(certificate.commonName);
    // Both values are taken from the same now, so the icon, the prefix and the colour agree with
    // each other.
    const bool expired = certificate.isExpired(now);
    const qint64 daysLeft = certificate.daysRemaining(now);

    QLabel *leading = expired
        ? iconLabel(QStringLiteral("gpp_bad"), leadingIconSize, theme::error, this)
        : iconLabel(QStringLiteral("workspace_premium"), leadingIconSize, theme::primary, this);
    leading->setObjectName(expired ? QStringLiteral("expiredIcon") : QStringLiteral("validIcon"));

    auto *title = new QLabel(certificate.commonName);
    title->setObjectName(QStringLiteral("titleLine"));
    theme::setTextRole(title, theme::TextRole::emphasis);

    auto *subtitle = new QLabel(certificate.subtitle());
    subtitle->setObjectName(QStringLiteral("subtitleLine"));
    theme::setTextRole(subtitle, theme::TextRole::secondary);
    // Hidden when empty, so the vertical layout gives it no row and no extra spacing between title
    // and validity line.
    subtitle->setVisible(!certificate.subtitle().isEmpty());

    QString validity = certificate.validityLabel();
    QRgb validityColor = theme::onSurfaceVariant;
    // The expired check runs first, so it wins over the warning. With warningDays 29, a
    // certificate 29 days from expiry gets the "Expires in …" prefix in expiringSoonColor. One 30
    // days away keeps the plain label in onSurfaceVariant.
    if (expired) {
        validity = QStringLiteral("Expired · ") + validity;
        validityColor = theme::error;
    } else if (daysLeft <= warningDays) {
        validity = QStringLiteral("Expires in %1 · ").arg(counted(daysLeft, QStringLiteral("day")))
            + validity;
        validityColor = expiringSoonColor;
    }
    auto *validityLine = new QLabel(validity);
    validityLine->setObjectName(QStringLiteral("validityLine"));
    theme::setTextRole(validityLine, theme::TextRole::secondary);
    theme::setTextColor(validityLine, validityColor);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(title);
    lines->addWidget(subtitle);
    lines->addWidget(validityLine);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(14);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    row->addLayout(lines, 1);
    // The key icon is added only when inKeychain is set. It sits between the text column and the
    // delete button.
    if (certificate.inKeychain) {
        QLabel *key = iconLabel(QStringLiteral("key"), keyIconSize, theme::onSurfaceVariant, this);
        key->setObjectName(QStringLiteral("storedIcon"));
        key->setToolTip(QStringLiteral("Also stored in your ") + identityStoreWord());
        row->addWidget(key, 0, Qt::AlignVCenter);
    }
    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("deleteButton"));
    remove->setIcon(icons::icon(QStringLiteral("delete_outline"),
        QColor::fromRgba(theme::onSurfaceVariant), deleteIconSize));
    remove->setIconSize(QSize(deleteIconSize, deleteIconSize));
    remove->setToolTip(QStringLiteral("Delete"));
    remove->setAccessibleName(QStringLiteral("Delete"));
    row->addWidget(remove, 0, Qt::AlignVCenter);

    // clicked is forwarded with no argument. The receiver identifies the certificate through the
    // tile's certificate().
    connect(remove, &QToolButton::clicked, this, &CertificateTile::deleteRequested);
}

} // namespace papyrion
