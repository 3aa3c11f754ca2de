#include "widgets/document_overlays.h"

#include "app.h"
#include "widgets/icons.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace papyrion {

namespace {

constexpr QRgb busyScrim = 0xB30A0C10;
constexpr QRgb dropScrim = 0xCC0B1220;
constexpr QRgb dropForeground = 0xB3FFFFFF; // white at 70 %
constexpr int stripWidth = 240;
constexpr int stripHeight = 4;
constexpr double slideWidth = 0.3; // of the bar, while indeterminate

QFont sizedFont(const QWidget *widget, qreal pixelSize)
{
    QFont font = widget->font();
    font.setPointSizeF(pixelSize * 72.0 / widget->logicalDpiY());
    return font;
}

void setColor(QWidget *widget, QRgb color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    widget->setPalette(palette);
}

} // namespace

// ---- ProgressStrip ----

ProgressStrip::ProgressStrip(QWidget *parent)
    : QWidget(parent)
    , m_slide(new QVariantAnimation(this))
{
    setFixedSize(stripWidth, stripHeight);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setDuration(1400);
    m_slide->setLoopCount(-1);
    connect(m_slide, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setAccessibleName(QStringLiteral("Progress"));
}

ProgressStrip::~ProgressStrip()
{
    m_slide->stop();
}

void ProgressStrip::setFraction(std::optional<double> fraction)
{
    if (fraction)
        fraction = std::clamp(std::isfinite(*fraction) ? *fraction : 0.0, 0.0, 1.0);
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    updateAnimation();
    update();
}

bool ProgressStrip::isAnimating() const
{
    return m_slide->state() == QAbstractAnimation::Running;
}

void ProgressStrip::updateAnimation()
{
    // The slide runs only while it can be seen, so a hidden overlay costs nothing.
    if (!m_fraction && isVisible())
        m_slide->start();
    else
        m_slide->stop();
}

void ProgressStrip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void ProgressStrip::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void ProgressStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    const qreal radius = track.height() / 2;
    painter.setBrush(QColor::fromRgba(theme::surfaceContainerHigh));
    painter.drawRoundedRect(track, radius, radius);

    QRectF fill;
    if (m_fraction) {
        fill = QRectF(0, 0, track.width() * *m_fraction, track.height());
    } else {
        // The segment enters from the left and leaves on the right.
        const double at = m_slide->currentValue().toDouble() * (1 + slideWidth) - slideWidth;
        fill = QRectF(track.width() * at, 0, track.width() * slideWidth, track.height())
                   .intersected(track);
    }
    if (fill.width() <= 0)
        return;
    painter.setBrush(QColor::fromRgba(theme::primary));
    painter.drawRoundedRect(fill, radius, radius);
}

// ---- BusyOverlay ----

BusyOverlay::BusyOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("busyOverlay"));

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("busyCard"));
    card->setStyleSheet(QStringLiteral("#busyCard { background: %1; border: 1px solid %2;"
                                       " border-radius: 14px; }")
                            .arg(QColor::fromRgba(theme::surfaceContainer).name(),
                                QColor::fromRgba(theme::outlineVariant).name()));
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 110));
    card->setGraphicsEffect(shadow);

    m_bar = new ProgressStrip(card);
    m_bar->setObjectName(QStringLiteral("busyProgress"));
    m_message = new QLabel(card);
    m_message->setObjectName(QStringLiteral("busyMessage"));
    m_message->setFont(sizedFont(this, 13.5));
    m_message->setAlignment(Qt::AlignCenter);
    setColor(m_message, theme::onSurface);
    m_percent = new QLabel(card);
    m_percent->setObjectName(QStringLiteral("busyPercent"));
    QFont percentFont = font();
    percentFont.setPixelSize(12);
    m_percent->setFont(percentFont);
    m_percent->setAlignment(Qt::AlignCenter);
    setColor(m_percent, theme::onSurfaceVariant);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), card);
    m_cancel->setObjectName(QStringLiteral("busyCancel"));
    connect(m_cancel, &QPushButton::clicked, this, &BusyOverlay::cancelClicked);

    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(28, 24, 28, 20);
    cardLayout->setSpacing(14);
    cardLayout->addWidget(m_bar, 0, Qt::AlignHCenter);
    cardLayout->addWidget(m_message, 0, Qt::AlignHCenter);
    cardLayout->addWidget(m_percent, 0, Qt::AlignHCenter);
    cardLayout->addWidget(m_cancel, 0, Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(card, 0, Qt::AlignCenter);
    layout->addStretch(1);
}

void BusyOverlay::setState(const QString &message, std::optional<double> progress)
{
    m_message->setText(message);
    m_bar->setFraction(progress);
    if (progress) {
        const double fraction = std::isfinite(*progress) ? *progress : 0.0;
        m_percent->setText(QString::number(std::lround(fraction * 100)) + QLatin1Char('%'));
    }
    m_percent->setVisible(progress.has_value());
    m_cancel->setVisible(progress.has_value());
}

void BusyOverlay::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(busyScrim));
}

// ---- DropOverlay ----

DropOverlay::DropOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dropOverlay"));
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("dropIcon"));
    icon->setPixmap(icons::pixmap(
        QStringLiteral("download"), 48, QColor::fromRgba(dropForeground), devicePixelRatioF()));
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("dropMessage"));
    QFont messageFont = font();
    messageFont.setPixelSize(16);
    m_message->setFont(messageFont);
    setColor(m_message, 0xFFFFFFFF);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(m_message, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    setDocumentOpen(false);
}

void DropOverlay::setDocumentOpen(bool open)
{
    m_message->setText(open ? QStringLiteral("Drop to open, or drop several to merge")
                            : QStringLiteral("Drop a PDF to open it"));
}

void DropOverlay::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(dropScrim));
}

} // namespace papyrion
