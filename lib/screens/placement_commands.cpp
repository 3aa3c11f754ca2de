#include "screens/placement_commands.h"

#include "widgets/app_toast.h"

namespace papyrion {

PlacementCommands::PlacementCommands(QWidget *host, QObject *parent)
    : QObject(parent)
    , _host(host)
{ }

PlacementCommands::~PlacementCommands() = default;

// Placing signatures, stamps and notes comes with the signature and stamp dialogs.
QCoro::Task<> PlacementCommands::startSignature()
{
    AppToast::info(_host, QStringLiteral("Not available yet."));
    co_return;
}

QCoro::Task<> PlacementCommands::startStamp()
{
    AppToast::info(_host, QStringLiteral("Not available yet."));
    co_return;
}

QCoro::Task<> PlacementCommands::startNote()
{
    AppToast::info(_host, QStringLiteral("Not available yet."));
    co_return;
}

void PlacementCommands::reset()
{
    _mode = PlacementMode::none;
    _signatureRequest.reset();
    _stampPreset.reset();
    _hoverPosition.reset();
    Q_EMIT changed();
}

void PlacementCommands::setHoverPosition(std::optional<QPointF> position)
{
    if (position == _hoverPosition)
        return;
    _hoverPosition = position;
    Q_EMIT changed();
}

void PlacementCommands::onDocumentTap(int, QPointF) { }

bool PlacementCommands::onDocumentPointerSignal(QWheelEvent *)
{
    return false;
}

} // namespace papyrion
