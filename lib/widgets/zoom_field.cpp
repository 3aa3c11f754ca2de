/*
 * Builds the toolbar zoom control: a line edit that shows the current percentage and takes a typed
 * one, and a drop-down button whose menu holds the two fit actions and fixed sizes. Neither the
 * field nor the menu changes the zoom; both only emit percentRequested, and the field shows
 * whatever setPercent last stored. An event filter on the field puts that value back on focus loss
 * or Escape, and selects the whole text on the first click.
 */
#include "widgets/zoom_field.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>

#include <cmath>

namespace papyrion {

ZoomField::ZoomField(QAction *fitWidth, QAction *fitPage, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("zoomField"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 0, 0);
    row->setSpacing(0);

    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("zoomPercentField"));
    _field->setAlignment(Qt::AlignCenter);
    _field->setAccessibleName(QStringLiteral("Zoom"));
    _field->setToolTip(QStringLiteral("Zoom: type a percentage and press Enter"));
    // Wide enough for "0000 %", the longest text parse accepts before any decimals, plus 16 px of
    // padding.
    _field->setFixedWidth(_field->fontMetrics().horizontalAdvance(QStringLiteral("0000 %")) + 16);
    _field->installEventFilter(this);
    row->addWidget(_field);

    _menuButton = new QToolButton(this);
    _menuButton->setObjectName(QStringLiteral("zoomMenuButton"));
    _menuButton->setAutoRaise(true);
    _menuButton->setIcon(
        icons::icon(QStringLiteral("arrow_drop_down"), QColor::fromRgba(theme::onSurface)));
    _menuButton->setToolTip(QStringLiteral("Zoom sizes"));
    _menuButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(_menuButton);
    menu->addAction(fitWidth);
    menu->addAction(fitPage);
    menu->addSeparator();
    for (const int size : {50, 75, 100, 125, 150, 200, 300, 400}) {
        menu->addAction(QStringLiteral("%1 %").arg(size), this,
            [this, size] { Q_EMIT percentRequested(size); });
    }
    _menuButton->setMenu(menu);
    row->addWidget(_menuButton);

    connect(_field, &QLineEdit::returnPressed, this, &ZoomField::submit);
    // Starts hidden with an empty field until a document supplies a percentage.
    setPercent(std::nullopt);
}

QString ZoomField::text(double percent)
{
    // Rounds half away from zero: 125.4 shows as "125 %", 99.5 as "100 %".
    return QStringLiteral("%1 %").arg(std::lround(percent));
}

std::optional<double> ZoomField::parse(const QString &typed)
{
    // Accepts one to four digits with optional decimals, an optional % sign and surrounding
    // spaces; "10000", "-5" and "1e3" fail the match, while "0" matches and is turned away below.
    static const QRegularExpression number(
        QStringLiteral("^\\s*(\\d{1,4}(?:\\.\\d+)?)\\s*%?\\s*$"));
    const QRegularExpressionMatch match = number.match(typed);
    if (!match.hasMatch())
        return std::nullopt;
    const double percent = match.captured(1).toDouble();
    if (percent <= 0)
        return std::nullopt;
    return percent;
}

// While the user is typing, only the stored value changes; it reaches the field on the next focus
// loss, Escape or submit.
void ZoomField::setPercent(std::optional<double> percent)
{
    _percent = percent;
    setVisible(percent.has_value());
    if (!_field->hasFocus())
        showPercent();
}

void ZoomField::showPercent()
{
    _field->setText(_percent ? text(*_percent) : QString());
}

void ZoomField::submit()
{
    // Text that does not parse emits nothing, but the field is still reset to the last stored
    // percentage.
    const std::optional<double> wanted = parse(_field->text());
    if (wanted)
        Q_EMIT percentRequested(*wanted);
    // The zoom reached, which the limits may have held.
    showPercent();
    // Selected so another number can be typed straight over it.
    _field->selectAll();
}

bool ZoomField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _field) {
        // Focus loss is not consumed, so the field still handles it normally after the text is
        // restored.
        if (event->type() == QEvent::FocusOut) {
            showPercent();
        } else if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            showPercent();
            _field->clearFocus();
            // Consuming the key stops the field from handling Escape itself.
            return true;
        } else if (event->type() == QEvent::MouseButtonPress && !_field->hasFocus()) {
            // A click on the percentage selects it, ready to type over.
            _field->setFocus(Qt::MouseFocusReason);
            _field->selectAll();
            // Consuming the press keeps the field from placing the cursor, which would clear the
            // selection just made.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace papyrion
