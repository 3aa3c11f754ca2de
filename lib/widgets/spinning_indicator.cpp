/*
 * Draws a 270-degree arc in the primary colour that a looping animation turns once a second. Each
 * value change of the animation repaints the widget. The show and hide events start and stop the
 * animation, so it runs only while the widget is visible.
 */
#include "widgets/spinning_indicator.h"

#include "widgets/theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace papyrion {

namespace {

constexpr int turnMs = 1000;
constexpr int arcDegrees = 270;

} // namespace

SpinningIndicator::SpinningIndicator(int diameter, qreal strokeWidth, QWidget *parent)
    : QWidget(parent)
    , _strokeWidth(strokeWidth)
    , _turn(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    // Clicks and hovers pass through to whatever lies under the indicator.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Working"));
    _turn->setStartValue(0.0);
    _turn->setEndValue(360.0);
    _turn->setDuration(turnMs);
    // A loop count of -1 repeats without end, so only hideEvent stops the turning.
    _turn->setLoopCount(-1);
    connect(_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

SpinningIndicator::~SpinningIndicator() = default;

bool SpinningIndicator::isSpinning() const
{
    return _turn->state() == QAbstractAnimation::Running;
}

void SpinningIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _turn->start();
}

void SpinningIndicator::hideEvent(QHideEvent *event)
{
    _turn->stop();
    QWidget::hideEvent(event);
}

void SpinningIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgba(theme::primary), _strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The pen is centred on the path, so insetting by half its width keeps the stroke inside the
    // widget; a 3 px stroke puts the circle 1.5 px in from each edge.
    const qreal inset = _strokeWidth / 2;
    const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt counts angles in sixteenths of a degree, counter-clockwise.
    const int start = -int(_turn->currentValue().toDouble() * 16);
    // At value 90, start is -1440, a quarter turn clockwise from three o'clock, and the arc spans
    // 4320 sixteenths from there.
    painter.drawArc(circle, start, arcDegrees * 16);
}

} // namespace papyrion
