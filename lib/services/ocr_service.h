#pragma once

#include "pdf/render_source.h"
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

class Tools;

// Text recognition of scanned documents: poppler renders every page to a PNG image in-process,
// on every core, and tesseract, found and run through the tools it is given (which outlive it; so
// does the service its calls), reads each image. Interface thread only: the work is awaited
// there without blocking it.
class OcrService
{
public:
    using Progress = std::function<void(int done, int total)>;

    explicit OcrService(Tools &tools);

    // The text of every page of source. One page gives its text alone; more give, per page,
    // "--- Page {k} ---", the page's text and an empty line, with no empty line after the last.
    // Every page is rendered (at options.dpi, into the work folder as "page-{k}.png", k padded to
    // three digits) before any is read. cancel is asked between rendered pages, before each
    // page's recognition (also before the first) and handed to the tool runs; onProgress(k,
    // pages) follows each page. Throws UserError: the install sentence when tesseract is missing,
    // "This document cannot be read.", "Could not render page {k}.", "tesseract failed: …", or
    // "OCR cancelled.". The work folder ("papyrion_ocr_") is removed however it ends.
    QCoro::Task<QString> ocrText(
        RenderSource source, OcrOptions options, CancelToken cancel, Progress onProgress);
    // The language codes tesseract offers, in its order; "eng" alone without tesseract, and
    // "eng", "spa" when it fails or lists nothing. Never throws.
    QCoro::Task<QStringList> availableOcrLanguages();

    // "OCR needs Tesseract. Install it with: …"
    static QString missingToolsMessage();
    static QString cancelledMessage() { return QStringLiteral("OCR cancelled."); }

private:
    Tools &_tools;
};

} // namespace papyrion
