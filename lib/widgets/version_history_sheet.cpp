/*
 * Shows the controller's versions in a modal sheet. Each version becomes a list item whose label,
 * subtitle and current flag sit in item roles, and VersionRowDelegate paints them with its own
 * icons. A click or activation calls _choose, which asks the controller to jump to that row, emits
 * versionRestored with the label when the jump succeeds, and closes the sheet. A null controller
 * gives an empty list, no discarded note and a history size of zero.
 */
#include "widgets/version_history_sheet.h"

#include "services/counted.h"
#include "services/document_controller.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace papyrion {

namespace {

// Custom roles from Qt::UserRole up, so they do not collide with Qt's own roles; the constructor
// writes and the delegate reads the same pair.
constexpr int subtitleRole = Qt::UserRole;
constexpr int currentRole = Qt::UserRole + 1;

constexpr QRgb checkGreen = 0xFF4CAF50;
constexpr int rowHeight = 60;
constexpr int sidePadding = 16;
constexpr int iconSize = 20;
constexpr int iconGap = 10;
constexpr int cornerRadius = 8;

// Material "check_circle" on a 24-unit grid: a disc with the check mark cut out of it.
void paintCheckCircle(QPainter &painter, const QRectF &box, const QColor &color)
{
    // Scales the 24-unit grid to the box: for the 20-pixel icon box unit is about 0.83, so the
    // disc's radius of 10 units is about 8.3 pixels.
    const qreal unit = box.width() / 24.0;
    const auto at = [&](qreal x, qreal y) { return box.topLeft() + QPointF(x * unit, y * unit); };
    QPainterPath disc;
    disc.addEllipse(at(12, 12), 10 * unit, 10 * unit);
    QPainterPath check;
    check.moveTo(at(7.2, 12.4));
    check.lineTo(at(10.4, 15.6));
    check.lineTo(at(16.8, 9.2));
    QPainterPathStroker stroker;
    stroker.setWidth(2.2 * unit);
    stroker.setCapStyle(Qt::SquareCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    // Subtracting the stroked outline of the check from the disc leaves the mark as a hole,
    // through which the row's fill shows.
    painter.fillPath(disc.subtracted(stroker.createStroke(check)), color);
}

// Material "history" on a 24-unit grid: a clock face drawn as an arc that ends in an arrow.
void paintHistory(QPainter &painter, const QRectF &box, const QColor &color)
{
    const qreal unit = box.width() / 24.0;
    const auto at = [&](qreal x, qreal y) { return box.topLeft() + QPointF(x * unit, y * unit); };
    painter.save();
    painter.setPen(QPen(color, 2 * unit, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath face;
    const QRectF circle(at(5, 4), QSizeF(16 * unit, 16 * unit));
    // The arc starts at the circle's leftmost point and sweeps 315 degrees clockwise, leaving a
    // 45-degree gap on the lower left; the triangle drawn below sits at that start point as the
    // arrowhead.
    face.arcMoveTo(circle, 180);
    face.arcTo(circle, 180, -315);
    painter.drawPath(face);
    painter.setPen(QPen(color, 1.6 * unit, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // The clock's hands: one stroke up from the centre and one down to the right.
    painter.drawPolyline(QPolygonF({at(12.6, 8), at(12.6, 12.6), at(16.4, 14.9)}));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(QPolygonF({at(1.5, 11.6), at(8.5, 11.6), at(5, 15.6)}));
    painter.restore();
}

// One version per row: leading icon, label, and "{timestamp} · {size}" below it. The current
// version's row is drawn selected.
class VersionRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows take the list's width; only their height is asked for.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {0, rowHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        const QPalette &palette = option.palette;
        const bool current = index.data(currentRole).toBool();
        // Insetting each 60-pixel row by one pixel at top and bottom leaves a 2-pixel gap between
        // the rounded fills of neighbouring rows.
        const QRectF row = QRectF(option.rect).adjusted(0, 1, 0, -1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);

        QColor fill = Qt::transparent;
        // The current row's tint wins over hover, so hovering the current version does not change
        // its fill.
        if (current) {
            fill = palette.color(QPalette::Highlight);
            fill.setAlphaF(0.13f);
        } else if (option.state & QStyle::State_MouseOver) {
            fill = palette.color(QPalette::Text);
            fill.setAlphaF(0.06f);
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(row, cornerRadius, cornerRadius);
        // The focus ring is drawn over any fill, the current one included; the half-pixel inset
        // puts the 1-pixel pen on pixel centres so it stays crisp.
        if (option.state & QStyle::State_HasFocus) {
            QColor ring = palette.color(QPalette::Highlight);
            ring.setAlphaF(0.6f);
            painter->setPen(QPen(ring, 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(
                row.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
        }

        // The icon is centred vertically: in a row from y 1 to 59 the centre is 30, so the
        // 20-pixel icon spans y 20 to 40.
        const QRectF icon(
            row.left() + sidePadding, row.center().y() - iconSize / 2.0, iconSize, iconSize);
        if (current)
            paintCheckCircle(*painter, icon, QColor::fromRgba(checkGreen));
        else
            paintHistory(*painter, icon, palette.color(QPalette::Text));

        const qreal textLeft = icon.right() + iconGap;
        // For a row starting at x 0 and W wide, the icon spans 16 to 36, text starts at 46, and
        // textWidth is W - 62.
        const qreal textWidth = row.right() - sidePadding - textLeft;
        QFont titleFont = option.font;
        QFont subtitleFont = option.font;
        subtitleFont.setPixelSize(12);
        const QFontMetricsF titleMetrics(titleFont);
        const QFontMetricsF subtitleMetrics(subtitleFont);
        // Centres the block of title, 2-pixel gap and subtitle on the row's middle.
        const qreal top
            = row.center().y() - (titleMetrics.height() + 2 + subtitleMetrics.height()) / 2.0;

        painter->setFont(titleFont);
        painter->setPen(palette.color(current ? QPalette::Highlight : QPalette::Text));
        // The title is cut with an ellipsis at textWidth so a long label never runs past the right
        // padding.
        const QString title = titleMetrics.elidedText(
            index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth);
        painter->drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, title);

        painter->setFont(subtitleFont);
        painter->setPen(palette.color(QPalette::PlaceholderText));
        painter->drawText(
            QRectF(textLeft, top + titleMetrics.height() + 2, textWidth, subtitleMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, index.data(subtitleRole).toString());
        painter->restore();
    }
};

// The small body text style: 12 pixels in the secondary text colour.
QLabel *smallBodyLabel(const QString &text, const QString &objectName)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    // The placeholder text colour serves as the secondary text colour here.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

VersionHistorySheet::VersionHistorySheet(DocumentController *controller, QWidget *parent)
    : QDialog(parent)
    , _controller(controller)
{
    const QString heading = QStringLiteral("Version history");
    setWindowTitle(heading);
    setModal(true);

    auto *title = new QLabel(heading);
    title->setObjectName(QStringLiteral("title"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    title->setFont(titleFont);
    title->setForegroundRole(QPalette::WindowText);

    auto *content = new QWidget;
    // The content has a fixed size; the list gets stretch 1 below, so it takes whatever height the
    // notes leave.
    content->setFixedSize(480, 440);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(10);

    // Without a controller: no versions, no current row (-1), nothing discarded.
    const QList<DocumentVersion> versions
        = controller ? controller->versions() : QList<DocumentVersion> {};
    const int currentIndex = controller ? controller->currentIndex() : -1;
    const int discarded = controller ? controller->discardedVersions() : 0;
    // The note appears only when something was discarded, with "was" for exactly one and "were"
    // for any other count.
    if (discarded > 0)
        contentLayout->addWidget(smallBodyLabel(counted(discarded, QStringLiteral("older version"))
                + (discarded == 1 ? QStringLiteral(" was") : QStringLiteral(" were"))
                + QStringLiteral(" discarded to stay inside the memory budget."),
            QStringLiteral("discardedNote")));

    _list = new QListWidget;
    _list->setObjectName(QStringLiteral("versionList"));
    _list->setItemDelegate(new VersionRowDelegate(_list));
    _list->setFrameShape(QFrame::NoFrame);
    _list->viewport()->setBackgroundRole(QPalette::Window);
    // With no selection, the highlight comes only from the delegate's current flag and not from
    // Qt's selection.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Uniform sizes fit the delegate, whose height is the same for every row.
    _list->setUniformItemSizes(true);
    _list->setMouseTracking(true);
    for (int i = 0; i < versions.size(); ++i) {
        const DocumentVersion &version = versions.at(i);
        const QString subtitle
            = QStringLiteral("%1 · %2").arg(DocumentController::formatTimestamp(version.timestamp),
                DocumentController::formatBytes(version.sizeInBytes()));
        auto *item = new QListWidgetItem(version.label, _list);
        item->setData(subtitleRole, subtitle);
        // Rows keep the controller's order, so a row index is also a version index, both here and
        // in _choose.
        item->setData(currentRole, i == currentIndex);
        item->setData(Qt::AccessibleDescriptionRole,
            i == currentIndex ? subtitle + QStringLiteral(", current version") : subtitle);
    }
    // The bounds check skips -1 and any index past the end of the list.
    if (currentIndex >= 0 && currentIndex < _list->count()) {
        _list->setCurrentRow(currentIndex);
        _list->scrollToItem(_list->item(currentIndex));
    }
    // Both signals lead to _choose; a click can also activate, and _chosen makes the second call
    // do nothing.
    connect(_list, &QListWidget::clicked, this,
        [this](const QModelIndex &index) { _choose(index.row()); });
    connect(_list, &QListWidget::activated, this,
        [this](const QModelIndex &index) { _choose(index.row()); });
    contentLayout->addWidget(_list, 1);

    const qint64 historyBytes = controller ? controller->historyBytes() : 0;
    contentLayout->addWidget(smallBodyLabel(
        QStringLiteral("History in memory: %1").arg(DocumentController::formatBytes(historyBytes)),
        QStringLiteral("historySize")));

    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    // Close only rejects: no jump is made and versionRestored is not emitted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(title);
    layout->addWidget(content);
    layout->addWidget(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Focus on the list lets the arrow keys and Enter (activated) work at once.
    _list->setFocus();
}

QString VersionHistorySheet::restoredMessage(const QString &label)
{
    // A label "Draft" gives "Restored: Draft".
    return QStringLiteral("Restored: %1").arg(label);
}

// Moves the controller to the chosen row and closes; a second choice (a click that also
// activates) is ignored.
void VersionHistorySheet::_choose(int index)
{
    // Only the first choice counts.
    if (_chosen)
        return;
    _chosen = true;
    // The signal needs a controller and a jump that returned true; the label is read from the
    // controller after the jump. The sheet is accepted in every case.
    if (_controller && _controller->jumpToVersion(index))
        Q_EMIT versionRestored(_controller->versions().at(index).label);
    accept();
}

} // namespace papyrion
