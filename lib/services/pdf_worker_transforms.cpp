// The whole-document transforms and the form operations, each run on its own background worker.

#include "services/pdf_worker.h"

#include "services/pdf_service.h"

namespace papyrion {

// The password and both permission flags are copied into the closure. The document is not touched
// until the job runs on the worker.
QCoro::Task<QByteArray> PdfWorker::protectWithPassword(
    QByteArray bytes, QString password, bool allowCopying, bool allowPrinting)
{
    return run<QByteArray>([bytes, password, allowCopying, allowPrinting] {
        return PdfService::protectWithPassword(bytes, password, allowCopying, allowPrinting);
    });
}

// The work stays off the calling thread, unless run falls back for an UnsupportedOperation.
QCoro::Task<QByteArray> PdfWorker::compress(QByteArray bytes)
{
    return run<QByteArray>([bytes] { return PdfService::compress(bytes); });
}

QCoro::Task<QByteArray> PdfWorker::addWatermark(QByteArray bytes, QString text, int opacity)
{
    return run<QByteArray>(
        [bytes, text, opacity] { return PdfService::addWatermark(bytes, text, opacity); });
}

QCoro::Task<QString> PdfWorker::extractText(QByteArray bytes)
{
    return run<QString>([bytes] { return PdfService::extractText(bytes); });
}

// The field list is the task's result, copied out of the worker like any other result.
QCoro::Task<QList<FormFieldInfo>> PdfWorker::describeFormFields(QByteArray bytes)
{
    return run<QList<FormFieldInfo>>([bytes] { return PdfService::describeFormFields(bytes); });
}

// The three maps are copied whole into the closure, and flatten is passed through unchanged.
QCoro::Task<QByteArray> PdfWorker::fillForm(QByteArray bytes, QMap<QString, QString> texts,
    QMap<QString, bool> checks, QMap<QString, QString> choices, bool flatten)
{
    return run<QByteArray>([bytes, texts, checks, choices, flatten] {
        return PdfService::fillForm(bytes, texts, checks, choices, flatten);
    });
}

} // namespace papyrion
