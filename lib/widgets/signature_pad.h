#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>

class QPainter;

namespace papyrion {

// A white pad that turns pointer strokes (mouse, pen, touch) into smooth black lines: quadratic
// curves through the midpoints of the sampled points, as wide as maximumStrokeWidth when the
// pointer moves slowly and down to minimumStrokeWidth when it moves fast. A tap leaves a dot.
// Widths and positions are logical pixels.
class SignaturePad : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal minimumStrokeWidth = 1.5;
    static constexpr qreal maximumStrokeWidth = 4.0;

    explicit SignaturePad(QWidget *parent = nullptr);
    ~SignaturePad() override;

    bool isEmpty() const { return _strokes.isEmpty(); }
    void clear();

    // The whole pad, strokes on white, at one image pixel per logical pixel (no border).
    QImage toImage() const;
    // toImage() as PNG; empty when encoding fails.
    QByteArray toPng() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // A stroke or a tap ended with the pointer released.
    void strokeFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;

private:
    struct StrokePoint
    {
        QPointF position;
        qreal width;
    };
    using Stroke = QList<StrokePoint>;

    void beginStroke(const QPointF &position, quint64 timestamp);
    void extendStroke(const QPointF &position, quint64 timestamp);
    void endStroke(const QPointF &position, quint64 timestamp);
    void paintStrokes(QPainter &painter) const;
    static void paintStroke(QPainter &painter, const Stroke &stroke);

    QList<Stroke> _strokes;
    bool _drawing = false;
    quint64 _lastTimestamp = 0;
    qreal _velocity = 0; // smoothed, logical pixels per millisecond
};

} // namespace papyrion
