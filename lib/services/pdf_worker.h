#pragma once

#include "pdf/page_index.h"
#include "pdf/page_info.h"
#include "pdf/user_error.h"
#include "services/services_logging.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <type_traits>
#include <variant>

namespace papyrion {

// The one door through which the editor runs a PDF operation: run copies its inputs to a fresh
// background worker, runs the PdfService operation there and hands the result back on the
// calling thread; failures arrive as the operation's UserError. Stateless; every member is
// static. merge, movePage and rebuildPages copy pages with qpdf, annotations and form fields
// included; only when qpdf's copy itself fails do they redraw the pages instead, which flattens
// annotations and fields, and call onLossy first (on the calling thread, at most once).
class PdfWorker
{
public:
    using LossyCallback = std::function<void()>;

    static QCoro::Task<QByteArray> merge(QList<QByteArray> documents, LossyCallback onLossy);
    static QCoro::Task<QByteArray> movePage(
        QByteArray bytes, PageIndex from, PageIndex to, int pageCount, LossyCallback onLossy);
    static QCoro::Task<QByteArray> rebuildPages(
        QByteArray bytes, QList<PageIndex> order, LossyCallback onLossy);

    // Runs job on a fresh background worker and hands its result back on the calling thread.
    // The job captures plain values only (copied in); its result is copied out. A failure it
    // raises reaches the caller unchanged, except UnsupportedOperation (workers cannot run here,
    // or the job says so), which runs the same job again on the calling thread.
    template<typename Result> static QCoro::Task<Result> run(std::function<Result()> job);
    // The same for function called with copies of arguments, taken now on the calling thread:
    // PdfWorker::run(PdfService::rotatePage, bytes, index), or PdfWorker::run(lambda).
    template<typename Function, typename... Arguments>
    static auto run(Function function, Arguments... arguments)
        -> QCoro::Task<std::invoke_result_t<Function &, Arguments &...>>
    {
        using Result = std::invoke_result_t<Function &, Arguments &...>;
        return run<Result>(std::function<Result()>(
            [function, arguments...]() mutable { return function(arguments...); }));
    }

private:
    static bool _isUnsupported(const std::exception_ptr &failure);
};

template<typename Result> QCoro::Task<Result> PdfWorker::run(std::function<Result()> job)
{
    // The worker catches the job's failure and sends it back as a value, so the very same
    // exception is rethrown here (QFuture would wrap a foreign one).
    using Outcome = std::variant<std::exception_ptr, Result>;
    std::exception_ptr failure;
    try {
        QFuture<Outcome> future = QtConcurrent::run([job]() -> Outcome {
            try {
                return Outcome(std::in_place_index<1>, job());
            } catch (...) {
                return Outcome(std::in_place_index<0>, std::current_exception());
            }
        });
        Outcome outcome = co_await future;
        if (outcome.index() == 1)
            co_return std::get<1>(std::move(outcome));
        failure = std::get<0>(outcome);
    } catch (...) {
        failure = std::current_exception(); // the worker could not be started
    }
    if (!_isUnsupported(failure))
        std::rethrow_exception(failure);
    qCDebug(lcWorker) << "No background worker for this job; running it on the calling thread";
    co_return job();
}

} // namespace papyrion
