#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>

namespace papyrion::test {

// What an awaited task gave: its value, or the message of the failure it raised.
template<typename T> struct TaskOutcome
{
    std::optional<T> value;
    QString error; // empty when the task succeeded

    bool failed() const { return !value.has_value(); }
};

namespace detail {

template<typename T> QCoro::Task<TaskOutcome<T>> capture(QCoro::Task<T> task)
{
    try {
        // Awaited into a variable first: GCC 12 frees the result too early when co_await sits
        // inside an aggregate initialiser.
        T value = co_await std::move(task);
        co_return TaskOutcome<T> {std::move(value), QString()};
    } catch (const std::exception &error) {
        co_return TaskOutcome<T> {std::nullopt, QString::fromUtf8(error.what())};
    }
}

} // namespace detail

// Runs an event loop until the task ends. QCoro::waitFor alone never returns when the task
// fails, so the failure is caught inside and handed back as the message.
template<typename T> TaskOutcome<T> awaitTask(QCoro::Task<T> task)
{
    return QCoro::waitFor(detail::capture(std::move(task)));
}

} // namespace papyrion::test
