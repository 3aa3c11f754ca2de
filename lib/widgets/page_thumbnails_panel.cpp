/*
 * Draws the page-thumbnail sidebar and turns clicks, drags, keys and menu choices into signals.
 * PageThumbnailsPanel holds the ThumbnailPanelState, the header, the error view and the selection
 * bar, while ThumbnailList lays out and paints one row per page. setState refreshes the chrome and
 * calls relayout, which rebuilds the row tops and schedules a preview request. That request runs
 * later from the event loop and asks the PagePreviews for the rows in view and those around them;
 * the previews' signals then repaint the list. The panel never edits its own state: selection and
 * page changes go out as signals and come back through setState.
 */
#include "widgets/page_thumbnails_panel.h"

#include "pdf/page_bounds.h"
#include "services/counted.h"
#include "services/page_previews.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace papyrion {

namespace {

// Tile geometry, in logical pixels.
constexpr int sideMargin = 14;
// Gap above the first row and between rows; it also pads scrolling in ensureVisible.
constexpr int rowGap = 8;
// Height of the page-number line under each picture, which sits 4 pixels below the picture.
constexpr int numberHeight = 18;
constexpr int maxPictureWidth = 132;
constexpr int maxPictureHeight = 170;
constexpr int pillButton = 24;

QColor rgba(QRgb argb, double opacity = 1.0)
{
    QColor color = QColor::fromRgba(argb);
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// Ordered like the buttons from pillButtons (index 0, 1, 2), which viewportEvent uses to pick the
// tooltip.
const QStringList &pillTooltips()
{
    static const QStringList tooltips {QStringLiteral("Rotate left"),
        QStringLiteral("Rotate right"), QStringLiteral("Delete page")};
    return tooltips;
}

} // namespace

// ---- The list ----

ThumbnailList::ThumbnailList(PageThumbnailsPanel *panel)
    : QAbstractScrollArea(panel)
    , _panel(panel)
{
    setObjectName(QStringLiteral("thumbnailList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Tracking lets mouseMoveEvent run with no button held, which the hover state and the pill
    // depend on.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
}

// Rebuilds _tops from the current state and viewport width. Each row advances by the picture
// height + 4 + numberHeight + rowGap, where the picture height is width / ratio capped at
// maxPictureHeight. Example: width 132 and ratio 70/99 give 187, capped to 170, so the row
// advances 200; the tops run 8, 208, 408 and so on.
void ThumbnailList::relayout()
{
    const ThumbnailPanelState &state = _panel->state();
    const int width = std::min(maxPictureWidth, viewport()->width() - 2 * sideMargin);
    // Sizes _tops to one entry per page plus a final end entry; a negative page count counts as
    // zero, leaving only the end entry.
    _tops.assign(size_t(std::max(0, state.pageCount)) + 1, rowGap);
    int y = rowGap;
    for (int index = 0; index < state.pageCount; ++index) {
        _tops[size_t(index)] = y;
        const double ratio = PageThumbnailsPanel::aspectRatio(state.pages, index);
        const int height = std::min(maxPictureHeight, int(std::lround(width / ratio)));
        y += height + 4 + numberHeight + rowGap;
    }
    _tops.back() = y;
    verticalScrollBar()->setPageStep(viewport()->height());
    // The range lets the last row's bottom reach the viewport bottom; short content gets a range
    // of 0.
    verticalScrollBar()->setRange(0, std::max(0, y - viewport()->height()));
    viewport()->update();
    // Row sizes may have changed, so the preview sizes asked for change too.
    _schedulePreviewRequest();
}

// The rectangle leaves out the gap below the row. Out-of-range indexes, including the end entry of
// _tops, give a null rect that callers test with isNull.
QRect ThumbnailList::rowRect(int index) const
{
    if (index < 0 || size_t(index) + 1 >= _tops.size())
        return {};
    const int offset = verticalScrollBar()->value();
    return QRect(0, _tops[size_t(index)] - offset, viewport()->width(),
        _tops[size_t(index) + 1] - _tops[size_t(index)] - rowGap);
}

QRect ThumbnailList::pictureRect(int index) const
{
    const QRect row = rowRect(index);
    if (row.isNull())
        return {};
    const double ratio = PageThumbnailsPanel::aspectRatio(_panel->state().pages, index);
    const int boxWidth = std::min(maxPictureWidth, viewport()->width() - 2 * sideMargin);
    // The picture takes what is left of the row after the number line and its 4-pixel gap.
    const int height = row.height() - 4 - numberHeight;
    // The width comes back from the height, so a picture capped at maxPictureHeight becomes
    // narrower than the box and is centred.
    const int width = std::min(boxWidth, int(std::lround(height * ratio)));
    return QRect(row.left() + (row.width() - width) / 2, row.top(), width, height);
}

// The pill is 3 × 24 + 8 = 80 pixels wide, centred on the picture and lifted 8 pixels above its
// bottom; each button sits 4 pixels in from the pill's left plus 24 per earlier button.
QList<QRect> ThumbnailList::pillButtons(int index) const
{
    const QRect picture = pictureRect(index);
    if (picture.isNull())
        return {};
    const int width = 3 * pillButton + 8;
    const QRect pill(
        picture.center().x() - width / 2, picture.bottom() - pillButton - 8, width, pillButton + 4);
    QList<QRect> buttons;
    for (int i = 0; i < 3; ++i)
        buttons.append(
            QRect(pill.left() + 4 + i * pillButton, pill.top() + 2, pillButton, pillButton));
    return buttons;
}

// upper_bound over the tops (without the end entry) finds the first top past y, so the row before
// it is the one starting at or above y. With tops 8, 208, 408, content y 100 gives row 0, while y
// 205 also gives row 0 but falls in its trailing gap, so contains rejects it and -1 comes back.
int ThumbnailList::indexAt(QPoint point) const
{
    if (_tops.size() < 2)
        return -1;
    const int y = point.y() + verticalScrollBar()->value();
    const auto after = std::upper_bound(_tops.begin(), _tops.end() - 1, y);
    const int index = int(after - _tops.begin()) - 1;
    if (index < 0 || !rowRect(index).contains(point))
        return -1;
    return index;
}

// Returns the first row whose vertical centre lies below y, or the row count when y is past every
// centre; with no rows it returns 0.
int ThumbnailList::slotAt(int y) const
{
    const int count = int(_tops.size()) - 1;
    for (int index = 0; index < count; ++index) {
        const QRect row = rowRect(index);
        if (y < row.center().y())
            return index;
    }
    return std::max(0, count);
}

void ThumbnailList::ensureVisible(int index)
{
    // Before the list has its size, every row but the first few seems out of view.
    if (!isVisible())
        return;
    // rowRect is in viewport coordinates, so a negative top or a bottom past the height means the
    // row is cut off; the scroll moves just enough to show it plus rowGap.
    const QRect row = rowRect(index);
    if (row.isNull())
        return;
    QScrollBar *bar = verticalScrollBar();
    if (row.top() < 0)
        bar->setValue(bar->value() + row.top() - rowGap);
    else if (row.bottom() > viewport()->height())
        bar->setValue(bar->value() + row.bottom() - viewport()->height() + rowGap);
}

QList<PageIndex> ThumbnailList::pagesInView() const
{
    if (!isVisible() || _tops.size() < 2 || viewport()->height() <= 0)
        return {};
    const int top = verticalScrollBar()->value();
    // Maps a content y to the row starting at or above it, clamped to a real row, so a y in a gap
    // counts as the row above.
    const auto rowAt = [this](int y) {
        const auto after = std::upper_bound(_tops.begin(), _tops.end() - 1, y);
        return std::clamp(int(after - _tops.begin()) - 1, 0, int(_tops.size()) - 2);
    };
    QList<PageIndex> pages;
    // top + height − 1 is the last visible pixel line, so rows only partly shown are included.
    for (int index = rowAt(top); index <= rowAt(top + viewport()->height() - 1); ++index)
        pages.append(PageIndex(index));
    return pages;
}

QSize ThumbnailList::pictureBox(int index) const
{
    // Scaling by the device pixel ratio makes the requested size match the pixels painted on
    // high-density screens.
    const double ratio = devicePixelRatioF();
    const QRect picture = pictureRect(index);
    return QSize(
        int(std::lround(picture.width() * ratio)), int(std::lround(picture.height() * ratio)));
}

void ThumbnailList::_schedulePreviewRequest()
{
    // The flag collapses many changes within one event into a single queued call; _requestPreviews
    // clears it.
    if (std::exchange(_requestScheduled, true))
        return;
    QMetaObject::invokeMethod(this, &ThumbnailList::_requestPreviews, Qt::QueuedConnection);
}

void ThumbnailList::_requestPreviews()
{
    // Cleared first so changes made after this point schedule another request.
    _requestScheduled = false;
    PagePreviews *previews = _panel->previews();
    if (!previews)
        return;
    const QList<PageIndex> inView = pagesInView();
    QList<PreviewJob> jobs;
    // Order: the rows in view, then up to previewWindowRows below, then up to previewWindowRows
    // above, moving away from the view. Example: rows 10–14 in view of 30 give 10–14, 15–20, then
    // 9 down to 4. With nothing in view an empty list is still sent.
    if (!inView.isEmpty()) {
        const int first = inView.first().value;
        const int last = inView.last().value;
        const int count = int(_tops.size()) - 1;
        for (int index = first; index <= last; ++index)
            jobs.append({PageIndex(index), pictureBox(index)});
        // The rows just below come first: lists are mostly read downwards.
        for (int index = last + 1; index < std::min(count, last + 1 + previewWindowRows); ++index)
            jobs.append({PageIndex(index), pictureBox(index)});
        for (int index = first - 1; index >= std::max(0, first - previewWindowRows); --index)
            jobs.append({PageIndex(index), pictureBox(index)});
    }
    previews->request(jobs);
}

void ThumbnailList::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int count = int(_tops.size()) - 1;
    // If the top edge lands in a gap, indexAt gives -1 and painting starts at row 0, where rows
    // above the view are skipped by the bottom test.
    const int first = std::max(0, indexAt(QPoint(viewport()->width() / 2, 0)));
    for (int index = first; index < count; ++index) {
        const QRect row = rowRect(index);
        if (row.bottom() < 0)
            continue;
        if (row.top() > viewport()->height())
            break;
        paintTile(painter, index);
    }
    if (_dragging && _dropSlot >= 0) {
        // The drop line sits halfway into the gap above the slot's row, or below the last row when
        // the slot is the end slot.
        const int y = _dropSlot < count ? rowRect(_dropSlot).top() - rowGap / 2
                                        : rowRect(count - 1).bottom() + rowGap / 2;
        painter.setPen(QPen(rgba(theme::primary), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(sideMargin, y, viewport()->width() - sideMargin, y);
    }
}

void ThumbnailList::paintTile(QPainter &painter, int index)
{
    const ThumbnailPanelState &state = _panel->state();
    const QRect picture = pictureRect(index);
    const bool selected = state.selected.contains(PageIndex(index));
    const bool current = PageIndex(index) == state.currentPage;
    const bool hovered = _hovered == index;
    // The half-pixel inset puts the 1- and 2-pixel borders on whole pixels.
    const QRectF frame = QRectF(picture).adjusted(0.5, 0.5, -0.5, -0.5);

    if (hovered) {
        // Four translucent rounded rectangles, each one pixel larger and shifted 2 down, stack
        // into a shadow that is darkest close to the frame.
        for (int spread = 1; spread <= 4; ++spread) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 22));
            painter.drawRoundedRect(
                frame.adjusted(-spread, -spread + 2, spread, spread + 2), 4 + spread, 4 + spread);
        }
    }
    QPainterPath clip;
    clip.addRoundedRect(frame, 4, 4);
    painter.save();
    painter.setClipPath(clip);
    PagePreviews *previews = _panel->previews();
    const bool broken = previews && previews->isBroken(PageIndex(index));
    // The preview is looked up at the same device-pixel size used in the requests.
    if (const std::optional<QImage> image
        = previews ? previews->preview(PageIndex(index), pictureBox(index)) : std::nullopt) {
        painter.fillRect(frame, Qt::white);
        painter.drawImage(QRectF(picture), *image);
    } else {
        // Placeholder: grey fill plus either the too-complex message, or an icon (hourglass while
        // loading) unless the page is marked broken, which leaves plain grey.
        painter.fillRect(frame, QColor(0xE6, 0xE8, 0xEC));
        if (previews && previews->isTooComplex(PageIndex(index))) {
            QFont font = painter.font();
            // Scales the message with the picture, e.g. width 120 gives 10 pixels, never below 8.
            font.setPixelSize(std::max(8, int(picture.width() / 12)));
            painter.setFont(font);
            painter.setPen(QColor(0x5F, 0x66, 0x73));
            painter.drawText(QRectF(picture).adjusted(6, 6, -6, -6),
                Qt::AlignCenter | Qt::TextWordWrap, tooComplexToShowMessage(PageIndex(index)));
        } else if (!broken) {
            const QRectF mark(picture.center().x() - 11, picture.center().y() - 11, 22, 22);
            icons::paint(painter, mark,
                state.loading ? QStringLiteral("hourglass_empty") : QStringLiteral("description"),
                QColor(0x9A, 0xA1, 0xAD));
        }
    }
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    // Border priority: selected over current over plain.
    if (selected)
        painter.setPen(QPen(rgba(theme::primary), 2));
    else if (current)
        painter.setPen(QPen(rgba(theme::primary, 0.55), 2));
    else
        painter.setPen(QPen(rgba(theme::outlineVariant), 1));
    painter.drawRoundedRect(frame, 4, 4);

    if (selected) {
        const QRectF mark(picture.left() + 5, picture.top() + 5, 18, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(mark.adjusted(2, 2, -2, -2));
        icons::paint(painter, mark, QStringLiteral("check_circle"), rgba(theme::primary));
    }

    // The pill is hidden during a drag so it does not cover the drop target.
    if (hovered && !_dragging) {
        const QList<QRect> buttons = pillButtons(index);
        const QRectF pill = QRectF(buttons.first().united(buttons.last())).adjusted(-4, -2, 4, 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 190));
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        const QStringList names {QStringLiteral("rotate_left"), QStringLiteral("rotate_right"),
            QStringLiteral("delete_outline")};
        for (int i = 0; i < 3; ++i)
            icons::paint(
                painter, QRectF(buttons.at(i)).adjusted(4, 4, -4, -4), names.at(i), Qt::white);
    }

    QFont font = painter.font();
    font.setPixelSize(12);
    font.setBold(current);
    painter.setFont(font);
    painter.setPen(current ? rgba(theme::primary) : rgba(theme::onSurfaceVariant));
    const QRect number(
        rowRect(index).left(), picture.bottom() + 4, rowRect(index).width(), numberHeight);
    painter.drawText(number, Qt::AlignCenter, QString::number(index + 1));
}

void ThumbnailList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width changes every picture size and the page step.
    relayout();
}

void ThumbnailList::scrollContentsBy(int dx, int dy)
{
    QAbstractScrollArea::scrollContentsBy(dx, dy);
    // Scrolling brings new rows into view, which need previews.
    _schedulePreviewRequest();
}

void ThumbnailList::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // pagesInView is empty while hidden, so the request is repeated once the list is shown.
    _schedulePreviewRequest();
}

void ThumbnailList::setHovered(std::optional<int> index)
{
    // Repaints only on a real change, since mouse moves arrive constantly.
    if (_hovered == index)
        return;
    _hovered = index;
    viewport()->update();
}

void ThumbnailList::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const int index = indexAt(point);
    // Each press clears the previous press and drag, so a click outside every row leaves nothing
    // pending.
    _pressed.reset();
    _dragging = false;
    if (index < 0)
        return;
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::RightButton) {
        _panel->showContextMenu(index, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Pill buttons only react on the hovered row, matching where the pill is drawn. Index 2
    // deletes; the others rotate, clockwise for index 1. The early return keeps a pill click from
    // becoming a tap or a drag.
    if (_hovered == index) {
        const QList<QRect> buttons = pillButtons(index);
        for (int i = 0; i < buttons.size(); ++i) {
            if (!buttons.at(i).contains(point))
                continue;
            const QList<PageIndex> targets = _panel->targets(PageIndex(index));
            if (i == 2)
                Q_EMIT _panel->deleteRequested(targets);
            else
                Q_EMIT _panel->rotateRequested(targets, i == 1);
            return;
        }
    }
    _pressed = index;
    _pressPoint = point;
}

void ThumbnailList::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (_pressed && (event->buttons() & Qt::LeftButton)) {
        // Only the picture starts a drag; the number below it does not.
        if (!_dragging && pictureRect(*_pressed).contains(_pressPoint)
            && (point - _pressPoint).manhattanLength() >= QApplication::startDragDistance())
            _dragging = true;
        // While dragging, the hover is left as it was and only the drop slot follows the mouse.
        if (_dragging) {
            _dropSlot = slotAt(point.y());
            viewport()->update();
            return;
        }
    }
    const int index = indexAt(point);
    setHovered(index >= 0 ? std::optional(index) : std::nullopt);
}

void ThumbnailList::mouseReleaseEvent(QMouseEvent *event)
{
    // A release of another button leaves _pressed set.
    if (!_pressed || event->button() != Qt::LeftButton)
        return;
    const int from = *std::exchange(_pressed, std::nullopt);
    if (std::exchange(_dragging, false)) {
        const int slot = slotAt(event->position().toPoint().y());
        _dropSlot = -1;
        viewport()->update();
        // The slot counts the dragged page itself when it lies below it.
        const int to = slot > from ? slot - 1 : slot;
        if (to != from)
            Q_EMIT _panel->moveRequested(PageIndex(from), PageIndex(to));
        return;
    }
    // A release over a different row than the press is not a tap.
    if (indexAt(event->position().toPoint()) == from)
        _panel->handleTap(PageIndex(from), event->modifiers());
}

void ThumbnailList::leaveEvent(QEvent *event)
{
    QAbstractScrollArea::leaveEvent(event);
    setHovered(std::nullopt);
}

bool ThumbnailList::viewportEvent(QEvent *event)
{
    // The viewport receives its own Leave events, so the hover is cleared here as well as in
    // leaveEvent.
    if (event->type() == QEvent::Leave)
        setHovered(std::nullopt);
    // Every tooltip event is consumed: a pill button of the hovered row shows its name, and
    // anywhere else the tooltip is hidden.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int index = indexAt(help->pos());
        if (index >= 0 && _hovered == index) {
            const QList<QRect> buttons = pillButtons(index);
            for (int i = 0; i < buttons.size(); ++i) {
                if (buttons.at(i).contains(help->pos())) {
                    QToolTip::showText(help->globalPos(), pillTooltips().at(i), viewport());
                    return true;
                }
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void ThumbnailList::keyPressEvent(QKeyEvent *event)
{
    const ThumbnailPanelState &state = _panel->state();
    // Works in page numbers clamped to 1 … pageCount, so a current page out of range still gives a
    // valid neighbour.
    const int current = std::clamp(state.currentPage.number(), 1, std::max(1, state.pageCount));
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        // The keys only emit pageTapped; the selection stays as it is and the current page changes
        // when state comes back.
        if (current > 1)
            Q_EMIT _panel->pageTapped(PageIndex::fromNumber(current - 1));
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        if (current < state.pageCount)
            Q_EMIT _panel->pageTapped(PageIndex::fromNumber(current + 1));
        break;
    case Qt::Key_Home:
        if (state.pageCount > 0)
            Q_EMIT _panel->pageTapped(PageIndex(0));
        break;
    case Qt::Key_End:
        if (state.pageCount > 0)
            Q_EMIT _panel->pageTapped(PageIndex(state.pageCount - 1));
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        _panel->deleteSelection();
        break;
    default:
        // Unhandled keys go to the scroll area, which may scroll with them.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

// ---- The panel ----

PageThumbnailsPanel::PageThumbnailsPanel(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("pageThumbnailsPanel"));
    setFixedWidth(panelWidth);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#pageThumbnailsPanel { background: #15181E; border: none;"
                                 " border-right: 1px solid #2A303B; }"));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(14);
    shadow->setOffset(2, 0);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 8, 8, 8);
    _countLabel = new QLabel(header);
    _countLabel->setObjectName(QStringLiteral("thumbnailsCount"));
    QFont bold = theme::sizedFont(_countLabel, 12);
    bold.setBold(true);
    _countLabel->setFont(bold);
    _spinner = new QProgressBar(header);
    _spinner->setObjectName(QStringLiteral("thumbnailsSpinner"));
    // A 0–0 range makes the progress bar an endless busy indicator.
    _spinner->setRange(0, 0);
    _spinner->setTextVisible(false);
    _spinner->setFixedSize(28, 4);
    _selectButton = new QToolButton(header);
    _selectButton->setObjectName(QStringLiteral("thumbnailsSelectButton"));
    _selectButton->setAutoRaise(true);
    // With nothing selected the button selects every page; otherwise it sends an empty set, which
    // clears the selection. _state changes only when setState comes back.
    connect(_selectButton, &QToolButton::clicked, this, [this] {
        QSet<PageIndex> next;
        if (_state.selected.isEmpty()) {
            for (int index = 0; index < _state.pageCount; ++index)
                next.insert(PageIndex(index));
        }
        Q_EMIT selectionChanged(next);
    });
    headerRow->addWidget(_countLabel);
    headerRow->addWidget(_spinner);
    headerRow->addStretch(1);
    headerRow->addWidget(_selectButton);

    _list = new ThumbnailList(this);
    auto *errorView = new QWidget(this);
    errorView->setObjectName(QStringLiteral("thumbnailsErrorView"));
    auto *errorColumn = new QVBoxLayout(errorView);
    errorColumn->setContentsMargins(16, 16, 16, 16);
    auto *errorIcon = new QLabel(errorView);
    errorIcon->setPixmap(icons::pixmap(
        QStringLiteral("broken_image"), 36, rgba(theme::onSurfaceVariant), devicePixelRatioF()));
    _errorLabel = new QLabel(errorView);
    _errorLabel->setObjectName(QStringLiteral("thumbnailsError"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    _errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    theme::setTextRole(_errorLabel, theme::TextRole::secondary);
    _retryButton = new QPushButton(QStringLiteral("Try again"), errorView);
    _retryButton->setObjectName(QStringLiteral("thumbnailsRetryButton"));
    _retryButton->setFlat(true);
    connect(_retryButton, &QPushButton::clicked, this, &PageThumbnailsPanel::retryRequested);
    errorColumn->addStretch(1);
    errorColumn->addWidget(errorIcon, 0, Qt::AlignHCenter);
    errorColumn->addWidget(_errorLabel);
    errorColumn->addWidget(_retryButton, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    // Page 0 of the stack is the list and page 1 the error view; updateChrome picks between them.
    _body = new QStackedWidget(this);
    _body->addWidget(_list);
    _body->addWidget(errorView);

    _bar = new QWidget(this);
    _bar->setObjectName(QStringLiteral("thumbnailsSelectionBar"));
    auto *barRow = new QHBoxLayout(_bar);
    barRow->setContentsMargins(6, 6, 6, 6);
    barRow->setSpacing(2);
    const auto addBarButton
        = [&](const QString &icon, const QString &tooltip, bool destructive, auto action) {
              QToolButton *button = barButton(icon, tooltip, destructive);
              connect(button, &QToolButton::clicked, this, action);
              barRow->addWidget(button, 1);
              return button;
          };
    addBarButton(QStringLiteral("rotate_left"), QStringLiteral("Rotate left"), false,
        [this] { Q_EMIT rotateRequested(sortedSelection(), false); });
    addBarButton(QStringLiteral("rotate_right"), QStringLiteral("Rotate right"), false,
        [this] { Q_EMIT rotateRequested(sortedSelection(), true); });
    addBarButton(QStringLiteral("content_copy"), QStringLiteral("Duplicate"), false,
        [this] { Q_EMIT duplicateRequested(sortedSelection()); });
    addBarButton(QStringLiteral("call_split"), QStringLiteral("Extract into a new document"), false,
        [this] { Q_EMIT extractRequested(sortedSelection()); });
    // Delete goes through deleteSelection so it has the same check as the Delete key.
    _barDelete = addBarButton(QStringLiteral("delete_outline"), QStringLiteral("Delete"), true,
        [this] { deleteSelection(); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(_body, 1);
    column->addWidget(_bar);
    // Must run last: it uses _barDelete and every other widget built above.
    updateChrome();
}

QToolButton *PageThumbnailsPanel::barButton(
    const QString &icon, const QString &tooltip, bool destructive)
{
    // _bar must exist before any button is built, as it is the parent.
    auto *button = new QToolButton(_bar);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIcon(icons::icon(icon, rgba(destructive ? theme::error : theme::onSurface), 18));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

void PageThumbnailsPanel::setState(ThumbnailPanelState state)
{
    // Compared before the move, while _state still holds the old page.
    const bool pageMoved = state.currentPage != _state.currentPage;
    _state = std::move(state);
    updateChrome();
    _list->relayout();
    // Scrolls only when the current page changes, so other updates do not undo the user's
    // scrolling; it runs after relayout because it reads the new row tops.
    if (pageMoved)
        _list->ensureVisible(_state.currentPage.value);
}

void PageThumbnailsPanel::setPreviews(PagePreviews *previews)
{
    if (_previews)
        disconnect(_previews, nullptr, _list, nullptr);
    _previews = previews;
    if (previews) {
        // A finished preview only needs a repaint; it is picked up from the previews in paintTile.
        connect(previews, &PagePreviews::previewReady, _list,
            [list = _list] { list->viewport()->update(); });
        // A new version: its previews are asked for anew.
        connect(previews, &PagePreviews::changed, _list, [list = _list] {
            list->viewport()->update();
            list->_schedulePreviewRequest();
        });
    }
    _list->viewport()->update();
    // Asks the new source, or sends nothing when there is none, for the rows in view.
    _list->_schedulePreviewRequest();
}

void PageThumbnailsPanel::updateChrome()
{
    const bool selecting = !_state.selected.isEmpty();
    _countLabel->setText(selecting ? QStringLiteral("%1 selected").arg(_state.selected.size())
                                   : counted(_state.pageCount, QStringLiteral("page")));
    _spinner->setVisible(_state.loading);
    const QString selectWords
        = selecting ? QStringLiteral("Clear selection") : QStringLiteral("Select all pages");
    _selectButton->setToolTip(selectWords);
    _selectButton->setAccessibleName(selectWords);
    _selectButton->setIcon(
        icons::icon(selecting ? QStringLiteral("clear") : QStringLiteral("select_all"),
            rgba(theme::onSurfaceVariant), 18));
    _errorLabel->setText(_state.errorText.value_or(QString()));
    _body->setCurrentIndex(_state.errorText ? 1 : 0);
    _bar->setVisible(selecting);
    // Enabled only when canDeleteSelection holds, so the last page cannot be deleted from the bar.
    _barDelete->setEnabled(canDeleteSelection());
}

double PageThumbnailsPanel::aspectRatio(const QList<PageInfo> &pages, int index)
{
    if (index < 0 || index >= pages.size())
        return defaultAspectRatio;
    const PageInfo &page = pages.at(index);
    double width = page.width;
    double height = page.height;
    // Example: a 600 × 800 page rotated by 90 draws as 800 / 600 ≈ 1.33; rotations other than 90
    // and 270 keep the sides.
    if (page.rotation == 90 || page.rotation == 270)
        std::swap(width, height);
    // A zero or negative side falls back to defaultAspectRatio, which keeps relayout from dividing
    // by zero.
    if (width > 0 && height > 0)
        return width / height;
    return defaultAspectRatio;
}

QList<PageIndex> PageThumbnailsPanel::sortedSelection() const
{
    // The set has no order, so sorting gives the ascending order the signals promise.
    QList<PageIndex> pages(_state.selected.cbegin(), _state.selected.cend());
    std::sort(pages.begin(), pages.end());
    return pages;
}

QList<PageIndex> PageThumbnailsPanel::targets(PageIndex page) const
{
    if (_state.selected.contains(page))
        return sortedSelection();
    return {page};
}

void PageThumbnailsPanel::handleTap(PageIndex page, Qt::KeyboardModifiers modifiers)
{
    // Ctrl or Meta toggles the page and moves the anchor; it wins over Shift when both are held.
    const bool toggle = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const bool range = modifiers & Qt::ShiftModifier;
    if (toggle) {
        QSet<PageIndex> next = _state.selected;
        if (!next.remove(page))
            next.insert(page);
        _anchor = page;
        Q_EMIT selectionChanged(next);
        return;
    }
    // Shift replaces the selection with the inclusive range between anchor and page, leaving the
    // anchor in place: anchor 2 and Shift-click on 5 give {2, 3, 4, 5}. Without an anchor, Shift
    // acts as a plain click.
    if (range && _anchor) {
        QSet<PageIndex> next;
        for (int index = std::min(_anchor->value, page.value);
             index <= std::max(_anchor->value, page.value); ++index)
            next.insert(PageIndex(index));
        Q_EMIT selectionChanged(next);
        return;
    }
    // A plain click sets the anchor, clears the selection and makes the page current.
    _anchor = page;
    Q_EMIT selectionChanged({});
    Q_EMIT pageTapped(page);
}

QList<ThumbnailMenuEntry> PageThumbnailsPanel::contextMenuEntries()
{
    return {{QStringLiteral("rotate_cw"), QStringLiteral("Rotate right")},
        {QStringLiteral("rotate_ccw"), QStringLiteral("Rotate left")},
        {QStringLiteral("duplicate"), QStringLiteral("Duplicate")},
        {QStringLiteral("insert"), QStringLiteral("Insert blank page after")},
        {QString(), QString()}, {QStringLiteral("delete"), QStringLiteral("Delete")}};
}

void PageThumbnailsPanel::runContextAction(PageIndex page, const QString &value)
{
    // Unknown values do nothing; "insert" acts on the clicked page alone, while the others act on
    // targets.
    if (value == QLatin1String("rotate_cw"))
        Q_EMIT rotateRequested(targets(page), true);
    else if (value == QLatin1String("rotate_ccw"))
        Q_EMIT rotateRequested(targets(page), false);
    else if (value == QLatin1String("duplicate"))
        Q_EMIT duplicateRequested(targets(page));
    else if (value == QLatin1String("insert"))
        Q_EMIT insertAfterRequested(page);
    else if (value == QLatin1String("delete"))
        Q_EMIT deleteRequested(targets(page));
}

void PageThumbnailsPanel::showContextMenu(int index, QPoint globalPosition)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("thumbnailMenu"));
    for (const ThumbnailMenuEntry &entry : contextMenuEntries()) {
        if (entry.value.isEmpty())
            menu.addSeparator();
        else
            menu.addAction(entry.text)->setData(entry.value);
    }
    const QPointer<PageThumbnailsPanel> self(this);
    // exec runs a nested event loop in which the panel may be destroyed; the QPointer tells
    // whether it still exists before the action runs.
    QAction *chosen = menu.exec(globalPosition);
    if (chosen && self)
        runContextAction(PageIndex(index), chosen->data().toString());
}

void PageThumbnailsPanel::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Hiding the panel forgets where a Shift range starts; a minimised window does not.
    if (!event->spontaneous())
        _anchor.reset();
}

bool PageThumbnailsPanel::canDeleteSelection() const
{
    // At least one page must remain: with 5 pages, selecting all 5 gives false.
    return !_state.selected.isEmpty() && _state.selected.size() < _state.pageCount;
}

void PageThumbnailsPanel::deleteSelection()
{
    if (canDeleteSelection())
        Q_EMIT deleteRequested(sortedSelection());
}

} // namespace papyrion
