/*
 * Implements the overlays laid over the document area. ProgressStrip draws either a filled
 * fraction or a segment that loops across the bar. BusyOverlay dims the area and centres a card
 * holding the strip, the message, a percentage and Cancel. DropOverlay dims the area during a drag
 * with an icon and a message. The strip's animation runs only while the strip is visible and has
 * no fraction, and that condition is checked again on every fraction change, show and hide.
 * BusyOverlay passes progress on to its strip and shows the percentage and Cancel only when a
 * value is given.
 */
#include "widgets/document_overlays.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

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

// Colours are ARGB. An alpha of 0xB3 is about 70 % opaque and 0xCC about 80 %.
constexpr QRgb busyScrim = 0xB30A0C10;
constexpr QRgb dropScrim = 0xCC0B1220;
constexpr QRgb dropForeground = 0xB3FFFFFF; // white at 70 %
constexpr int stripWidth = 240;
constexpr int stripHeight = 4;
constexpr double slideWidth = 0.3; // of the bar, while indeterminate

} // namespace

// ---- ProgressStrip ----

ProgressStrip::ProgressStrip(QWidget *parent)
    : QWidget(parent)
    , _slide(new QVariantAnimation(this))
{
    setFixedSize(stripWidth, stripHeight);
    // The animation produces a value from 0 to 1 over 1400 ms and repeats it indefinitely (loop
    // count -1). Each new value triggers a repaint.
    _slide->setStartValue(0.0);
    _slide->setEndValue(1.0);
    _slide->setDuration(1400);
    _slide->setLoopCount(-1);
    connect(_slide, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setAccessibleName(QStringLiteral("Progress"));
}

ProgressStrip::~ProgressStrip()
{
    // Stops the animation before the QWidget base destructor deletes it as a child.
    _slide->stop();
}

void ProgressStrip::setFraction(std::optional<double> fraction)
{
    // Non-finite input becomes 0, and every value is clamped to 0…1; for example, 1.7 becomes 1
    // and NaN becomes 0. The comparison then skips the work when the clamped value is unchanged,
    // and two empty optionals also count as equal.
    if (fraction)
        fraction = std::clamp(std::isfinite(*fraction) ? *fraction : 0.0, 0.0, 1.0);
    if (fraction == _fraction)
        return;
    _fraction = fraction;
    updateAnimation();
    update();
}

bool ProgressStrip::isAnimating() const
{
    return _slide->state() == QAbstractAnimation::Running;
}

void ProgressStrip::updateAnimation()
{
    // The slide runs only while it can be seen, so a hidden overlay costs nothing.
    if (!_fraction && isVisible())
        _slide->start();
    else
        _slide->stop();
}

// Visibility is part of the animation's condition, so showing and hiding both re-evaluate it.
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
    // A radius of half the height gives both the track and the fill fully round ends.
    const qreal radius = track.height() / 2;
    painter.setBrush(QColor::fromRgba(theme::surfaceContainerHigh));
    painter.drawRoundedRect(track, radius, radius);

    QRectF fill;
    if (_fraction) {
        fill = QRectF(0, 0, track.width() * *_fraction, track.height());
    } else {
        // The segment enters from the left and leaves on the right.
        const double at = _slide->currentValue().toDouble() * (1 + slideWidth) - slideWidth;
        // At value 0 the segment starts at -0.3 of the width, wholly off to the left. At 1 it
        // starts at 1.0, just past the right edge. On the 240-pixel strip, 0.5 gives 0.35 × 240 =
        // 84 to 156. intersected clips whatever falls outside the track.
        fill = QRectF(track.width() * at, 0, track.width() * slideWidth, track.height())
                   .intersected(track);
    }
    // Nothing is drawn at fraction 0 or while the segment is entirely outside the track.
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
    // QColor::name() yields #RRGGBB, so only the colours' RGB parts reach the style sheet.
    card->setStyleSheet(QStringLiteral("#busyCard { background: %1; border: 1px solid %2;"
                                       " border-radius: 14px; }")
                            .arg(QColor::fromRgba(theme::surfaceContainer).name(),
                                QColor::fromRgba(theme::outlineVariant).name()));
    // The shadow effect is parented to the card, so it is deleted together with the card.
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 110));
    card->setGraphicsEffect(shadow);

    _bar = new ProgressStrip(card);
    _bar->setObjectName(QStringLiteral("busyProgress"));
    _message = new QLabel(card);
    _message->setObjectName(QStringLiteral("busyMessage"));
    _message->setFont(theme::sizedFont(this, 13.5));
    _message->setAlignment(Qt::AlignCenter);
    theme::setTextColor(_message, theme::onSurface);
    _percent = new QLabel(card);
    _percent->setObjectName(QStringLiteral("busyPercent"));
    QFont percentFont = font();
    percentFont.setPixelSize(12);
    _percent->setFont(percentFont);
    _percent->setAlignment(Qt::AlignCenter);
    theme::setTextColor(_percent, theme::onSurfaceVariant);
    _cancel = new QPushButton(QStringLiteral("Cancel"), card);
    _cancel->setObjectName(QStringLiteral("busyCancel"));
    connect(_cancel, &QPushButton::clicked, this, &BusyOverlay::cancelClicked);

    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(28, 24, 28, 20);
    cardLayout->setSpacing(14);
    cardLayout->addWidget(_bar, 0, Qt::AlignHCenter);
    cardLayout->addWidget(_message, 0, Qt::AlignHCenter);
    cardLayout->addWidget(_percent, 0, Qt::AlignHCenter);
    cardLayout->addWidget(_cancel, 0, Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(card, 0, Qt::AlignCenter);
    layout->addStretch(1);
}

void BusyOverlay::setState(const QString &message, std::optional<double> progress)
{
    _message->setText(message);
    _bar->setFraction(progress);
    if (progress) {
        // Non-finite progress shows as 0 %. For example, 0.426 gives lround(42.6) = 43 and the
        // label reads 43%.
        const double fraction = std::isfinite(*progress) ? *progress : 0.0;
        _percent->setText(QString::number(std::lround(fraction * 100)) + QLatin1Char('%'));
    }
    // The percentage and Cancel share one condition. An operation with no progress value therefore
    // shows neither.
    _percent->setVisible(progress.has_value());
    _cancel->setVisible(progress.has_value());
}

void BusyOverlay::paintEvent(QPaintEvent *)
{
    // Only the scrim is painted here; the card child paints itself on top of it.
    QPainter(this).fillRect(rect(), QColor::fromRgba(busyScrim));
}

// ---- DropOverlay ----

DropOverlay::DropOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dropOverlay"));
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("dropIcon"));
    // The icon is rendered once, at the device pixel ratio the widget has during construction.
    icon->setPixmap(icons::pixmap(
        QStringLiteral("download"), 48, QColor::fromRgba(dropForeground), devicePixelRatioF()));
    _message = new QLabel(this);
    _message->setObjectName(QStringLiteral("dropMessage"));
    QFont messageFont = font();
    messageFont.setPixelSize(16);
    _message->setFont(messageFont);
    theme::setTextColor(_message, 0xFFFFFFFF);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(_message, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // Sets the initial no-document message through the same method later calls use.
    setDocumentOpen(false);
}

void DropOverlay::setDocumentOpen(bool open)
{
    _message->setText(open ? QStringLiteral("Drop to open, or drop several to merge")
                           : QStringLiteral("Drop a PDF to open it"));
}

void DropOverlay::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgba(dropScrim));
}

} // namespace papyrion
