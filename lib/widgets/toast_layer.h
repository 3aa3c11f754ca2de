#pragma once

#include "widgets/app_toast.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace papyrion {

// What one card shows.
struct ToastView
{
    int id;
    QString message;
    ToastKind kind;
    QString actionLabel; // no button when empty
};

// Where the layer reports the pointer and clicks; each takes the toast's id.
struct ToastLayerHooks
{
    std::function<QList<ToastView>()> toasts; // oldest first
    std::function<void(int)> pointerEntered;
    std::function<void(int)> pointerLeft;
    std::function<void(int)> cardClicked;
    std::function<void(int)> actionClicked;
};

class ToastShadow;

// One toast's card: the kind's icon, the message and the optional action button on a dark
// rounded box with a border in the kind's colour. A live region for screen readers.
class ToastCard : public QWidget
{
    Q_OBJECT
public:
    ToastCard(const ToastView &toast, const ToastLayerHooks &hooks, QWidget *overlay);
    ~ToastCard() override;

    int id() const { return _id; }
    // Width the card wants when it may be at most maxWidth wide.
    int preferredWidth(int maxWidth) const;
    // Places the card; while it appears it is drawn above that place and faded.
    void place(const QRect &box);
    // Starts the fade and slide-in and announces the message, once.
    void appear();
    void raiseAboveContent();
    void remove();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyProgress(qreal progress);

    int _id;
    ToastKind _kind;
    QString _text;
    ToastLayerHooks _hooks;
    QLabel *_icon;
    QLabel *_message;
    QPushButton *_action = nullptr;
    QPointer<ToastShadow> _shadow;
    QPointer<QVariantAnimation> _appearing;
    QRect _box;
    qreal _progress = 1.0;
    bool _pressed = false;
};

// The cards of every shown toast, stacked on top of the overlay window's content, starting 64
// pixels below its top edge, centred, oldest on top. Rebuilt after every change of the list.
class ToastLayer : public QObject
{
    Q_OBJECT
public:
    ToastLayer(QWidget *overlay, ToastLayerHooks hooks);
    ~ToastLayer() override;

    QWidget *overlay() const { return _overlay; }
    void rebuild();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();

    QPointer<QWidget> _overlay;
    ToastLayerHooks _hooks;
    QHash<int, QPointer<ToastCard>> _cards;
};

} // namespace papyrion
