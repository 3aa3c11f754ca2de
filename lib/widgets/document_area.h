#pragma once

#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

namespace papyrion {

class PdfViewerView;

// The editor's document area: a radial backdrop (0xFF181C24 at the top centre to 0xFF0E1014,
// radius 1.4 × the area's larger side) under layers that each cover the whole area, stacked in
// the order they were added unless raised.
//
// While tracking is on (placement), the area shows the cross-hair cursor and reports every
// pointer movement over itself and the widgets it watches, in its own logical pixels, and the
// pointer leaving it. Wheel events over the watched widgets are reported whether or not tracking
// is on.
class DocumentArea : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentArea(QWidget *parent = nullptr);

    // Makes layer a child covering the area.
    void addLayer(QWidget *layer);
    // Reports pointer events of widget (a layer or one of its parts) as the area's own.
    void watch(QWidget *widget);
    bool isTracking() const { return _tracking; }

    // Shows viewer, made for the document's revision, under the other layers in place of the
    // viewer before; null shows none. The old one is cut off at once (its late reports belong to
    // a document no longer shown) and deleted once the signal it may be delivering is over.
    void setViewer(PdfViewerView *viewer, qint64 revision);
    PdfViewerView *viewer() const { return _viewer; }
    // The revision the viewer shows; -1 without one.
    qint64 viewerRevision() const { return _viewerRevision; }
    void setTracking(bool tracking);

Q_SIGNALS:
    // The area's width after a layout, in logical pixels.
    void widthChanged(int width);
    void pointerMoved(QPointF position);
    void pointerLeft();
    // Set wheel->accept() and the watched widget does not get it; it is ignored on arrival.
    void wheelTurned(QWheelEvent *wheel);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTracking(QWidget *widget);
    bool pointerInside() const;

    QList<QPointer<QWidget>> _layers;
    QList<QPointer<QWidget>> _watched;
    bool _tracking = false;
    QPointer<PdfViewerView> _viewer;
    qint64 _viewerRevision = -1;
};

} // namespace papyrion
