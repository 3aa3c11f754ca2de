#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>

class QWidget;

namespace papyrion {

enum class ToastKind { success, error, warning, info };

// How a toast of one kind lasts, looks and is spoken.
struct ToastStyle
{
    std::chrono::milliseconds duration;
    QRgb color;
    const char *icon; // icon font name
    const char *announcement; // spoken before the message: "Error. ..."
    bool assertive; // screen readers interrupt for it
};

ToastStyle toastStyle(ToastKind kind);

// The one way of telling the user what happened: short messages under the toolbar of the window
// that holds `context`, oldest on top, at most four. They expire on their own, pause while the
// pointer rests on them, and may carry one action button. Equal messages of one kind share a card.
// Static operations over one process-wide list; interface thread only.
class AppToast
{
public:
    using Action = std::function<void()>;

    // Shows message; yields the toast's id, or -1 when context is null (nothing is shown).
    static int show(QWidget *context, const QString &message, ToastKind kind, Action action = {},
        const QString &actionLabel = {});
    static int success(QWidget *context, const QString &message, Action action = {},
        const QString &actionLabel = {});
    static int info(QWidget *context, const QString &message);
    static int warning(QWidget *context, const QString &message);
    static int error(QWidget *context, const QString &message);

    // Removes the toast with this id, or whose card took this id over; nothing when none.
    static void dismiss(int id);
    // Removes every toast.
    static void dismissAll();

    // Reports success at once, then runs task. When it fails: takes the success back, runs
    // rollback, shows errorMessage(failure) as an error while context still exists, and yields
    // false. The failure goes no further.
    static QCoro::Task<bool> optimistic(QWidget *context, QString message,
        std::function<QCoro::Task<>()> task,
        std::function<QString(const std::exception &)> errorMessage,
        std::function<QCoro::Task<>()> rollback);

    // Milliseconds until the toast with this id expires; -1 while paused or when there is none.
    static int remainingTime(int id);

    // Test seam: every kind's duration is multiplied by scale (1 restores the real durations).
    static void setDurationScale(double scale);
};

} // namespace papyrion
