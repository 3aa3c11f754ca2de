#pragma once

#include "pdf/page_info.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace papyrion {

// The one door through which the editor runs a PDF operation. Each call copies its inputs to a
// fresh background worker, runs the PdfService operation there and hands the result back on the
// calling thread; failures arrive as the operation's UserError. Stateless; every member is
// static. merge and rebuildPages prefer the poppler tools, which keep annotations and fields,
// and call onLossy (on the calling thread, at most once) before falling back to the library.
class PdfWorker
{
public:
    using LossyCallback = std::function<void()>;

    static QCoro::Task<DocumentInfo> inspect(QByteArray bytes);
    static QCoro::Task<bool> isPasswordProtected(QByteArray bytes);
    static QCoro::Task<QByteArray> merge(QList<QByteArray> documents, LossyCallback onLossy);
    static QCoro::Task<QByteArray> movePage(QByteArray bytes, int from, int to, int pageCount,
                                            LossyCallback onLossy);
    static QCoro::Task<QByteArray> rebuildPages(QByteArray bytes, QList<int> order,
                                                LossyCallback onLossy);
    static QCoro::Task<QByteArray> insertBlankPage(QByteArray bytes, int index);
    static QCoro::Task<QByteArray> extractPages(QByteArray bytes, QList<int> indexes);
    static QCoro::Task<QByteArray> deletePages(QByteArray bytes, QList<int> indexes);
    static QCoro::Task<QByteArray> rotatePage(QByteArray bytes, int index);
    static QCoro::Task<QByteArray> rotateAllPages(QByteArray bytes);
    static QCoro::Task<QByteArray> rotatePages(QByteArray bytes, QList<int> indexes, bool clockwise);

    // Markup, notes and stamps.

    // Document transforms and forms.
};

} // namespace papyrion
