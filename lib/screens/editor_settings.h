#pragma once

#include "widgets/pdf_viewer_controller.h"

#include <QByteArray>

#include <optional>

namespace papyrion {

// What the editor remembers from one run to the next, in the platform's settings place (on Linux
// $XDG_CONFIG_HOME/Papyrion/Papyrion.conf, on macOS the application's preferences): the
// window's size, position and whether it was maximised, and the last zoom mode.
namespace editor_settings {

struct Zoom
{
    ZoomMode mode = ZoomMode::fitWidth;
    std::optional<double> percent; // for ZoomMode::custom
};

Zoom zoom();
void setZoom(const Zoom &zoom);
// As QWidget::saveGeometry writes it; empty when nothing was saved.
QByteArray windowPlacement();
void setWindowPlacement(const QByteArray &placement);

} // namespace editor_settings

} // namespace papyrion
