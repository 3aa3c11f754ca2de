#pragma once

#include "pdf/page_info.h"
#include "services/form_field_info.h"
#include "services/markup_kind.h"
#include "services/placement_ratio.h"
#include "services/services_logging.h"
#include "services/stamp_glyph.h"
#include "user_error.h"

#include <QByteArray>
#include <QColor>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <variant>

namespace papyrion {

// The one door through which the editor runs a PDF operation. Each call copies its inputs to a
// fresh background worker, runs the PdfService operation there and hands the result back on the
// calling thread; failures arrive as the operation's UserError. Stateless; every member is
// static. merge, movePage and rebuildPages copy pages with qpdf, annotations and form fields
// included; only when qpdf's copy itself fails do they redraw the pages instead, which flattens
// annotations and fields, and call onLossy first (on the calling thread, at most once).
class PdfWorker
{
public:
    using LossyCallback = std::function<void()>;

    static QCoro::Task<DocumentInfo> inspect(QByteArray bytes);
    static QCoro::Task<bool> isPasswordProtected(QByteArray bytes);
    static QCoro::Task<QByteArray> merge(QList<QByteArray> documents, LossyCallback onLossy);
    static QCoro::Task<QByteArray> movePage(
        QByteArray bytes, int from, int to, int pageCount, LossyCallback onLossy);
    static QCoro::Task<QByteArray> rebuildPages(
        QByteArray bytes, QList<int> order, LossyCallback onLossy);
    static QCoro::Task<QByteArray> insertBlankPage(QByteArray bytes, int index);
    static QCoro::Task<QByteArray> extractPages(QByteArray bytes, QList<int> indexes);
    static QCoro::Task<QByteArray> deletePages(QByteArray bytes, QList<int> indexes);
    static QCoro::Task<QByteArray> rotatePage(QByteArray bytes, int index);
    static QCoro::Task<QByteArray> rotateAllPages(QByteArray bytes);
    static QCoro::Task<QByteArray> rotatePages(
        QByteArray bytes, QList<int> indexes, bool clockwise);

    // Markup, notes and stamps; see the PdfService operations of the same names. A note's
    // position is in points of the page frame.
    static QCoro::Task<QByteArray> markText(
        QByteArray bytes, int pageIndex, QString selected, MarkupKind kind);
    static QCoro::Task<QByteArray> addNote(
        QByteArray bytes, int pageIndex, QPointF position, QString text);
    static QCoro::Task<QByteArray> stampPage(QByteArray bytes, int pageIndex, QString label,
        QColor colour, StampGlyph glyph, PlacementRatio placement);
    static QCoro::Task<QByteArray> stampSignature(
        QByteArray bytes, QByteArray image, int pageIndex, PlacementRatio placement);
    static QCoro::Task<QByteArray> clearAnnotations(QByteArray bytes);

    // Document transforms and forms.
    static QCoro::Task<QByteArray> protectWithPassword(
        QByteArray bytes, QString password, bool allowCopying, bool allowPrinting);
    static QCoro::Task<QByteArray> compress(QByteArray bytes);
    // opacity in percent, limited to 1 … 100 by the operation.
    static QCoro::Task<QByteArray> addWatermark(QByteArray bytes, QString text, int opacity);
    static QCoro::Task<QString> extractText(QByteArray bytes);
    static QCoro::Task<QList<FormFieldInfo>> describeFormFields(QByteArray bytes);
    // The three maps are keyed by FormFieldInfo::key.
    static QCoro::Task<QByteArray> fillForm(QByteArray bytes, QMap<QString, QString> texts,
        QMap<QString, bool> checks, QMap<QString, QString> choices, bool flatten);

    // Runs job on a fresh background worker and hands its result back on the calling thread.
    // The job captures plain values only (copied in); its result is copied out. A failure it
    // raises reaches the caller unchanged, except UnsupportedOperation (workers cannot run here,
    // or the job says so), which runs the same job again on the calling thread.
    template<typename Result> static QCoro::Task<Result> run(std::function<Result()> job);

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
