#pragma once

#include "services/tool_run.h"

#include <QCoroTask>
#include <QStringList>

namespace papyrion {

// Runs program as a child process with exactly these arguments, no shell, the inherited
// environment (with options.environment on top) and working folder, and nothing on standard
// input unless options.input is given.
// Tools::run hands its real runs here; a test runner that records and then delegates calls it.
//
// A failure to start is a failed run, not an exception. Only the last limits.errorTail bytes of
// standard error are kept, read as they arrive. Throws UserError only when the run is stopped:
// "{tool} stopped responding and was stopped after {n} seconds." when it shows no progress (see
// ToolLimits) for limits.idle, "{tool} wrote more than {n} MB of output and was stopped." past
// limits.outputLimit, or CancelToken::cancelledError() when it still runs limits.cancelGrace
// after the cancel. A stopped tool is killed and waited for before the failure is raised. A run
// that ends by itself within the grace returns as usual: the caller's own cancellation point
// decides. Interface thread; awaited without blocking it.
QCoro::Task<ToolRun> runToolProcess(
    QString program, QStringList arguments, ToolRunOptions options, ToolLimits limits);

} // namespace papyrion
