#pragma once

#include <QCoroTask>

#include <utility>

namespace papyrion {

// Starts task and lets it run to its end on its own: nobody waits for it. The task itself checks,
// after each wait, that what it touches still exists.
template<typename T> void startDetached(QCoro::Task<T> &&task)
{
    QCoro::Task<T> detached = std::move(task);
}

} // namespace papyrion
