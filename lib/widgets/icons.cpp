/*
 * Loads the embedded icon font once and builds fonts, drawn glyphs, pixmaps and icons from it.
 * family registers the font on its first call and keeps its family name; font applies that family
 * at a pixel size; paint draws a name as text, which the font shows as one glyph; pixmap and icon
 * render that onto transparent squares.
 */
#include "widgets/icons.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

namespace papyrion::icons {

namespace {

QString family()
{
    // The lambda runs only on the first call; when the font does not load, the cached family is
    // empty and exists reports false for every name.
    static const QString name = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/papyrion/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    return name;
}

} // namespace

QFont font(int pixelSize)
{
    QFont f(family());
    f.setPixelSize(pixelSize);
    // Without merging, a name is never drawn from some other font, so the width test in exists
    // measures this font alone.
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

bool exists(const QString &name)
{
    // A known name becomes a single glyph one em wide; anything else stays a run of letters.
    if (name.isEmpty() || family().isEmpty())
        return false;
    const QFontMetricsF metrics(font(48));
    // One em at 48 px plus half a pixel of slack; a name the font lacks is laid out as several
    // letters and measures wider.
    return metrics.horizontalAdvance(name) <= 48.5;
}

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    const qreal side = std::min(rect.width(), rect.height());
    painter.save();
    // Keeps the pixel size at least 1 for rects under half a pixel on their shorter side.
    painter.setFont(font(std::max(1, qRound(side))));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, name);
    painter.restore();
}

QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    // The buffer is in device pixels: size 20 at ratio 2 gives 40 by 40, painted in 20 by 20
    // logical coordinates.
    QPixmap result(QSize(size, size) * devicePixelRatio);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, QRectF(0, 0, size, size), name, color);
    return result;
}

QIcon icon(const QString &name, const QColor &color, int size)
{
    QIcon result;
    QColor disabled = color;
    // The disabled alpha is 38 % of the colour's own, so an opaque colour becomes 0.38.
    disabled.setAlphaF(color.alphaF() * 0.38f);
    for (const qreal ratio : {1.0, 2.0}) {
        result.addPixmap(pixmap(name, size, color, ratio), QIcon::Normal);
        result.addPixmap(pixmap(name, size, disabled, ratio), QIcon::Disabled);
    }
    return result;
}

} // namespace papyrion::icons
