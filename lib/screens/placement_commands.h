#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QWheelEvent;

namespace papyrion {

struct SignatureRequest; // made by the signature dialog
struct StampPreset; // made by the stamp dialog

// What the next click on a page places.
enum class PlacementMode { none, note, stamp, signature };

// Placing signatures, stamps and notes on a page: the mode, what waits to be placed, its size
// and rotation, and the pointer over the document area while placing. Interface thread.
class PlacementCommands : public QObject
{
    Q_OBJECT

public:
    // Toasts are shown over host.
    explicit PlacementCommands(QWidget *host, QObject *parent = nullptr);
    ~PlacementCommands() override;

    QCoro::Task<> startSignature();
    QCoro::Task<> startStamp();
    QCoro::Task<> startNote();
    // Leaves placement mode: clears the mode, the pending signature or stamp and the hover point.
    void reset();

    PlacementMode mode() const { return _mode; }
    bool isPlacing() const { return _mode != PlacementMode::none; }
    std::optional<QPointF> hoverPosition() const { return _hoverPosition; }
    // Logical pixels over the document area; none when the pointer left it.
    void setHoverPosition(std::optional<QPointF> position);
    double documentAreaWidth() const { return _documentAreaWidth; }
    void setDocumentAreaWidth(double width) { _documentAreaWidth = width; }
    double placementWidth() const { return _placementWidth; } // fraction of the page width
    double placementRotation() const { return _placementRotation; } // degrees, clockwise

    // A click on a page of the viewer: page 1-based, position in page points.
    void onDocumentTap(int page, QPointF position);
    // A wheel turned over the document area; true when it was used (the viewer then does not
    // scroll or zoom).
    bool onDocumentPointerSignal(QWheelEvent *event);

Q_SIGNALS:
    void changed();

private:
    QPointer<QWidget> _host;
    PlacementMode _mode = PlacementMode::none;
    std::shared_ptr<const SignatureRequest> _signatureRequest; // null = none
    std::shared_ptr<const StampPreset> _stampPreset; // null = none
    double _placementWidth = 0.4;
    double _documentAreaWidth = 0;
    double _placementRotation = -8;
    std::optional<QPointF> _hoverPosition;
};

} // namespace papyrion
