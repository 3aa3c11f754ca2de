#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QWidget;

// The dark theme: colour roles, sizes, text styles and the application-wide style. Every screen,
// dialog, toast and panel draws with these.
namespace papyrion::theme {

// Colour roles (ARGB).
inline constexpr QRgb seed = 0xFF1E3A8A;
inline constexpr QRgb primary = 0xFF5B8DEF; // focused fields, progress bars, selected items
inline constexpr QRgb onPrimary = 0xFFFFFFFF;
inline constexpr QRgb surface = 0xFF15181E; // panels
inline constexpr QRgb onSurface = 0xFFE8EBF0; // main text and icons
inline constexpr QRgb onSurfaceVariant = 0xFF98A1B0; // secondary text
inline constexpr QRgb surfaceContainerLow = 0xFF15181E;
inline constexpr QRgb surfaceContainer = 0xFF1B1F27; // toolbar, dialogs, menus, overlay cards
inline constexpr QRgb surfaceContainerHigh = 0xFF232833; // hover fills, tooltips
inline constexpr QRgb surfaceContainerHighest = 0xFF232833;
inline constexpr QRgb outlineVariant = 0xFF2A303B; // hairline borders and dividers
inline constexpr QRgb error = 0xFFF87171;
inline constexpr QRgb scaffoldBackground = 0xFF0E1014; // behind everything; text field fill

inline constexpr int iconSize = 20;
inline constexpr int topBarHeight = 52;
inline constexpr int tooltipDelayMs = 450;
inline constexpr int themeChangeAnimationMs = 200;

// The text styles that differ from the base text of a widget.
enum class TextRole {
    secondary, // 12 px, on-surface-variant colour, line height 1.45
    emphasis, // weight 600, letter spacing -0.3
    dialogTitle, // 17 px, weight 600, letter spacing -0.2, on-surface colour
};

// Gives label the font and colour of role.
void setTextRole(QLabel *label, TextRole role);

// The widget's font at pixelSize logical pixels, which may be fractional (13.5): QFont takes
// whole pixel sizes only, so the size goes through points at the widget's logical resolution.
QFont sizedFont(const QWidget *widget, qreal pixelSize);

// Sets the colour of the widget's text (its palette's WindowText); argb keeps its alpha.
void setTextColor(QWidget *widget, QRgb argb);

// Installs the theme application-wide: style, palette, style sheet, fonts, English (US) locale.
// Safe to call more than once. Needs a QApplication.
void apply();

} // namespace papyrion::theme
