/*
 * Builds the toolbar's square icon buttons and the divider between their groups. A button's icon
 * is rebuilt as one QIcon holding a normal and a disabled pixmap at two pixel ratios, but only
 * when its icon name or its active flag changes. Qt then picks the disabled pixmap by itself while
 * the button is disabled. The divider paints a centred one-pixel line.
 */
#include "widgets/toolbar_button.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QPainter>

namespace papyrion {

namespace {

constexpr int buttonSide = 34;
constexpr int dividerIndent = 10;

} // namespace

ToolbarButton::ToolbarButton(const QString &iconName, const QString &toolTip, QWidget *parent)
    : QToolButton(parent)
    , _iconName(iconName)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(buttonSide, buttonSide);
    setIconSize(QSize(theme::iconSize, theme::iconSize));
    updateIcon();
}

void ToolbarButton::setIconName(const QString &name)
{
    // Same name: returns early so the pixmaps are not rendered again for nothing.
    if (name == _iconName)
        return;
    _iconName = name;
    updateIcon();
}

void ToolbarButton::setState(bool enabled, bool active)
{
    // Only a change of the active flag needs new pixmaps; a change of enabled alone does not,
    // because the QIcon already holds a Disabled pixmap that Qt shows on its own.
    const bool iconChanges = active != _active;
    _active = active;
    setEnabled(enabled);
    if (iconChanges)
        updateIcon();
}

void ToolbarButton::updateIcon()
{
    // Greyed while disabled whatever the active flag; the accent only while active and enabled.
    const QColor normal = QColor::fromRgba(_active ? theme::primary : theme::onSurface);
    QColor disabled = QColor::fromRgba(theme::onSurface);
    disabled.setAlphaF(0.38f);
    QIcon result;
    // Pixmaps at device pixel ratios 1 and 2 keep the icon sharp on high-density screens as well
    // as normal ones.
    for (const qreal ratio : {1.0, 2.0}) {
        result.addPixmap(icons::pixmap(_iconName, theme::iconSize, normal, ratio), QIcon::Normal);
        result.addPixmap(
            icons::pixmap(_iconName, theme::iconSize, disabled, ratio), QIcon::Disabled);
    }
    setIcon(result);
}

ToolbarDivider::ToolbarDivider(QWidget *parent)
    : QWidget(parent)
{
    setFixedWidth(20);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void ToolbarDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // With the fixed width of 20 the line sits at x = 10; at the 52-pixel size hint it runs from y
    // = 10 to y = 42, 32 pixels tall.
    const int x = width() / 2;
    painter.fillRect(QRect(x, dividerIndent, 1, height() - 2 * dividerIndent),
        QColor::fromRgba(theme::outlineVariant));
}

} // namespace papyrion
