#pragma once

#include "pdf/page_index.h"
#include "services/placement_ratio.h"
#include "services/signature_service.h"
#include "services/stamp_presets.h"
#include "widgets/signature_dialog.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QWheelEvent;

#include "screens/editor_context.h"

namespace papyrion {

class DocumentController;
class EditRunner;
struct PageInfo;

// What the next click on a page places.
enum class PlacementMode { none, note, stamp, signature };

// What a click places, taken when it happens: the mode, the stamp or signature waiting, and
// the size and rotation chosen while placing.
struct PendingPlacement
{
    PlacementMode mode = PlacementMode::none;
    std::optional<StampPreset> preset;
    std::optional<SignatureRequest> request;
    double width = 0.4; // fraction of the page's width as shown
    double rotation = 0; // degrees, clockwise as shown
};

// Placing signatures, stamps and notes on a page by pointing at it: the mode, what waits to be
// placed, its size and rotation (Shift+wheel, Ctrl/Cmd+wheel), the pointer over the document
// area, and the click that places the item as a new version. Interface thread.
class PlacementCommands : public QObject
{
    Q_OBJECT

public:
    explicit PlacementCommands(const EditorContext &context);
    ~PlacementCommands() override;

    // Ask for a signature (or a stamp) and enter its mode; a cancelled dialog changes nothing.
    QCoro::Task<> startSignature();
    QCoro::Task<> startStamp();
    void startNote();
    // Enter a mode with what the dialogs answered: a stamp at 40 % and -8°; a signature upright
    // at 34 % when it seals with a certificate, else 30 %.
    void beginStamp(const StampPreset &preset);
    void beginSignature(const SignatureRequest &request);
    // Leaves placement mode: clears the mode, the pending signature or stamp and the hover point.
    // Size and rotation stay.
    void reset();

    PlacementMode mode() const { return _mode; }
    bool isPlacing() const { return _mode != PlacementMode::none; }
    const std::optional<StampPreset> &stampPreset() const { return _stampPreset; }
    const std::optional<SignatureRequest> &signatureRequest() const { return _signatureRequest; }
    std::optional<QPointF> hoverPosition() const { return _hoverPosition; }
    // Logical pixels over the document area; none when the pointer left it.
    void setHoverPosition(std::optional<QPointF> position);
    double documentAreaWidth() const { return _documentAreaWidth; }
    void setDocumentAreaWidth(double width) { _documentAreaWidth = width; }
    double placementWidth() const { return _placementWidth; } // fraction of the page width
    double placementRotation() const { return _placementRotation; } // degrees, clockwise

    // The banner's instruction ("Click to place APPROVED") and, except for a note, its readout
    // ("40% · -8°   ⇧scroll size · ⌃scroll rotate"); empty while not placing.
    QString instruction() const;
    QString readout() const;

    // A click on a page of the viewer: position in points of the page's frame.
    // Ends the mode at once, then places what was pending.
    void onDocumentTap(PageIndex page, QPointF position);
    // A wheel turned over the document area; true when it was used (the viewer then does not
    // scroll or zoom).
    bool onDocumentPointerSignal(QWheelEvent *event);
    // Wheel distance d (120 per notch) with Shift (size) or Ctrl/Cmd (rotation) held.
    bool turnWheel(double distance, bool shift, bool control);

    // Runs the edit for pending on a page (0-based) at position (points of the page's frame).
    QCoro::Task<> applyPlacement(PendingPlacement pending, PageIndex page, QPointF position);
    // position as fractions of the page's width and height, each held to 0.05 … 0.95; the page's
    // centre when the page's shape is not known.
    PlacementRatio ratioFor(PageIndex page, QPointF position) const;

    // Where an item shown on screen at widthShown (fraction of the page's width as shown) and
    // rotationShown (degrees) lands in the frame the engine draws in, on a page of that shape:
    // a page shown turned has its width and its angle turned too.
    static PlacementRatio unturned(
        PlacementRatio ratio, const PageInfo &page, double widthShown, double rotationShown);
    // A point of the page's frame as fractions of the page as it is shown.
    static QPointF shownFraction(const PageInfo &page, QPointF position);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> _placeNote(PageIndex pageIndex, QPointF position);
    QCoro::Task<> _placeStamp(PendingPlacement pending, PageIndex pageIndex, QPointF position);
    QCoro::Task<> _placeSignature(PendingPlacement pending, PageIndex pageIndex, QPointF position);
    std::optional<PageInfo> _pageInfo(PageIndex pageIndex) const;

    DocumentController *_document;
    EditRunner *_runner;
    QPointer<QWidget> _host;
    std::shared_ptr<CertificateService> _certificates;
    PlacementMode _mode = PlacementMode::none;
    std::optional<SignatureRequest> _signatureRequest;
    std::optional<StampPreset> _stampPreset;
    double _placementWidth = 0.4;
    double _documentAreaWidth = 0;
    double _placementRotation = -8;
    std::optional<QPointF> _hoverPosition;
};

} // namespace papyrion
