// Arbitrary bytes through inspect, rotatePage and extractPages: nothing worse than the engine's
// own error may come out.
#include "services/pdf_service.h"
#include "user_error.h"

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
    } catch (const UserError &) {
    }
    try {
        PdfService::rotatePage(bytes, 0);
    } catch (const UserError &) {
    }
    try {
        PdfService::extractPages(bytes, { 0 });
    } catch (const UserError &) {
    }
    return 0;
}
