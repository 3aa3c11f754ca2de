#pragma once

#include <QColor>
#include <QSize>

namespace papyrion {

class AppView;

// Main window settings applied once at start-up, in logical pixels.
inline constexpr QSize initialWindowSize {1280, 860};
inline constexpr QSize minimumWindowSize {900, 640};
inline constexpr QRgb windowBackground = 0xFF0F1115;

// The library's entry, run once by the host after it has put view into its main window and
// registered the window service there. Brings the window up windowed at 1280 x 860, centred on
// the display under the pointer, with its minimum size, background and the title "Papyrion",
// shows and focuses it, then starts PapyrionApp inside view. The host then runs the event loop.
void runApp(AppView *view);

} // namespace papyrion
