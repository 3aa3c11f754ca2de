/*
 * Keeps every toast in one function-local ToastState and draws them through a single ToastLayer on
 * the top-level window of the latest caller. show() merges a repeat of an existing message and
 * kind into that card as an alias id; otherwise it appends a new ToastData, drops the oldest past
 * four and starts its single-shot timer. Expiry and dismissal both end in removeToast, which
 * rebuilds the layer and deletes it once the list is empty. The layer reads the list and reports
 * pointer and click events back through the hooks built in layerHooks.
 */
#include "widgets/app_toast.h"

#include "widgets/toast_layer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <vector>

namespace papyrion {

using namespace std::chrono_literals;

ToastStyle toastStyle(ToastKind kind)
{
    switch (kind) {
    case ToastKind::success:
        return {3s, 0xFF34D399, "check_circle", "Success", false};
    case ToastKind::error:
        return {6s, 0xFFF87171, "error", "Error", true};
    case ToastKind::warning:
        return {5s, 0xFFFBBF24, "warning", "Warning", false};
    case ToastKind::info:
        // Info breaks out so that the return after the switch covers it and also any value the
        // switch does not list.
        break;
    }
    return {4s, 0xFF38BDF8, "info", "Info", false};
}

namespace {

// A fifth toast pushes the oldest one out in show().
constexpr std::size_t maxToasts = 4;

// One shown toast.
struct ToastData
{
    int id;
    QString message;
    ToastKind kind;
    std::chrono::milliseconds duration;
    QString actionLabel;
    AppToast::Action action;
    QSet<int> aliases; // ids of later equal requests merged into this toast
    QPointer<QTimer> timer; // owned by the application object, so none outlives it
    // Calls expire with the toast's own id, which is looked up again, so a timer that fires after
    // the toast was removed does nothing.
    std::function<void()> onExpire;

    // Starts the full duration again.
    void restartTimer()
    {
        // The timer is made on first use and reused afterwards; the lambda copies onExpire rather
        // than capturing this ToastData, which removal destroys.
        if (!timer) {
            timer = new QTimer(QCoreApplication::instance());
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, timer, [expire = onExpire] { expire(); });
        }
        // Always the full duration again: an error toast at scale 1 gets 6000 ms after every
        // restart, whatever time remained.
        timer->start(duration);
    }
    // Stops the timer; the time already spent is not remembered.
    void pause()
    {
        if (timer)
            timer->stop();
    }
    void cancelTimer()
    {
        if (timer) {
            timer->stop();
            timer->deleteLater(); // it may be the one whose timeout is running
        }
        timer = nullptr;
    }
};

struct ToastState
{
    std::vector<std::unique_ptr<ToastData>> toasts; // oldest first
    int nextId = 0;
    QPointer<ToastLayer> layer; // its overlay is the window the cards are drawn on
    double durationScale = 1.0;
};

ToastState &state()
{
    static ToastState instance;
    // The post routine is registered once, on the first call, and runs while the application
    // object is torn down.
    static const bool cleanedOnExit = [] {
        // The toasts' timers and cards go with the application object, so must the list.
        qAddPostRoutine([] {
            state().toasts.clear();
            state().layer = nullptr;
        });
        return true;
    }();
    Q_UNUSED(cleanedOnExit);
    return instance;
}

ToastData *findById(int id)
{
    for (const auto &toast : state().toasts) {
        // Matching aliases lets dismiss and remainingTime accept any id that show returned for a
        // merged request.
        if (toast->id == id || toast->aliases.contains(id))
            return toast.get();
    }
    return nullptr;
}

// The window that holds context; a dialog's toasts go to the window that owns the dialog.
QWidget *overlayOf(QWidget *context)
{
    if (!context)
        return nullptr;
    QWidget *window = context->window();
    // Climbs from each window to its parent's window until one has no parent, so even a dialog
    // opened from a dialog reaches the main window.
    while (window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

void rebuildLayer()
{
    if (state().layer)
        state().layer->rebuild();
}

void removeLayer()
{
    delete state().layer;
    state().layer = nullptr;
}

// Takes the toast out of the list; its timer and card go with it.
void removeToast(ToastData *toast)
{
    auto &toasts = state().toasts;
    // The timer belongs to the application object, not to ToastData, so it must be stopped and
    // deleted here; erasing the entry alone would leave it running.
    toast->cancelTimer();
    std::erase_if(toasts, [toast](const auto &t) { return t.get() == toast; });
    // Rebuilt before a possible removal so the layer never draws a toast that is already gone.
    rebuildLayer();
    if (toasts.empty())
        removeLayer();
}

void expire(int id)
{
    if (ToastData *toast = findById(id))
        removeToast(toast);
}

ToastLayerHooks layerHooks()
{
    ToastLayerHooks hooks;
    hooks.toasts = [] {
        QList<ToastView> views;
        for (const auto &toast : state().toasts)
            views.append({toast->id, toast->message, toast->kind, toast->actionLabel});
        return views;
    };
    hooks.pointerEntered = [](int id) {
        // Hovering stops the countdown; leaving starts the full duration again rather than
        // resuming.
        if (ToastData *toast = findById(id))
            toast->pause();
    };
    hooks.pointerLeft = [](int id) {
        if (ToastData *toast = findById(id))
            toast->restartTimer();
    };
    hooks.cardClicked = [](int id) { AppToast::dismiss(id); };
    hooks.actionClicked = [](int id) {
        // The action is copied before dismiss destroys the ToastData that holds it, and it runs
        // only after the card is gone.
        const ToastData *toast = findById(id);
        const AppToast::Action action = toast ? toast->action : AppToast::Action();
        AppToast::dismiss(id);
        if (action)
            action();
    };
    return hooks;
}

void ensureLayer(QWidget *overlay)
{
    // A layer on another window is deleted and a new one made, so all current toasts move to the
    // window of the newest caller.
    if (state().layer && state().layer->overlay() == overlay)
        return;
    removeLayer();
    state().layer = new ToastLayer(overlay, layerHooks());
}

} // namespace

int AppToast::show(QWidget *context, const QString &message, ToastKind kind, Action action,
    const QString &actionLabel)
{
    QWidget *overlay = overlayOf(context);
    if (!overlay)
        return -1;
    ToastState &s = state();
    // The id is used up even when the request is merged, so every call returns a distinct id.
    const int id = s.nextId++;

    for (const auto &toast : s.toasts) {
        // The first card with the same message and kind takes the new id as an alias and starts
        // its timer over; a different action or label in the new request is ignored.
        if (toast->message == message && toast->kind == kind) {
            toast->aliases.insert(id);
            toast->restartTimer();
            rebuildLayer();
            return id;
        }
    }

    // Scaled for tests: a warning's 5 s at scale 0.1 becomes 500 ms.
    const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        toastStyle(kind).duration * s.durationScale);
    auto toast = std::unique_ptr<ToastData>(new ToastData {id, message, kind, duration, actionLabel,
        std::move(action), {}, nullptr, [id] { expire(id); }});
    ToastData *shown = toast.get();
    s.toasts.push_back(std::move(toast));
    // Evicted toasts skip removeToast, since the layer is ensured and rebuilt once just below.
    while (s.toasts.size() > maxToasts) {
        s.toasts.front()->cancelTimer();
        s.toasts.erase(s.toasts.begin());
    }

    ensureLayer(overlay);
    rebuildLayer();
    shown->restartTimer();
    return id;
}

int AppToast::success(
    QWidget *context, const QString &message, Action action, const QString &actionLabel)
{
    return show(context, message, ToastKind::success, std::move(action), actionLabel);
}

int AppToast::info(QWidget *context, const QString &message)
{
    return show(context, message, ToastKind::info);
}

int AppToast::warning(QWidget *context, const QString &message)
{
    return show(context, message, ToastKind::warning);
}

int AppToast::error(QWidget *context, const QString &message)
{
    return show(context, message, ToastKind::error);
}

void AppToast::dismiss(int id)
{
    if (ToastData *toast = findById(id))
        removeToast(toast);
}

void AppToast::dismissAll()
{
    for (const auto &toast : state().toasts)
        toast->cancelTimer();
    state().toasts.clear();
    removeLayer();
}

QCoro::Task<bool> AppToast::optimistic(QWidget *context, QString message,
    std::function<QCoro::Task<>()> task,
    std::function<QString(const std::exception &)> errorMessage,
    std::function<QCoro::Task<>()> rollback)
{
    // QPointer notices if context is deleted while the task or rollback is awaited; the error is
    // then not shown.
    const QPointer<QWidget> guard(context);
    // With a null context this returns -1, and the later dismiss(-1) finds nothing.
    const int id = success(context, message);
    std::exception_ptr failure;
    try {
        co_await task();
        co_return true;
    } catch (...) {
        // The exception is stored and handled outside the catch block because co_await is not
        // allowed inside a handler.
        failure = std::current_exception();
    }

    dismiss(id);
    if (rollback)
        co_await rollback();
    if (guard) {
        QString text;
        try {
            // Rethrown only to reach it as std::exception; any other thrown type is reported
            // through a runtime_error with a generic text.
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            text = errorMessage(e);
        } catch (...) {
            text = errorMessage(std::runtime_error("The operation failed."));
        }
        error(guard, text);
    }
    co_return false;
}

int AppToast::remainingTime(int id)
{
    const ToastData *toast = findById(id);
    // A paused toast has a stopped timer and so reports -1, like a missing one.
    return toast && toast->timer && toast->timer->isActive() ? toast->timer->remainingTime() : -1;
}

void AppToast::setDurationScale(double scale)
{
    state().durationScale = scale;
}

} // namespace papyrion
