/*
 * Shows two overlays over the document area while an item is being placed: an amber banner with an
 * instruction, an optional readout and a cancel button, and a preview that draws the item under
 * the pointer. The preview lets every mouse event through to the widgets below it. The banner
 * re-centres itself near its parent's top each time its texts change or the parent is resized,
 * which it learns through an event filter on the parent. The preview sets the item's pixel width
 * once, in setItem, from the width of the viewer page shown under the item's centre. paintEvent
 * then draws either a labelled stamp box or the signature image, rotated about that centre.
 */
#include "widgets/placement_overlays.h"

#include "widgets/icons.h"
#include "widgets/pdf_viewer_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace papyrion {

namespace {

// The banner's background, put into the style sheet as a hex colour name.
const QColor amber(255, 143, 0);
const QColor sealGround(219, 234, 254);
const QColor sealBlue(37, 99, 235);
// Gap in pixels between the parent's top edge and the banner.
constexpr int topMargin = 12;

} // namespace

PlacementBanner::PlacementBanner(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("placementBanner"));
    // Lets the style sheet's rounded amber background be painted for this frame.
    setAttribute(Qt::WA_StyledBackground);
    // Each rule is keyed by an object name, so each rule only takes effect on the child that is
    // given that name below.
    setStyleSheet(QStringLiteral("#placementBanner { background: %1; border-radius: 20px; }"
                                 "#placementInstruction { color: white; font-weight: 600; }"
                                 "#placementReadout { color: white; font-size: 11.5pt;"
                                 " background: rgba(0, 0, 0, 20%); border-radius: 10px;"
                                 " padding: 3px 8px; }"
                                 "#placementCancel { color: white; background: transparent;"
                                 " border: none; font-weight: 600; min-height: 30px;"
                                 " padding: 0 8px; }"
                                 "#placementCancel:hover { background: rgba(255, 255, 255, 18%);"
                                 " border-radius: 15px; }")
                      .arg(amber.name()));
    auto *row = new QHBoxLayout(this);
    // The right margin is smaller than the left because the cancel button carries its own 8-pixel
    // side padding.
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(0);
    _instruction = new QLabel(this);
    _instruction->setObjectName(QStringLiteral("placementInstruction"));
    _readout = new QLabel(this);
    _readout->setObjectName(QStringLiteral("placementReadout"));
    _cancel = new QPushButton(QStringLiteral("Cancel (Esc)"), this);
    _cancel->setObjectName(QStringLiteral("placementCancel"));
    _cancel->setCursor(Qt::PointingHandCursor);
    _cancel->setToolTip(QStringLiteral("Stop placing"));
    // Forwards the button's click as the banner's own cancelClicked signal.
    connect(_cancel, &QPushButton::clicked, this, &PlacementBanner::cancelClicked);
    row->addWidget(_instruction);
    row->addSpacing(12);
    row->addWidget(_readout);
    row->addSpacing(8);
    row->addWidget(_cancel);
    // The parent must not be null; filtering its events is how the banner follows the parent's
    // resizes.
    parent->installEventFilter(this);
    // The banner starts hidden, and setTexts does not show it.
    hide();
}

void PlacementBanner::setTexts(const QString &instruction, const QString &readout)
{
    _instruction->setText(instruction);
    _readout->setText(readout);
    // Hiding an empty readout lets adjustSize in _place shrink the pill to the instruction and the
    // button.
    _readout->setVisible(!readout.isEmpty());
    _place();
}

bool PlacementBanner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        _place();
    // The event is still handed to the base filter, so the parent goes on to handle its resize.
    return QFrame::eventFilter(watched, event);
}

void PlacementBanner::_place()
{
    adjustSize();
    const QWidget *area = parentWidget();
    // The pill is centred and never wider than the area: a 300-pixel hint in an 800-pixel area
    // lands at x 250, and a 500-pixel hint in a 400-pixel area is cut to 400 at x 0.
    const int width = std::min(sizeHint().width(), area->width());
    resize(width, sizeHint().height());
    move((area->width() - width) / 2, topMargin);
}

PlacementPreview::PlacementPreview(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("placementPreview"));
    // Clicks fall through to the viewer below, so placing works with the preview on top.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void PlacementPreview::setViewer(PdfViewerView *viewer)
{
    // Held in a QPointer, so the pointer turns null if the viewer is destroyed, and shownPageWidth
    // then falls back to the preview's width.
    _viewer = viewer;
}

void PlacementPreview::setItem(std::optional<Item> item)
{
    _item = std::move(item);
    // The width is worked out only here, so a moved centre needs another setItem to resize the
    // item. Example: a page shown 600 pixels wide with pageFraction 0.25 gives 150.
    if (_item)
        _item->width = shownPageWidth(_item->centre) * _item->pageFraction;
    update();
}

double PlacementPreview::shownPageWidth(QPointF point) const
{
    if (!_viewer)
        return width();
    if (_viewer->isLoaded()) {
        // Only pages next to the current one can be in view.
        const int current = _viewer->currentPage().value_or(PageIndex()).value;
        QRect fallback;
        // Indices below 0 are cut off; at most five pages are tried.
        for (int page = std::max(0, current - 2); page <= current + 2; ++page) {
            const QRect shown = _viewer->pageRect(PageIndex(page));
            // A null rectangle means the viewer gives no rectangle for that page, so the page is
            // skipped.
            if (shown.isNull())
                continue;
            // pageRect is in the viewport's coordinates, so it is taken through global coordinates
            // into the preview's own.
            const QRect here(
                mapFromGlobal(_viewer->viewport()->mapToGlobal(shown.topLeft())), shown.size());
            if (here.contains(point.toPoint()))
                return here.width();
            // Remembered in case the point lies on no page, for example in the gap between two
            // pages.
            if (page == current)
                fallback = here;
        }
        if (!fallback.isNull())
            return fallback.width();
    }
    // Reached with no viewer page found, or while nothing is loaded.
    return width() * _viewer->zoomLevel();
}

QImage PlacementPreview::clearGround(const QByteArray &png)
{
    // ARGB32 makes every pixel one QRgb, so each scan line can be walked as an array.
    QImage image = QImage::fromData(png).convertToFormat(QImage::Format_ARGB32);
    // Darkness becomes black ink of that coverage; white becomes clear.
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(0, 0, 0, 255 - qGray(line[x]));
    }
    return image;
}

void PlacementPreview::paintEvent(QPaintEvent *)
{
    // The negated test also skips a NaN width.
    if (!_item || !(_item->width > 0))
        return;
    const Item &item = *_item;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(0.85);
    // After this, the item's centre is the origin, and positive degrees turn clockwise on the
    // y-down screen.
    painter.translate(item.centre);
    painter.rotate(item.rotation);
    const double a = item.width;

    if (item.signature.isNull()) {
        // With a = 200, the box is 200 by 64 and centred on the origin, with a pen of about 2.67.
        const QRectF box(-a / 2, -0.16 * a, a, 0.32 * a);
        painter.setPen(QPen(item.color, a / 75.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        QFont font = painter.font();
        font.setWeight(QFont::Bold);
        font.setPixelSize(std::max(1, qRound(0.11 * a)));
        const QRectF textBox = box.adjusted(0.04 * a, 0, -0.04 * a, 0);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(item.label);
        if (textWidth > textBox.width() && textWidth > 0)
            font.setPixelSize(std::max(1, int(font.pixelSize() * textBox.width() / textWidth)));
        painter.setFont(font);
        painter.setPen(item.color);
        painter.drawText(textBox, Qt::AlignCenter, item.label);
        return;
    }

    // The height keeps the image's aspect ratio; an image of zero width falls back to 0.42 of the
    // width.
    const double h = item.signature.width() > 0
        ? a * item.signature.height() / item.signature.width()
        : 0.42 * a;
    const QRectF picture(-a / 2, -h / 2, a, h);
    painter.drawImage(picture, item.signature);
    if (item.sealed) {
        // A 21-pixel disc; its right edge sticks out 6 pixels past the picture and its top sits 6
        // pixels above it.
        constexpr double size = 15 + 2 * 3;
        const QRectF marker(picture.right() + 6 - size, picture.top() - 6, size, size);
        painter.setPen(Qt::NoPen);
        painter.setBrush(sealGround);
        painter.drawEllipse(marker);
        // The 3-pixel inset leaves a 15-pixel icon inside the disc.
        icons::paint(
            painter, marker.adjusted(3, 3, -3, -3), QStringLiteral("workspace_premium"), sealBlue);
    }
}

} // namespace papyrion
