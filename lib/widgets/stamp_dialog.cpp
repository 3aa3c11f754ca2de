/*
 * Lays the stamp presets out as a grid of custom-painted buttons inside a fixed-size scroll area.
 * Each StampCell paints its preset's coloured border, icon and label. Clicking a cell stores a
 * copy of that preset in the dialog and accepts it. Every cell takes its fixed size from one
 * column width derived from the content size, so all cells are equal. Cancel rejects and leaves
 * the stored preset empty.
 */
#include "widgets/stamp_dialog.h"

#include "widgets/dialog_result.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace papyrion {

namespace {

constexpr QSize contentSize(540, 420);
constexpr int columns = 3;
constexpr int gap = 12;
constexpr int scrollBarReserve = 12; // the grid stays clear of the vertical scroll bar
// (540 - 12 - 2 * 12) / 3 = 168 px per column; three columns, two gaps and the reserve add back up
// to 540.
constexpr int cellWidth = (contentSize.width() - scrollBarReserve - (columns - 1) * gap) / columns;
constexpr qreal borderWidth = 2.5;
constexpr qreal cornerRadius = 8;
constexpr int glyphSize = 22;
constexpr int iconGap = 8;
constexpr int marginX = 8;
constexpr int marginY = 6;

QFont labelFont(const QWidget *widget)
{
    QFont font = widget->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

// ---- StampCell ----

StampCell::StampCell(const StampPreset &preset, QWidget *parent)
    : QAbstractButton(parent)
    , _preset(preset)
{
    setObjectName(QStringLiteral("stampCell"));
    setText(preset.label);
    setAccessibleName(preset.label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The size is fixed at the hint so the grid layout never stretches a cell past its planned
    // column width.
    setFixedSize(sizeHint());
}

QSize StampCell::sizeHint() const
{
    // 168 / 1.9 = 88.4, rounded to 88, so each cell is 168 by 88.
    return {cellWidth, int(std::lround(cellWidth / aspectRatio))};
}

void StampCell::keyPressEvent(QKeyEvent *event)
{
    // Space is a button's own key; Enter chooses as well.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // animateClick() shows the pressed look briefly and then emits clicked(), the same signal
        // the pointer gives, so Enter reaches the dialog's handler.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void StampCell::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StampCell::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void StampCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = _preset.color;
    const qreal inset = borderWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QColor fill = color;
    // Pressed wins over hover or focus: alpha 0.22 while down, 0.12 while hovered or focused,
    // otherwise no fill.
    fill.setAlphaF(isDown() ? 0.22 : (_hovered || hasFocus()) ? 0.12 : 0.0);
    painter.setBrush(fill);
    QPen pen(color, borderWidth);
    if (hasFocus())
        pen.setWidthF(borderWidth + 1);
    painter.setPen(pen);
    painter.drawRoundedRect(box, cornerRadius, cornerRadius);

    // The icon, a gap and the label, centred together; a long label wraps.
    const QRect inner = rect().adjusted(marginX, marginY, -marginX, -marginY);
    const QFont font = labelFont(this);
    const QFontMetrics metrics(font);
    // With a 168 px cell the inner box is 152 px wide, which leaves 152 - 22 - 8 = 122 px for the
    // label before it wraps.
    const int textRoom = inner.width() - glyphSize - iconGap;
    const QRect textBounds = metrics.boundingRect(
        QRect(0, 0, textRoom, inner.height()), Qt::AlignCenter | Qt::TextWordWrap, _preset.label);
    const int rowWidth = glyphSize + iconGap + textBounds.width();
    // Half of the space the row does not use goes to its left, so the icon and the label are
    // centred as one unit.
    const int left = inner.left() + (inner.width() - rowWidth) / 2;
    const int middle = inner.center().y();
    icons::paint(
        painter, QRectF(left, middle - glyphSize / 2.0, glyphSize, glyphSize), _preset.icon, color);
    painter.setFont(font);
    painter.setPen(color);
    // The label is drawn in a rect of its own measured size, right of the icon and centred on the
    // same middle line, so wrapped lines stay level with the glyph.
    painter.drawText(QRect(left + glyphSize + iconGap, middle - textBounds.height() / 2,
                         textBounds.width(), textBounds.height()),
        Qt::AlignCenter | Qt::TextWordWrap, _preset.label);
}

// ---- StampDialog ----

StampDialog::StampDialog(QWidget *parent)
    : QDialog(parent)
{
    const QString heading = QStringLiteral("Choose a stamp");
    setObjectName(QStringLiteral("stampDialog"));
    setWindowTitle(heading);
    setModal(true);

    QLabel *title = dialogTitle(heading);

    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("stampGrid"));
    auto *gridLayout = new QGridLayout(grid);
    // The right margin keeps the cells out of the strip the vertical scroll bar may take.
    gridLayout->setContentsMargins(0, 0, scrollBarReserve, 0);
    gridLayout->setSpacing(gap);
    const QList<StampPreset> &presets = stampPresets();
    for (qsizetype i = 0; i < presets.size(); ++i) {
        auto *cell = new StampCell(presets[i]);
        // Index i fills row i / 3 and column i % 3; the fifth preset, index 4, lands in row 1,
        // column 1.
        gridLayout->addWidget(cell, int(i / columns), int(i % columns));
        // Each lambda captures its own copy of the preset, so the value it stores does not depend
        // on the presets list afterwards.
        connect(cell, &StampCell::clicked, this, [this, preset = presets[i]] {
            _preset = preset;
            accept();
        });
    }
    // An empty row that takes all spare height keeps the cells packed at the top when they do not
    // fill the scroll area.
    gridLayout->setRowStretch(gridLayout->rowCount(), 1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("stampScroll"));
    scroll->setFixedSize(contentSize);
    // Lets the grid take the viewport's width, so the columns match the width they were sized for.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(grid);
    grid->setAutoFillBackground(false); // setWidget() turned it on
    // With both the grid and the viewport unfilled, the dialog's own background shows behind the
    // cells.
    scroll->viewport()->setAutoFillBackground(false);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Not an auto-default button, so Enter in the dialog does not press Cancel.
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(scroll);
    layout->addSpacing(2);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

StampDialog::~StampDialog() = default;

} // namespace papyrion
