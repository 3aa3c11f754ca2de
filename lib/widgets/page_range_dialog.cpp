/*
 * Implements the painted tile grid and the page range dialog built around it. The dialog keeps one
 * selection in two forms: _selected in the order pages were chosen, and _selectedSet for lookups
 * and painting. Every change goes through _setSelection, which refreshes the tiles, the counter
 * and the action button. Typing parses the text into a selection and leaves the text alone.
 * Clicks, Select all and the initial selection go the other way and rewrite the field, and
 * _syncingText keeps that rewrite from being parsed back. The grid works out its tile positions
 * from its current width on every paint and hit test.
 */
#include "widgets/page_range_dialog.h"

#include "services/counted.h"
#include "services/page_range.h"
#include "widgets/dialog_result.h"
#include "widgets/theme.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace papyrion {

namespace {

// The fill of a selected tile: the primary colour's container tone for the dark theme.
constexpr QRgb primaryContainer = 0xFF1F3A6E;
// Text colour of a selected tile, drawn on primaryContainer.
constexpr QRgb onPrimaryContainer = 0xFFDCE6FF;
// Corner radius of each tile's frame, in pixels.
constexpr double tileRadius = 6;

// The box that holds the field, the grid and the counter, in logical pixels.
constexpr QSize contentBox(540, 420);
// The smallest that box may become in a small window.
constexpr QSize smallestContentBox(260, 200);

} // namespace

// ---- The tile grid ----

PageTileGrid::PageTileGrid(int pageCount, QWidget *parent)
    : QWidget(parent)
    , _pageCount(std::max(0, pageCount))
{
    setObjectName(QStringLiteral("pageGrid"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the resizable scroll area give the grid exactly the height its current
    // width needs.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QFont tileFont = font();
    // A fixed pixel size keeps the page numbers one size whatever font the grid inherits.
    tileFont.setPixelSize(13);
    tileFont.setWeight(QFont::Medium);
    setFont(tileFont);
}

void PageTileGrid::setSelection(const QSet<int> &selected)
{
    _selected = selected;
    update();
}

QSizeF PageTileGrid::_tileSize(int width) const
{
    // At width 540 each tile is (540 - 7 * 8) / 8 = 60.5 wide and 60.5 / 1.3 ≈ 46.5 high. The max
    // stops a very narrow width from giving zero or negative tiles.
    const double tileWidth = std::max(1.0, (width - (columns - 1) * spacing) / double(columns));
    return {tileWidth, tileWidth / aspectRatio};
}

int PageTileGrid::heightForWidth(int width) const
{
    // Rounds up to whole rows: 17 pages give 3 rows, 3000 give 375, and 0 gives 0.
    const int rows = (_pageCount + columns - 1) / columns;
    if (rows == 0)
        return 0;
    // Gaps lie only between rows. With 3 rows of 46.5 this gives 3 * 46.5 + 2 * 8 = 155.5, and
    // ceil makes it 156 so the last row is not cut off.
    return int(std::ceil(rows * _tileSize(width).height() + (rows - 1) * spacing));
}

QSize PageTileGrid::sizeHint() const
{
    // The hint uses the dialog's content width of 540, so the scroll area starts out with the tile
    // size worked out above.
    const int width = contentBox.width();
    return {width, heightForWidth(width)};
}

QRect PageTileGrid::tileRect(int index) const
{
    if (index < 0 || index >= _pageCount)
        return {};
    const QSizeF tile = _tileSize(width());
    const int row = index / columns;
    const int column = index % columns;
    const QRectF area(column * (tile.width() + spacing), row * (tile.height() + spacing),
        tile.width(), tile.height());
    // toAlignedRect rounds outward to whole pixels, and the result is then trimmed by one pixel on
    // the right and bottom. tileAt uses it to reject points in the gaps, and the dialog uses it to
    // scroll a focused tile into view.
    return area.toAlignedRect().adjusted(0, 0, -1, -1);
}

int PageTileGrid::tileAt(QPoint point) const
{
    const QSizeF tile = _tileSize(width());
    // Negative coordinates would truncate to column or row 0 in the divisions below, so they are
    // rejected first.
    if (point.x() < 0 || point.y() < 0)
        return -1;
    // A column spans a tile plus a gap. With 60.5-wide tiles, x = 130 gives 130 / 68.5 = 1, so
    // column 1. x = 64 gives column 0 but lies in the gap, which the tileRect check rejects.
    const int column = int(point.x() / (tile.width() + spacing));
    const int row = int(point.y() / (tile.height() + spacing));
    const int index = row * columns + column;
    if (column >= columns || index >= _pageCount || !tileRect(index).contains(point))
        return -1; // past the last tile, or in a gap
    return index;
}

void PageTileGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF tile = _tileSize(width());
    const double rowHeight = tile.height() + spacing;
    // Only the rows in the exposed area are drawn.
    const int firstRow = std::max(0, int(event->rect().top() / rowHeight));
    const int lastRow = int(event->rect().bottom() / rowHeight);
    const int first = firstRow * columns;
    // With no pages last is -1, so the loop draws nothing.
    const int last = std::min(_pageCount - 1, (lastRow + 1) * columns - 1);

    for (int index = first; index <= last; ++index) {
        const int row = index / columns;
        const int column = index % columns;
        const QRectF area(
            column * (tile.width() + spacing), row * rowHeight, tile.width(), tile.height());
        const bool selected = _selected.contains(index);
        const bool focused = hasFocus() && index == _focusTile;
        // Selected and focused tiles get a thicker border. The frame is inset by half the pen
        // width so the stroke stays inside the tile's area.
        const double borderWidth = selected || focused ? 1.5 : 1.0;
        const QRectF frame
            = area.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);

        QColor fill = Qt::transparent;
        if (selected)
            fill = QColor::fromRgba(primaryContainer);
        else if (index == _hovered)
            fill = QColor::fromRgba(theme::surfaceContainerHigh);
        QColor border = QColor::fromRgba(selected ? theme::primary : theme::outlineVariant);
        // The focus colour replaces the selection colour so the keyboard position stays visible on
        // a selected tile.
        if (focused)
            border = QColor::fromRgba(theme::onSurface);
        painter.setPen(QPen(border, borderWidth));
        painter.setBrush(fill);
        painter.drawRoundedRect(frame, tileRadius, tileRadius);

        painter.setPen(QColor::fromRgba(selected ? onPrimaryContainer : theme::onSurface));
        // Tiles are 0-based; the numbers shown are 1-based.
        painter.drawText(area, Qt::AlignCenter, QString::number(index + 1));
    }
}

void PageTileGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Remembers the pressed tile for the release check. It also moves the keyboard focus tile
    // there, without emitting tileFocused.
    _pressed = tileAt(event->position().toPoint());
    if (_pressed >= 0) {
        _focusTile = _pressed;
        update();
    }
}

void PageTileGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int released = tileAt(event->position().toPoint());
    // A release on a different tile, or in a gap (-1), is no click; dragging off a tile cancels
    // it.
    const bool clicked = released >= 0 && released == _pressed;
    _pressed = -1;
    if (clicked)
        Q_EMIT tileClicked(released);
}

void PageTileGrid::mouseMoveEvent(QMouseEvent *event)
{
    const int hovered = tileAt(event->position().toPoint());
    // Mouse tracking delivers moves without a button held; a repaint happens only when the tile
    // under the pointer changes.
    if (hovered != _hovered) {
        _hovered = hovered;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void PageTileGrid::leaveEvent(QEvent *event)
{
    _hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void PageTileGrid::keyPressEvent(QKeyEvent *event)
{
    // _moveFocus clamps to 0 … _pageCount - 1, a range that needs at least one page, so with none
    // every key goes to the base class.
    if (_pageCount == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        _moveFocus(_focusTile - 1);
        break;
    case Qt::Key_Right:
        _moveFocus(_focusTile + 1);
        break;
    case Qt::Key_Up:
        // Up and Down move by a whole row. The clamp sends Up in the first row to tile 0, and Down
        // in the last row to the last page.
        _moveFocus(_focusTile - columns);
        break;
    case Qt::Key_Down:
        _moveFocus(_focusTile + columns);
        break;
    case Qt::Key_Home:
        _moveFocus(0);
        break;
    case Qt::Key_End:
        _moveFocus(_pageCount - 1);
        break;
    case Qt::Key_Space:
        // Space reports the focused tile exactly as a click does; the dialog toggles it.
        Q_EMIT tileClicked(_focusTile);
        break;
    default:
        // Enter and Escape belong to the dialog.
        QWidget::keyPressEvent(event);
        return;
    }
    // Handled keys are accepted so they do not also reach the dialog.
    event->accept();
}

void PageTileGrid::_moveFocus(int index)
{
    // Right on the last of 17 tiles (index 16) stays at 16, and Left on tile 0 stays at 0.
    _focusTile = std::clamp(index, 0, _pageCount - 1);
    update();
    // Emitted even when the clamp kept the same tile, so the owner scrolls it back into view.
    Q_EMIT tileFocused(_focusTile);
}

// ---- The dialog ----

PageRangeDialog::PageRangeDialog(PageRangeOptions options, QWidget *parent)
    : QDialog(parent)
    , _options(std::move(options))
{
    setObjectName(QStringLiteral("pageRangeDialog"));
    setWindowTitle(_options.title);
    setModal(true);
    // A negative count becomes 0 before the filter below and the grid use it.
    _options.pageCount = std::max(0, _options.pageCount);
    QList<PageIndex> initial;
    for (PageIndex page : std::as_const(_options.initialSelection)) {
        if (page.value >= 0 && page.value < _options.pageCount)
            initial.append(page);
    }
    // QSet has no order, so the initial pages are sorted; the first insertion order is therefore
    // ascending.
    std::sort(initial.begin(), initial.end());

    QLabel *title = dialogTitle(_options.title);

    auto *fieldLabel = new QLabel(QStringLiteral("Pages"));
    fieldLabel->setObjectName(QStringLiteral("pagesLabel"));
    theme::setTextRole(fieldLabel, theme::TextRole::secondary);
    _field = new QLineEdit;
    _field->setObjectName(QStringLiteral("pagesField"));
    _field->setPlaceholderText(QStringLiteral("e.g. 1-3, 7, 12-"));
    fieldLabel->setBuddy(_field);

    _grid = new PageTileGrid(_options.pageCount);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("pageGridScroll"));
    // A resizable widget with no horizontal scroll bar makes the grid take the viewport's width,
    // so tiles shrink with the dialog and only vertical scrolling remains.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(_grid);
    // Unselected tiles have no fill: the dialog's surface shows through.
    _grid->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);

    _counter = new QLabel;
    _counter->setObjectName(QStringLiteral("counter"));
    theme::setTextRole(_counter, theme::TextRole::secondary);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(6);
    contentLayout->addWidget(fieldLabel);
    contentLayout->addWidget(_field);
    contentLayout->addSpacing(8);
    contentLayout->addWidget(_scroll, 1);
    contentLayout->addSpacing(4);
    contentLayout->addWidget(_counter);

    auto *selectAll = new QPushButton(QStringLiteral("Select all"));
    selectAll->setObjectName(QStringLiteral("selectAllButton"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    _action = new QPushButton(_options.actionLabel);
    _action->setObjectName(QStringLiteral("actionButton"));
    _action->setProperty("filled", true);
    // Auto-default is switched off for the other buttons and the action is the default, so Enter
    // goes to the action even while Select all or Cancel has focus.
    for (QPushButton *button : {selectAll, cancel})
        button->setAutoDefault(false);
    _action->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(selectAll);
    buttons->addWidget(cancel);
    buttons->addWidget(_action);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(content, 1);
    layout->addSpacing(2);
    layout->addLayout(buttons);

    connect(_field, &QLineEdit::textChanged, this, &PageRangeDialog::_onTextChanged);
    connect(_grid, &PageTileGrid::tileClicked, this, &PageRangeDialog::_toggle);
    // Scrolls the keyboard-focused tile into view, with half a tile plus one gap of margin above
    // and below.
    connect(_grid, &PageTileGrid::tileFocused, this, [this](int index) {
        const QRect tile = _grid->tileRect(index);
        _scroll->ensureVisible(
            tile.center().x(), tile.center().y(), 0, tile.height() / 2 + PageTileGrid::spacing);
    });
    connect(selectAll, &QPushButton::clicked, this, &PageRangeDialog::_selectAll);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_action, &QPushButton::clicked, this, &PageRangeDialog::_confirm);

    // The initial selection is applied and then written into the field as ranges. That text is
    // selected, so typing replaces it.
    _setSelection(initial);
    _rewriteText();
    _field->selectAll();
    _field->setFocus();

    // The content box is 540 × 420 where the screen allows, and shrinks in a smaller one.
    content->setMinimumSize(contentBox);
    const QSize preferred = sizeHint();
    content->setMinimumSize(smallestContentBox);
    QSize available = preferred;
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        available = screen->availableGeometry().size() * 0.9;
    if (parent && parent->window()->isVisible())
        available = available.boundedTo(parent->window()->size());
    // expandedTo keeps at least the size the layout needs, even where the screen bound came out
    // smaller.
    resize(preferred.boundedTo(available).expandedTo(minimumSizeHint()));
}

QString PageRangeDialog::counterText(int selected, int pageCount)
{
    // The selected count first, then pageCount passed to counted with the word "page".
    return QStringLiteral("%1 of %2 selected")
        .arg(selected)
        .arg(counted(pageCount, QStringLiteral("page")));
}

QString PageRangeDialog::_formatSelection() const
{
    return formatPageRanges(_selected);
}

void PageRangeDialog::_toggle(int index)
{
    // Indexes outside the document are ignored, so only real pages enter the selection.
    if (index < 0 || index >= _options.pageCount)
        return;
    // Works on a copy that _setSelection takes whole. A removed page leaves the list, and an added
    // page goes to the end, which keeps the click order.
    QList<PageIndex> selected = _selected;
    if (_selectedSet.contains(index))
        selected.removeOne(PageIndex(index));
    else
        selected.append(PageIndex(index));
    _setSelection(std::move(selected));
    _rewriteText();
}

void PageRangeDialog::_onTextChanged(const QString &text)
{
    // Skips the textChanged that _rewriteText causes; otherwise the dialog's own formatted text
    // would be parsed back into the selection.
    if (_syncingText)
        return;
    // Whatever parsePageRange gives becomes the selection. The field is not rewritten, so
    // unfinished input such as "12-" stays as typed.
    _setSelection(parsePageRange(text, _options.pageCount));
}

void PageRangeDialog::_selectAll()
{
    QList<PageIndex> every;
    every.reserve(_options.pageCount);
    for (int index = 0; index < _options.pageCount; ++index)
        every.append(PageIndex(index));
    _setSelection(std::move(every));
    _rewriteText();
}

void PageRangeDialog::_setSelection(QList<PageIndex> pages)
{
    _selected = std::move(pages);
    // The set is rebuilt from the list on every change, so the two forms always name the same
    // pages.
    _selectedSet.clear();
    for (PageIndex page : std::as_const(_selected))
        _selectedSet.insert(page.value);
    _redraw();
}

void PageRangeDialog::_rewriteText()
{
    // setText emits textChanged before it returns, so the flag is still set when _onTextChanged
    // runs.
    _syncingText = true;
    _field->setText(_formatSelection());
    _syncingText = false;
}

void PageRangeDialog::_redraw()
{
    _grid->setSelection(_selectedSet);
    _counter->setText(counterText(int(_selected.size()), _options.pageCount));
    // The action is enabled only with at least one page; _confirm checks again in case it is
    // reached anyway.
    _action->setEnabled(!_selected.isEmpty());
}

void PageRangeDialog::_confirm()
{
    if (_selected.isEmpty())
        return;
    // chosenPages is ascending whatever the click order, while _selected keeps insertion order for
    // selection().
    QList<PageIndex> sorted = _selected;
    std::sort(sorted.begin(), sorted.end());
    _chosen = std::move(sorted);
    // _chosen is set before accept, so it is available once exec returns.
    accept();
}

} // namespace papyrion
