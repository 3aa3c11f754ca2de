/*
 * Shows toasts as cards stacked down from near the top of an overlay widget, each card centred
 * horizontally above a shadow widget of its own. ToastLayer asks its hooks for the current toasts
 * and keeps one ToastCard per id. It removes cards whose id has gone and creates cards for new
 * ids. It then lays every card out in list order and lets the new ones fade and slide in. Cards
 * report pointer entry and exit, clicks and action clicks back through the hooks by id, and the
 * layer lays the cards out again whenever the overlay is resized.
 */
#include "widgets/toast_layer.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

#include <set>

namespace papyrion {

namespace {

constexpr int layerTop = 64; // just under the toolbar
constexpr int maxCardWidth = 460;
constexpr int sideSpace = 16;
constexpr int verticalSpace = 5;
constexpr int cornerRadius = 12;
constexpr int shadowMargin = 10;
constexpr int appearMs = 220;
constexpr qreal slideFraction = 0.35; // of the card's height
constexpr qreal messagePixelSize = 13.5;
constexpr QRgb messageColor = 0xFFF3F4F6;
constexpr QRgb cardBackground = 0xFF1B1F27;

QColor withAlpha(QRgb rgb, qreal alpha)
{
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(float(alpha));
    return color;
}

// Screen readers hear an error as an alert that interrupts, the other kinds as notifications.
QAccessibleInterface *toastAccessible(const QString &className, QObject *object)
{
    // The factory is asked about every object that needs an accessible interface; returning null
    // for anything else leaves those objects to the default interfaces.
    if (className != QLatin1String("papyrion::ToastCard") || !object->isWidgetType())
        return nullptr;
    auto *card = static_cast<QWidget *>(object);
    // Reads the property that the ToastCard constructor sets from the toast's style.
    const bool assertive = card->property("assertive").toBool();
    return new QAccessibleWidget(
        card, assertive ? QAccessible::AlertMessage : QAccessible::Notification);
}

} // namespace

// The soft shadow under one card; lets the pointer through.
class ToastShadow : public QWidget
{
public:
    explicit ToastShadow(QWidget *overlay)
        : QWidget(overlay)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setOpacity(qreal opacity)
    {
        _opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setOpacity(_opacity);
        const QRectF box
            = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
        // Ten overlapping rounded rects from the widest (i = 10, alpha 6) to the narrowest (i = 1,
        // alpha 24), each moved 3 px down, so the shadow darkens toward the card and falls below
        // it.
        for (int i = shadowMargin; i >= 1; --i) {
            const qreal spread = i;
            painter.setBrush(QColor(0, 0, 0, 6 + (shadowMargin - i) * 2));
            painter.drawRoundedRect(box.adjusted(-spread, -spread + 3, spread, spread + 3),
                cornerRadius + spread, cornerRadius + spread);
        }
    }

private:
    qreal _opacity = 1.0;
};

ToastCard::ToastCard(const ToastView &toast, const ToastLayerHooks &hooks, QWidget *overlay)
    : QWidget(overlay)
    , _id(toast.id)
    , _kind(toast.kind)
    , _text(toast.message)
    , _hooks(hooks)
    , _icon(new QLabel(this))
    , _message(new QLabel(this))
    , _shadow(new ToastShadow(overlay))
{
    // The static initialiser installs the accessibility factory only once, however many cards are
    // built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(toastAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    const ToastStyle style = toastStyle(_kind);
    setObjectName(QStringLiteral("toastCard"));
    // Read by toastAccessible, which is why it is set before the card is ever shown.
    setProperty("assertive", style.assertive);
    setAccessibleName(
        QStringLiteral("%1. %2").arg(QLatin1String(style.announcement), toast.message));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    // The card and its shadow stay hidden until appear(), so layout can place them first.
    hide();
    // The shadow is a child of the overlay rather than of the card, so it can extend past the
    // card's edges and sit below it.
    _shadow->hide();

    _icon->setPixmap(icons::pixmap(
        QLatin1String(style.icon), 20, QColor::fromRgba(style.color), devicePixelRatioF()));

    _message->setFont(theme::sizedFont(_message, messagePixelSize));
    theme::setTextColor(_message, messageColor);
    _message->setTextFormat(Qt::RichText);
    _message->setText(
        QStringLiteral("<div style=\"line-height:135%; white-space:pre-wrap\">%1</div>")
            .arg(toast.message.toHtmlEscaped()));
    _message->setWordWrap(true);

    // Rich text puts a line's extra height below it; move half of it above the text so the
    // message sits in the middle of the card.
    const int extraLeading = qRound(_message->fontMetrics().lineSpacing() * 0.35 / 2);
    _icon->setFixedSize(20, 20 + 2 * extraLeading);
    _icon->setContentsMargins(0, 0, 0, 2 * extraLeading);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(
        14, 10 + extraLeading, toast.actionLabel.isEmpty() ? 16 : 6, 10 - extraLeading);
    layout->setSpacing(10);
    layout->addWidget(_icon, 0, Qt::AlignVCenter);
    layout->addWidget(_message, 1);

    if (!toast.actionLabel.isEmpty()) {
        _action = new QPushButton(toast.actionLabel, this);
        _action->setObjectName(QStringLiteral("toastAction"));
        _action->setFocusPolicy(Qt::NoFocus);
        _action->setCursor(Qt::PointingHandCursor);
        const QColor accent = QColor::fromRgba(style.color);
        // %5 receives the same 2 * extraLeading that the icon leaves below itself, so the button
        // sits level with the icon and the first line; hover and press tint the background with
        // the kind's colour at alpha 30 and 50.
        _action->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                           " border-radius: 8px; padding: 4px 10px; font-weight: 600;"
                           " margin-bottom: %5px; }"
                           " QPushButton:hover { background: rgba(%2, %3, %4, 30); }"
                           " QPushButton:pressed { background: rgba(%2, %3, %4, 50); }")
                .arg(accent.name())
                .arg(accent.red())
                .arg(accent.green())
                .arg(accent.blue())
                .arg(2 * extraLeading));
        layout->addWidget(_action, 0, Qt::AlignVCenter);
        // The button reports only the toast's id; what the action does is left to the hooks.
        connect(_action, &QPushButton::clicked, this, [this] { _hooks.actionClicked(_id); });
    }
}

ToastCard::~ToastCard()
{
    // The shadow belongs to the overlay, so the card deletes it itself to avoid leaving it behind.
    delete _shadow;
}

int ToastCard::preferredWidth(int maxWidth) const
{
    const QMargins margins = layout()->contentsMargins();
    // The message's width on one line plus 2 px of slack, capped at maxWidth; a message that does
    // not fit wraps, and relayout gets the taller height from heightForWidth.
    int width = margins.left() + _icon->width() + layout()->spacing()
        + _message->fontMetrics().horizontalAdvance(_text) + 2 + margins.right();
    if (_action)
        width += layout()->spacing() + _action->sizeHint().width();
    return std::min(width, maxWidth);
}

void ToastCard::place(const QRect &box)
{
    _box = box;
    // At progress 0 the card is shifted up by 35% of its height, for example -14 px for a 40 px
    // card, and at 1 it rests at the box; _box always holds the resting rect.
    const int slide = qRound(-(1.0 - _progress) * slideFraction * box.height());
    const QRect shown = box.translated(0, slide);
    setGeometry(shown);
    if (_shadow)
        _shadow->setGeometry(
            shown.adjusted(-shadowMargin, -shadowMargin, shadowMargin, shadowMargin));
}

void ToastCard::appear()
{
    // A second call while the card is animating or already shown does nothing, so each card
    // appears only once.
    if (_appearing || isVisible())
        return;
    // The opacity effect exists only for the animation; the finished handler removes it.
    auto *fade = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(fade);
    auto *animation = new QVariantAnimation(this);
    _appearing = animation;
    animation->setDuration(appearMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { applyProgress(value.toReal()); });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        applyProgress(1.0);
        setGraphicsEffect(nullptr);
    });
    // Applies progress 0 before show(), so the first frame drawn is fully transparent and shifted
    // up.
    applyProgress(0.0);
    if (_shadow)
        _shadow->show();
    show();
    // The animation deletes itself when it stops.
    animation->start(QAbstractAnimation::DeleteWhenStopped);

    QAccessibleEvent announcement(
        this, toastStyle(_kind).assertive ? QAccessible::Alert : QAccessible::NameChanged);
    QAccessible::updateAccessibility(&announcement);
}

void ToastCard::applyProgress(qreal progress)
{
    _progress = progress;
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect()))
        fade->setOpacity(progress);
    if (_shadow)
        _shadow->setOpacity(progress);
    // Placing again applies the slide offset for the new progress.
    place(_box);
}

void ToastCard::raiseAboveContent()
{
    if (_shadow)
        _shadow->raise();
    // The shadow is raised first, so the card lands directly above its own shadow.
    raise();
}

void ToastCard::remove()
{
    if (_shadow)
        _shadow->hide();
    hide();
    // deleteLater rather than delete, so a card removed from inside its own event handling is not
    // destroyed while that code is still running.
    deleteLater();
}

void ToastCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px border in the kind's colour at 45% opacity around the fixed dark card fill.
    painter.setPen(QPen(withAlpha(toastStyle(_kind).color, 0.45), 1));
    painter.setBrush(QColor::fromRgba(cardBackground));
    painter.drawRoundedRect(
        QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

void ToastCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    _hooks.pointerEntered(_id);
}

void ToastCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    _hooks.pointerLeft(_id);
}

void ToastCard::mousePressEvent(QMouseEvent *event)
{
    // Only a left-button press arms a click; any other button disarms it.
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ToastCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs both press and release on the card; dragging off before letting go cancels it.
    const bool click = _pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (click)
        _hooks.cardClicked(_id);
}

ToastLayer::ToastLayer(QWidget *overlay, ToastLayerHooks hooks)
    : QObject(overlay)
    , _overlay(overlay)
    , _hooks(std::move(hooks))
{
    // The filter catches the overlay's resizes so the cards can be laid out again.
    overlay->installEventFilter(this);
}

ToastLayer::~ToastLayer()
{
    // QPointer skips cards that were already deleted elsewhere.
    for (const QPointer<ToastCard> &card : std::as_const(_cards)) {
        if (card)
            card->remove();
    }
}

void ToastLayer::rebuild()
{
    if (!_overlay)
        return;
    const QList<ToastView> toasts = _hooks.toasts();
    std::set<int> shown;
    for (const ToastView &toast : toasts)
        shown.insert(toast.id);
    for (auto it = _cards.begin(); it != _cards.end();) {
        // An id that is still listed keeps its entry even if its card has been deleted; the loop
        // below builds a new card for it.
        if (!shown.count(it.key())) {
            if (it.value())
                it.value()->remove();
            it = _cards.erase(it);
        } else {
            ++it;
        }
    }
    QList<ToastCard *> added;
    for (const ToastView &toast : toasts) {
        // value() yields null both for an unknown id and for a card that has been deleted, so
        // either case gets a new card.
        if (!_cards.value(toast.id)) {
            auto *card = new ToastCard(toast, _hooks, _overlay);
            _cards.insert(toast.id, card);
            added.append(card);
        }
    }
    // Lays out before appear(), so each new card already has the resting box it slides into.
    relayout();
    for (const ToastView &toast : toasts)
        _cards.value(toast.id)->raiseAboveContent();
    for (ToastCard *card : std::as_const(added))
        card->appear();
}

void ToastLayer::relayout()
{
    const int width = _overlay->width();
    // An overlay 400 px wide allows min(460, 400 - 32) = 368 px; a very narrow overlay gives 0
    // rather than a negative width.
    const int maxWidth = std::max(0, std::min(maxCardWidth, width - 2 * sideSpace));
    int y = layerTop;
    for (const ToastView &toast : _hooks.toasts()) {
        ToastCard *card = _cards.value(toast.id);
        if (!card)
            continue;
        const int cardWidth = card->preferredWidth(maxWidth);
        int cardHeight = card->heightForWidth(cardWidth);
        // heightForWidth returns -1 when the layout has no height-for-width, so the size hint's
        // height is used instead.
        if (cardHeight < 0)
            cardHeight = card->sizeHint().height();
        card->place(QRect((width - cardWidth) / 2, y + verticalSpace, cardWidth, cardHeight));
        // Each card gets 5 px above and below it, so the first card's top sits at 69 and the next
        // starts 10 px below the first card's bottom.
        y += cardHeight + 2 * verticalSpace;
    }
}

bool ToastLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _overlay && event->type() == QEvent::Resize)
        relayout();
    // The resize is passed on unchanged; the filter never consumes events.
    return QObject::eventFilter(watched, event);
}

} // namespace papyrion
