#pragma once

#include "services/cancel_token.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace papyrion {

// How a document is read: a tesseract language code ("eng") and the resolution its pages are
// rendered at, in dots per inch.
struct OcrOptions
{
    QString language = QStringLiteral("eng");
    int dpi = 200;

    bool operator==(const OcrOptions &) const = default;
};

// Text recognition of scanned documents with the outside tools: pdftoppm renders every page to
// a PNG image, tesseract reads each image. Stateless; the tool lookups, the process runner and
// the executable folder are NativePdfService's (and its test seams). Interface thread only: the
// tools are awaited there without blocking it.
class OcrService
{
public:
    using Progress = std::function<void(int done, int total)>;

    // The text of every page of bytes. One page gives its text alone; more give, per page,
    // "--- Page {k} ---", the page's text and an empty line, with no empty line after the last.
    // cancel is asked before each page's recognition (also before the first) and handed to the
    // tool runs; onProgress(k, pages) follows each page. Throws UserError: the install sentence
    // when tesseract or pdftoppm is missing, "pdftoppm failed: …", "tesseract failed: …", or
    // "OCR cancelled.". A document rendered to no image gives the empty text. The work folder
    // ("papyrion_ocr_") is removed however it ends.
    static QCoro::Task<QString> ocrText(
        QByteArray bytes, OcrOptions options, CancelToken cancel, Progress onProgress);
    // The language codes tesseract offers, in its order; "eng" alone without tesseract, and
    // "eng", "spa" when it fails or lists nothing. Never throws.
    static QCoro::Task<QStringList> availableOcrLanguages();

    // "OCR needs tesseract and poppler-utils. Install it with: …"
    static QString missingToolsMessage();
    static QString cancelledMessage() { return QStringLiteral("OCR cancelled."); }
};

} // namespace papyrion
