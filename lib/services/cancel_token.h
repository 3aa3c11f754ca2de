#pragma once

#include "pdf/user_error.h"

#include <QString>

#include <atomic>
#include <memory>

namespace papyrion {

// A request to stop work in flight. Copies share one flag: whoever may cancel keeps a copy and
// hands others to the work, which polls it at its own cancellation points. Any thread may cancel
// or ask. A token made by default is not cancelled; nothing ever clears a cancelled one.
class CancelToken
{
public:
    void cancel() noexcept { _cancelled->store(true); }
    bool isCancelled() const noexcept { return _cancelled->load(); }

    // The failure that cancelled work ends with: UserError "Cancelled.".
    static UserError cancelledError() { return UserError(QStringLiteral("Cancelled.")); }
    // Throws cancelledError() once cancel has been asked for.
    void throwIfCancelled() const
    {
        if (isCancelled())
            throw cancelledError();
    }

private:
    std::shared_ptr<std::atomic_bool> _cancelled = std::make_shared<std::atomic_bool>(false);
};

} // namespace papyrion
