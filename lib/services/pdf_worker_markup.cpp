// Markup, notes and stamps on background workers.

#include "services/pdf_worker.h"

#include "services/pdf_service.h"

namespace papyrion {

QCoro::Task<QByteArray> PdfWorker::markText(
    QByteArray bytes, int pageIndex, QString selected, QString kind)
{
    return _run<QByteArray>([bytes, pageIndex, selected, kind] {
        return PdfService::markText(bytes, pageIndex, selected, kind);
    });
}

QCoro::Task<QByteArray> PdfWorker::addNote(
    QByteArray bytes, int pageIndex, QString text, double x, double y)
{
    return _run<QByteArray>([bytes, pageIndex, text, x, y] {
        return PdfService::addNote(bytes, pageIndex, QPointF(x, y), text);
    });
}

QCoro::Task<QByteArray> PdfWorker::stampPage(QByteArray bytes, int pageIndex, QString label,
    int red, int green, int blue, double rotation, double width, double x, double y,
    StampGlyph glyph)
{
    return _run<QByteArray>(
        [bytes, pageIndex, label, red, green, blue, rotation, width, x, y, glyph] {
            return PdfService::stampPage(bytes, pageIndex, label, red, green, blue, glyph,
                PlacementRatio {x, y, width, rotation});
        });
}

QCoro::Task<QByteArray> PdfWorker::stampSignature(QByteArray bytes, QByteArray image, int pageIndex,
    double rotation, double width, double x, double y)
{
    return _run<QByteArray>([bytes, image, pageIndex, rotation, width, x, y] {
        return PdfService::stampSignature(
            bytes, image, pageIndex, PlacementRatio {x, y, width, rotation});
    });
}

QCoro::Task<QByteArray> PdfWorker::clearAnnotations(QByteArray bytes)
{
    return _run<QByteArray>([bytes] { return PdfService::clearAnnotations(bytes); });
}

} // namespace papyrion
