/*
 * Implements the editor's document area. It paints a radial backdrop, keeps every added layer the
 * same size as itself, and turns pointer and wheel events from itself and from watched widgets
 * into its own signals. Layers and watched widgets are held through QPointer, and null entries are
 * purged before use, so deleted widgets drop out without being unregistered. The tracking flag
 * drives mouse tracking and the cursor together. setViewer swaps the PDF viewer by making it the
 * lowest layer and watching its viewport.
 */
#include "widgets/document_area.h"

#include "widgets/pdf_viewer_view.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QWheelEvent>

namespace papyrion {

namespace {

constexpr QRgb backdropCentre = 0xFF181C24;
constexpr QRgb backdropEdge = 0xFF0E1014;
constexpr qreal backdropRadius = 1.4;

} // namespace

DocumentArea::DocumentArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("documentArea"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DocumentArea::addLayer(QWidget *layer)
{
    // The layer covers the area from the moment it is added, and resizeEvent keeps it that way
    // afterwards.
    layer->setParent(this);
    layer->setGeometry(rect());
    _layers.append(layer);
}

void DocumentArea::watch(QWidget *widget)
{
    // Nulls left by destroyed widgets are purged first. The contains check then keeps the filter
    // from being installed twice on one widget.
    _watched.removeAll(nullptr);
    if (!widget || _watched.contains(widget))
        return;
    _watched.append(widget);
    widget->installEventFilter(this);
    applyTracking(widget);
}

void DocumentArea::setTracking(bool tracking)
{
    if (tracking == _tracking)
        return;
    _tracking = tracking;
    applyTracking(this);
    _watched.removeAll(nullptr);
    for (const QPointer<QWidget> &widget : std::as_const(_watched))
        applyTracking(widget);
}

void DocumentArea::applyTracking(QWidget *widget)
{
    // A watched widget keeps the tracking it has: the viewer follows the pointer for its
    // annotations' bubbles. The filter reports moves only while tracking.
    if (_tracking || widget == this)
        widget->setMouseTracking(_tracking);
    // Unlike mouse tracking, the cursor is set or unset on every widget passed in, the watched
    // ones included.
    if (_tracking)
        widget->setCursor(Qt::CrossCursor);
    else
        widget->unsetCursor();
}

bool DocumentArea::pointerInside() const
{
    // Uses the global cursor position rather than the event. A Leave also arrives when the pointer
    // moves from the area onto a watched child still inside it, and only a pointer that is truly
    // outside should report pointerLeft.
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

void DocumentArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPointF topCentre(width() / 2.0, 0);
    // For an 800×600 area, the gradient is centred at (400, 0) with a radius of 1.4 × 800 = 1120
    // pixels, so the edge colour is reached beyond the bottom corners.
    QRadialGradient gradient(topCentre, backdropRadius * std::max(width(), height()));
    gradient.setColorAt(0, QColor::fromRgba(backdropCentre));
    gradient.setColorAt(1, QColor::fromRgba(backdropEdge));
    painter.fillRect(rect(), gradient);
}

void DocumentArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Layers that have been deleted are dropped before the loop, so only live widgets are resized.
    _layers.removeAll(nullptr);
    for (const QPointer<QWidget> &layer : std::as_const(_layers))
        layer->setGeometry(rect());
    Q_EMIT widthChanged(width());
}

void DocumentArea::mouseMoveEvent(QMouseEvent *event)
{
    if (_tracking)
        Q_EMIT pointerMoved(event->position());
    QWidget::mouseMoveEvent(event);
}

void DocumentArea::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (_tracking && !pointerInside())
        Q_EMIT pointerLeft();
}

bool DocumentArea::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
        if (_tracking) {
            const auto *move = static_cast<QMouseEvent *>(event);
            // The watched widget's local position is mapped into the area's coordinates. For
            // example, a viewport placed at (0, 40) that reports (10, 5) gives (10, 45).
            Q_EMIT pointerMoved(widget->mapTo(this, move->position()));
        }
        break;
    case QEvent::Leave:
        if (_tracking && !pointerInside())
            Q_EMIT pointerLeft();
        break;
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // The event is cleared before emitting so that a slot's accept() can be detected. If a
        // slot accepts it, the filter swallows the event. If not, the accepted flag is restored
        // and the watched widget handles it normally.
        wheel->ignore();
        Q_EMIT wheelTurned(wheel);
        if (wheel->isAccepted())
            return true;
        wheel->accept(); // the watched widget decides for itself
        break;
    }
    default:
        break;
    }
    return false;
}

void DocumentArea::setViewer(PdfViewerView *viewer, qint64 revision)
{
    // The old viewer is cut off only when a different one takes its place. disconnect() drops all
    // its connections at once, and deleteLater waits for the event loop before deleting it.
    if (PdfViewerView *old = _viewer.data(); old && old != viewer) {
        old->disconnect();
        old->hide();
        old->deleteLater();
    }
    _viewer = viewer;
    // Without a viewer the revision resets to -1, the value viewerRevision reports for "none".
    _viewerRevision = viewer ? revision : -1;
    if (!viewer)
        return;
    addLayer(viewer);
    // Layers added earlier would otherwise sit beneath the newly added viewer; lower() moves it to
    // the bottom of the stack.
    viewer->lower();
    watch(viewer->viewport());
    viewer->show();
}

} // namespace papyrion
