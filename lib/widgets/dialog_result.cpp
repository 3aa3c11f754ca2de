#include "widgets/dialog_result.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>

#include <coroutine>

namespace papyrion {

namespace {

// Waits for finished() or destroyed(), whichever comes first, then resumes from the event loop.
struct DialogAwaiter
{
    QPointer<QDialog> dialog;
    int result = -1;
    QMetaObject::Connection finished;
    QMetaObject::Connection destroyed;

    bool await_ready() const noexcept { return !dialog; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        const auto resumeLater = [this, handle] {
            QObject::disconnect(finished);
            QObject::disconnect(destroyed);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        finished = QObject::connect(dialog, &QDialog::finished, [this, resumeLater](int code) {
            result = code;
            resumeLater();
        });
        destroyed = QObject::connect(dialog, &QObject::destroyed, resumeLater);
        dialog->open();
    }

    int await_resume() const noexcept { return result; }
};

} // namespace

QCoro::Task<int> awaitDialog(QDialog *dialog)
{
    // A named awaiter: GCC 12 destroys a temporary one twice.
    DialogAwaiter awaiter {dialog, -1, {}, {}};
    co_return co_await awaiter;
}

} // namespace papyrion
