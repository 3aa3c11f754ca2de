#include "widgets/toast_layer.h"

#include "widgets/icons.h"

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
    if (className != QLatin1String("papyrion::ToastCard") || !object->isWidgetType())
        return nullptr;
    auto *card = static_cast<QWidget *>(object);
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
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setOpacity(opacity_);
        const QRectF box
            = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
        for (int i = shadowMargin; i >= 1; --i) {
            const qreal spread = i;
            painter.setBrush(QColor(0, 0, 0, 6 + (shadowMargin - i) * 2));
            painter.drawRoundedRect(box.adjusted(-spread, -spread + 3, spread, spread + 3),
                cornerRadius + spread, cornerRadius + spread);
        }
    }

private:
    qreal opacity_ = 1.0;
};

ToastCard::ToastCard(const ToastView &toast, const ToastLayerHooks &hooks, QWidget *overlay)
    : QWidget(overlay)
    , id_(toast.id)
    , kind_(toast.kind)
    , text_(toast.message)
    , hooks_(hooks)
    , icon_(new QLabel(this))
    , message_(new QLabel(this))
    , shadow_(new ToastShadow(overlay))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(toastAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    const ToastStyle style = toastStyle(kind_);
    setObjectName(QStringLiteral("toastCard"));
    setProperty("assertive", style.assertive);
    setAccessibleName(
        QStringLiteral("%1. %2").arg(QLatin1String(style.announcement), toast.message));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
    shadow_->hide();

    icon_->setPixmap(icons::pixmap(
        QLatin1String(style.icon), 20, QColor::fromRgba(style.color), devicePixelRatioF()));

    QFont font = message_->font();
    font.setPointSizeF(messagePixelSize * 72.0 / logicalDpiY());
    message_->setFont(font);
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(messageColor));
    message_->setPalette(palette);
    message_->setTextFormat(Qt::RichText);
    message_->setText(
        QStringLiteral("<div style=\"line-height:135%; white-space:pre-wrap\">%1</div>")
            .arg(toast.message.toHtmlEscaped()));
    message_->setWordWrap(true);

    // Rich text puts a line's extra height below it; move half of it above the text so the
    // message sits in the middle of the card.
    const int extraLeading = qRound(message_->fontMetrics().lineSpacing() * 0.35 / 2);
    icon_->setFixedSize(20, 20 + 2 * extraLeading);
    icon_->setContentsMargins(0, 0, 0, 2 * extraLeading);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(
        14, 10 + extraLeading, toast.actionLabel.isEmpty() ? 16 : 6, 10 - extraLeading);
    layout->setSpacing(10);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    layout->addWidget(message_, 1);

    if (!toast.actionLabel.isEmpty()) {
        action_ = new QPushButton(toast.actionLabel, this);
        action_->setObjectName(QStringLiteral("toastAction"));
        action_->setFocusPolicy(Qt::NoFocus);
        action_->setCursor(Qt::PointingHandCursor);
        const QColor accent = QColor::fromRgba(style.color);
        action_->setStyleSheet(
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
        layout->addWidget(action_, 0, Qt::AlignVCenter);
        connect(action_, &QPushButton::clicked, this, [this] { hooks_.actionClicked(id_); });
    }
}

ToastCard::~ToastCard()
{
    delete shadow_;
}

int ToastCard::preferredWidth(int maxWidth) const
{
    const QMargins margins = layout()->contentsMargins();
    int width = margins.left() + icon_->width() + layout()->spacing()
        + message_->fontMetrics().horizontalAdvance(text_) + 2 + margins.right();
    if (action_)
        width += layout()->spacing() + action_->sizeHint().width();
    return std::min(width, maxWidth);
}

void ToastCard::place(const QRect &box)
{
    box_ = box;
    const int slide = qRound(-(1.0 - progress_) * slideFraction * box.height());
    const QRect shown = box.translated(0, slide);
    setGeometry(shown);
    if (shadow_)
        shadow_->setGeometry(
            shown.adjusted(-shadowMargin, -shadowMargin, shadowMargin, shadowMargin));
}

void ToastCard::appear()
{
    if (appearing_ || isVisible())
        return;
    auto *fade = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(fade);
    auto *animation = new QVariantAnimation(this);
    appearing_ = animation;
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
    applyProgress(0.0);
    if (shadow_)
        shadow_->show();
    show();
    animation->start(QAbstractAnimation::DeleteWhenStopped);

    QAccessibleEvent announcement(
        this, toastStyle(kind_).assertive ? QAccessible::Alert : QAccessible::NameChanged);
    QAccessible::updateAccessibility(&announcement);
}

void ToastCard::applyProgress(qreal progress)
{
    progress_ = progress;
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect()))
        fade->setOpacity(progress);
    if (shadow_)
        shadow_->setOpacity(progress);
    place(box_);
}

void ToastCard::raiseAboveContent()
{
    if (shadow_)
        shadow_->raise();
    raise();
}

void ToastCard::remove()
{
    if (shadow_)
        shadow_->hide();
    hide();
    deleteLater();
}

void ToastCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(toastStyle(kind_).color, 0.45), 1));
    painter.setBrush(QColor::fromRgba(cardBackground));
    painter.drawRoundedRect(
        QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

void ToastCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    hooks_.pointerEntered(id_);
}

void ToastCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    hooks_.pointerLeft(id_);
}

void ToastCard::mousePressEvent(QMouseEvent *event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ToastCard::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click)
        hooks_.cardClicked(id_);
}

ToastLayer::ToastLayer(QWidget *overlay, ToastLayerHooks hooks)
    : QObject(overlay)
    , overlay_(overlay)
    , hooks_(std::move(hooks))
{
    overlay->installEventFilter(this);
}

ToastLayer::~ToastLayer()
{
    for (const QPointer<ToastCard> &card : std::as_const(cards_)) {
        if (card)
            card->remove();
    }
}

void ToastLayer::rebuild()
{
    if (!overlay_)
        return;
    const QList<ToastView> toasts = hooks_.toasts();
    std::set<int> shown;
    for (const ToastView &toast : toasts)
        shown.insert(toast.id);
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (!shown.count(it.key())) {
            if (it.value())
                it.value()->remove();
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
    QList<ToastCard *> added;
    for (const ToastView &toast : toasts) {
        if (!cards_.value(toast.id)) {
            auto *card = new ToastCard(toast, hooks_, overlay_);
            cards_.insert(toast.id, card);
            added.append(card);
        }
    }
    relayout();
    for (const ToastView &toast : toasts)
        cards_.value(toast.id)->raiseAboveContent();
    for (ToastCard *card : std::as_const(added))
        card->appear();
}

void ToastLayer::relayout()
{
    const int width = overlay_->width();
    const int maxWidth = std::max(0, std::min(maxCardWidth, width - 2 * sideSpace));
    int y = layerTop;
    for (const ToastView &toast : hooks_.toasts()) {
        ToastCard *card = cards_.value(toast.id);
        if (!card)
            continue;
        const int cardWidth = card->preferredWidth(maxWidth);
        int cardHeight = card->heightForWidth(cardWidth);
        if (cardHeight < 0)
            cardHeight = card->sizeHint().height();
        card->place(QRect((width - cardWidth) / 2, y + verticalSpace, cardWidth, cardHeight));
        y += cardHeight + 2 * verticalSpace;
    }
}

bool ToastLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == overlay_ && event->type() == QEvent::Resize)
        relayout();
    return QObject::eventFilter(watched, event);
}

} // namespace papyrion
