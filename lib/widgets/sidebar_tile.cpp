/*
 * Draws the tools sidebar: a section title in capitals and a custom-painted button row with an
 * icon and a label that is cut short with an ellipsis when space runs out. SidebarTile keeps its
 * own hovered and active flags beside Qt's enabled and pressed state, and paintEvent picks the
 * background, the focus ring and the colours from them. setState changes enablement, the active
 * flag and the tooltip together. The size hints and the painted layout use the same padding, icon
 * column and gap constants, so a change to one of them moves both.
 */
#include "widgets/sidebar_tile.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace papyrion {

namespace {

constexpr int tileHeight = 36;
constexpr int iconSide = 19;
constexpr int leadingWidth = 20; // the icon's column
constexpr int sidePadding = 12;
constexpr int iconGap = 10; // between the icon's column and the label
constexpr qreal labelPixelSize = 13.5;
constexpr qreal cornerRadius = 8;

// The given alpha, as a fraction, replaces whatever alpha the colour already had.
QColor withAlpha(QRgb rgb, qreal alpha)
{
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

SectionHeader::SectionHeader(const QString &label, QWidget *parent)
    : QLabel(label.toUpper(), parent)
{
    QFont headerFont = font();
    headerFont.setPixelSize(11);
    headerFont.setBold(true);
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    setFont(headerFont);
    theme::setTextColor(this, theme::onSurfaceVariant);
    // The side margins equal the tiles' padding, so a header's text lines up with the tiles'
    // icons.
    setContentsMargins(sidePadding, 16, sidePadding, 6);
}

SidebarTile::SidebarTile(const QString &iconName, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , _iconName(iconName)
{
    setText(label);
    setAccessibleName(label);
    // Only Tab gives focus, not a click, so the focus ring appears only for keyboard use.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarTile::setState(bool enabled, bool active, const QString &disabledHint)
{
    const QString hint = enabled ? QString() : disabledHint;
    // Nothing changes when the state is the same, which avoids a repaint. The tooltip is compared
    // with the hint that would be set, so a disabled tile with a new hint still gets the update.
    if (enabled == isEnabled() && active == _active && hint == toolTip())
        return;
    _active = active;
    setEnabled(enabled);
    setToolTip(hint);
    setAccessibleDescription(hint);
    update();
}

QFont SidebarTile::labelFont() const
{
    QFont result = theme::sizedFont(this, labelPixelSize);
    // The same condition that draws the row as selected in paintEvent.
    if (_active && isEnabled())
        result.setWeight(QFont::DemiBold);
    return result;
}

QSize SidebarTile::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // A label 80 pixels wide gives 24 + 20 + 10 + 80 = 134 by 36.
    return {
        sidePadding * 2 + leadingWidth + iconGap + metrics.horizontalAdvance(text()), tileHeight};
}

QSize SidebarTile::minimumSizeHint() const
{
    // Leaves room for the icon only; at this size the label is cut down to an ellipsis.
    return {sidePadding * 2 + leadingWidth, tileHeight};
}

void SidebarTile::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    _hovered = true;
    update();
}

void SidebarTile::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    _hovered = false;
    update();
}

void SidebarTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool selected = enabled && _active;

    // The half-pixel inset puts the 1-pixel focus pen on pixel centres, inside the widget.
    const QRectF row = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Selected wins over hover and press; a disabled row gets no background.
    if (selected)
        painter.setBrush(withAlpha(theme::primary, 0.13));
    else if (enabled && (_hovered || isDown()))
        painter.setBrush(QColor::fromRgba(theme::surfaceContainerHigh));
    else
        painter.setBrush(Qt::NoBrush);
    painter.setPen(hasFocus() ? QPen(withAlpha(theme::primary, 0.6), 1) : QPen(Qt::NoPen));
    painter.drawRoundedRect(row, cornerRadius, cornerRadius);

    QColor iconColor = QColor::fromRgba(selected ? theme::primary : theme::onSurface);
    QColor textColor = iconColor;
    if (!enabled) {
        iconColor = withAlpha(theme::onSurface, 0.30);
        textColor = withAlpha(theme::onSurface, 0.38);
    }
    // Centres the 19-pixel icon in the 20-pixel column: x 12.5, and y 8.5 in a 36-pixel row.
    const QRectF iconRect(sidePadding + (leadingWidth - iconSide) / 2.0,
        (height() - iconSide) / 2.0, iconSide, iconSide);
    icons::paint(painter, iconRect, _iconName, iconColor);

    const int textLeft = sidePadding + leadingWidth + iconGap;
    const QRect textRect(textLeft, 0, width() - textLeft - sidePadding, height());
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(textColor);
    // The label is cut at the right with an ellipsis so it fits between x 42 and the right
    // padding.
    const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

} // namespace papyrion
