// Arbitrary bytes through inspect, rotatePage, extractPages, rebuildPages and mergeDocuments:
// nothing worse than the engine's own error may come out.
#include "pdf/user_error.h"
#include "services/pdf_service.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    using papyrion::PdfService;
    using papyrion::UserError;
    try {
        PdfService::inspect(bytes);
    } catch (const UserError &) { }
    try {
        PdfService::rotatePage(bytes, papyrion::PageIndex(0));
    } catch (const UserError &) { }
    try {
        PdfService::extractPages(bytes, {papyrion::PageIndex(0)});
    } catch (const UserError &) { }
    try {
        PdfService::rebuildPages(bytes, {papyrion::PageIndex(0), papyrion::PageIndex(0)});
    } catch (const UserError &) { }
    // The bytes as a document whose pages, annotations and fields are copied into another.
    static const QByteArray onePage("%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
                                    "2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj\n"
                                    "3 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 10 10]>>"
                                    " endobj\ntrailer <</Root 1 0 R>>\n%%EOF\n");
    try {
        PdfService::mergeDocuments({onePage, bytes});
    } catch (const UserError &) { }
    return 0;
}
