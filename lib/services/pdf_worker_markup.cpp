// Markup, notes and stamps on background workers.

#include "services/pdf_worker.h"

#include "services/pdf_service.h"

namespace papyrion {

// Each function here copies its arguments into a closure and returns run's task at once. None is a
// coroutine, so the task that run returns holds the only copies.
QCoro::Task<QByteArray> PdfWorker::markText(
    QByteArray bytes, int pageIndex, QString selected, MarkupKind kind)
{
    return run<QByteArray>([bytes, pageIndex, selected, kind] {
        return PdfService::markText(bytes, pageIndex, selected, kind);
    });
}

QCoro::Task<QByteArray> PdfWorker::addNote(
    QByteArray bytes, int pageIndex, QPointF position, QString text)
{
    return run<QByteArray>([bytes, pageIndex, position, text] {
        return PdfService::addNote(bytes, pageIndex, position, text);
    });
}

// The colour, glyph and placement are small values captured by copy together with the label.
QCoro::Task<QByteArray> PdfWorker::stampPage(QByteArray bytes, int pageIndex, QString label,
    QColor colour, StampGlyph glyph, PlacementRatio placement)
{
    return run<QByteArray>([bytes, pageIndex, label, colour, glyph, placement] {
        return PdfService::stampPage(bytes, pageIndex, label, colour, glyph, placement);
    });
}

// Both the document and the signature image bytes are copied into the closure.
QCoro::Task<QByteArray> PdfWorker::stampSignature(
    QByteArray bytes, QByteArray image, int pageIndex, PlacementRatio placement)
{
    return run<QByteArray>([bytes, image, pageIndex, placement] {
        return PdfService::stampSignature(bytes, image, pageIndex, placement);
    });
}

// The only input is the document; whatever PdfService raises reaches the caller through run.
QCoro::Task<QByteArray> PdfWorker::clearAnnotations(QByteArray bytes)
{
    return run<QByteArray>([bytes] { return PdfService::clearAnnotations(bytes); });
}

} // namespace papyrion
