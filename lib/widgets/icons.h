#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;

namespace papyrion::icons {

// Icons are glyphs of the embedded Material Icons font, named by their design names
// ("check_circle", "rotate_right", ...), which the font turns into one glyph each.

// The icon font at a size in logical pixels.
QFont font(int pixelSize);

// True when the font has an icon of that name.
bool exists(const QString &name);

// Draws the icon centred in rect, as large as its shorter side.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);

// The icon as a square pixmap of size logical pixels for the given device pixel ratio.
QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0);

// The icon for buttons and actions: normal in color, disabled at 38 % opacity.
QIcon icon(const QString &name, const QColor &color, int size = 20);

} // namespace papyrion::icons
