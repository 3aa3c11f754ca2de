#pragma once

#include "pdf/render_source.h"

#include <QIODevice>

#include <memory>
#include <optional>
#include <utility>

namespace Poppler {
class Document;
} // namespace Poppler

namespace papyrion {

// Why poppler could not show a document.
enum class PdfLoadFailure {
    damaged, // not a PDF, or damaged beyond what poppler recovers
    passwordRequired, // encrypted, and no password was given
    wrongPassword, // encrypted, and the given password does not open it
    noPages, // poppler reads it but finds no page
};

// A document poppler reads straight from the source's shared bytes: no copy of the file is made,
// however many threads open it. The device outlives the document, which reads through it.
struct PopplerFile
{
    PopplerFile();
    PopplerFile(PopplerFile &&) noexcept;
    // The document held before goes before its device.
    PopplerFile &operator=(PopplerFile &&other) noexcept;
    ~PopplerFile();

    std::unique_ptr<QIODevice> device;
    std::unique_ptr<Poppler::Document> document; // declared after device: destroyed before it
    std::optional<PdfLoadFailure> failure; // set exactly when document is null
};

// Opens source, antialiased as pdftoppm draws by default. The password (UTF-8) opens an
// encrypted version; older encryption takes it in Latin-1 too. Any thread; a poppler document
// serves one thread at a time, so each thread opens its own.
PopplerFile openPopplerFile(const RenderSource &source);

} // namespace papyrion
