/*
 * Shows a QLabel's text cut with a trailing ellipsis to the label's contents width, and asks for
 * zero minimum width, so a layout can shrink the label to any size while text() keeps the whole
 * string.
 */
#include "widgets/eliding_label.h"

#include <QPainter>

namespace papyrion {

ElidingLabel::ElidingLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidingLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

bool ElidingLabel::isElided() const
{
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void ElidingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setPen(palette().color(foregroundRole()));
    // The ellipsis is recomputed at each paint from the current width, so resizing the label needs
    // no extra bookkeeping.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, shown);
}

} // namespace papyrion
