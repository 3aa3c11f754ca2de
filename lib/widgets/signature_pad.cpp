#include "widgets/signature_pad.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabletEvent>

#include <algorithm>
#include <cmath>

namespace papyrion {

namespace {

constexpr qreal dotWidth
    = (SignaturePad::minimumStrokeWidth + SignaturePad::maximumStrokeWidth) / 2;
// Points closer than this to the previous one add nothing but noise to the curve.
constexpr qreal minimumDistance = 1.5;
// Share of the newest speed in the smoothed speed; the rest is the speed so far.
constexpr qreal velocityWeight = 0.7;
constexpr qreal borderRadius = 8;
constexpr QRgb borderColor = 0x42000000; // black at 26 %

// Slow strokes are wide, fast ones thin: the width falls as the speed (pixels per millisecond)
// rises and stays within the pad's limits.
qreal widthFor(qreal velocity)
{
    return std::clamp(SignaturePad::maximumStrokeWidth / (velocity + 1),
        SignaturePad::minimumStrokeWidth, SignaturePad::maximumStrokeWidth);
}

QPointF midpoint(const QPointF &a, const QPointF &b)
{
    return (a + b) / 2;
}

} // namespace

SignaturePad::SignaturePad(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("signaturePad"));
    setAccessibleName(QStringLiteral("Signature pad"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::CrossCursor);
}

SignaturePad::~SignaturePad() = default;

QSize SignaturePad::sizeHint() const
{
    return {480, 200};
}

void SignaturePad::clear()
{
    _strokes.clear();
    _drawing = false;
    update();
}

QImage SignaturePad::toImage() const
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintStrokes(painter);
    return image;
}

QByteArray SignaturePad::toPng() const
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!toImage().save(&buffer, "PNG"))
        return {};
    return png;
}

void SignaturePad::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, borderRadius, borderRadius);
    painter.fillPath(outline, Qt::white);
    painter.save();
    painter.setClipPath(outline);
    paintStrokes(painter);
    painter.restore();
    painter.setPen(QPen(QColor::fromRgba(borderColor), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

void SignaturePad::paintStrokes(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Stroke &stroke : _strokes)
        paintStroke(painter, stroke);
}

// One quadratic curve per sampled point, from the midpoint before it to the midpoint after it
// with the point as control; straight ends reach the first and last points. Each curve is laid
// down as short round-capped pieces whose width moves from one midpoint's width to the next.
void SignaturePad::paintStroke(QPainter &painter, const Stroke &stroke)
{
    if (stroke.isEmpty())
        return;
    if (stroke.size() == 1) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const qreal radius = stroke.first().width / 2;
        painter.drawEllipse(stroke.first().position, radius, radius);
        return;
    }
    QPen pen(Qt::black);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    const auto line = [&](const QPointF &from, const QPointF &to, qreal width) {
        pen.setWidthF(width);
        painter.setPen(pen);
        painter.drawLine(from, to);
    };
    const auto curve = [&](const QPointF &from, const QPointF &control, const QPointF &to,
                           qreal fromWidth, qreal toWidth) {
        const qreal length = QLineF(from, control).length() + QLineF(control, to).length();
        const int pieces = std::max(2, int(std::ceil(length / 2)));
        QPointF previous = from;
        for (int i = 1; i <= pieces; ++i) {
            const qreal t = qreal(i) / pieces;
            const QPointF next = (1 - t) * (1 - t) * from + 2 * (1 - t) * t * control + t * t * to;
            line(previous, next, fromWidth + (toWidth - fromWidth) * t);
            previous = next;
        }
    };

    const auto middleWidth = [&](int i) { return (stroke[i].width + stroke[i + 1].width) / 2; };
    QPointF start = midpoint(stroke[0].position, stroke[1].position);
    line(stroke[0].position, start, stroke[0].width);
    for (int i = 1; i + 1 < stroke.size(); ++i) {
        const QPointF end = midpoint(stroke[i].position, stroke[i + 1].position);
        curve(start, stroke[i].position, end, middleWidth(i - 1), middleWidth(i));
        start = end;
    }
    line(start, stroke.last().position, stroke.last().width);
}

void SignaturePad::beginStroke(const QPointF &position, quint64 timestamp)
{
    _drawing = true;
    _velocity = 0;
    _lastTimestamp = timestamp;
    _strokes.append(Stroke {{position, dotWidth}});
    update();
}

void SignaturePad::extendStroke(const QPointF &position, quint64 timestamp)
{
    if (!_drawing)
        return;
    Stroke &stroke = _strokes.last();
    const qreal distance = QLineF(stroke.last().position, position).length();
    if (distance < minimumDistance)
        return;
    const qreal elapsed = qreal(std::max<qint64>(1, qint64(timestamp - _lastTimestamp)));
    _lastTimestamp = timestamp;
    _velocity = velocityWeight * (distance / elapsed) + (1 - velocityWeight) * _velocity;
    const qreal width = widthFor(_velocity);
    if (stroke.size() == 1)
        stroke.first().width = width; // a line, not a dot: it starts as wide as it goes on
    stroke.append({position, width});
    update();
}

void SignaturePad::endStroke(const QPointF &position, quint64 timestamp)
{
    if (!_drawing)
        return;
    extendStroke(position, timestamp);
    _drawing = false;
    Q_EMIT strokeFinished();
}

void SignaturePad::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    beginStroke(event->position(), event->timestamp());
}

void SignaturePad::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        extendStroke(event->position(), event->timestamp());
}

void SignaturePad::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    endStroke(event->position(), event->timestamp());
}

// A pen is handled here rather than through the mouse events Qt would make of it, which arrive
// with fewer points.
void SignaturePad::tabletEvent(QTabletEvent *event)
{
    switch (event->type()) {
    case QEvent::TabletPress:
        beginStroke(event->position(), event->timestamp());
        break;
    case QEvent::TabletMove:
        extendStroke(event->position(), event->timestamp());
        break;
    case QEvent::TabletRelease:
        endStroke(event->position(), event->timestamp());
        break;
    default:
        return QWidget::tabletEvent(event);
    }
    event->accept();
}

} // namespace papyrion
