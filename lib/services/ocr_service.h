#pragma once

#include "pdf/render_source.h"
#include "pdf/text_layer.h"
#include "services/cancel_token.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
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

// What a recognition makes of each page: its text alone, or its text and an invisible text layer.
enum class OcrOutput {
    text, // every page is recognised
    // Pages with text of their own keep it and are not recognised; the others get a layer.
    textLayer,
};

// What one recognition made of one page.
struct RecognisedPage
{
    QString text; // trimmed: recognised, or the page's own text when hadText
    // tesseract's text-only PDFs of the page (invisible words over its image as displayed, see
    // addTextLayers), one for the whole page or one per band when it was read in bands; empty
    // for OcrOutput::text and for pages that had text.
    PageTextLayer textLayer;
    bool hadText = false; // the page had text of its own and was not recognised
};

// The pages of one recognition, in page order.
struct Recognition
{
    QList<RecognisedPage> pages;

    int recognisedCount() const;
    int hadTextCount() const { return int(pages.size()) - recognisedCount(); }
    // Every page's text. One page gives its text alone; more give, per page, "--- Page {k} ---",
    // the page's text and an empty line, with no empty line after the last.
    QString text() const;
    // The layers to hand to addTextLayers, one per page.
    QList<PageTextLayer> textLayers() const;
};

class Tools;

// Text recognition of scanned documents: poppler renders each page to a greyscale image in-process
// and one tesseract per core (each limited to one thread) reads the images from its standard
// input, so neither the document, its password nor a page image is ever written to disk. Each
// worker draws its next page while tesseract reads the current one; the pages of a last round
// that would leave cores idle are cut into bands at blank gaps between lines and the bands read
// at once. The
// tools it is given (found and run through them) outlive it; so does the service its calls.
// Interface thread only: the work is awaited there without blocking it.
class OcrService
{
public:
    using Progress = std::function<void(int done, int total)>;

    // workers: how many pages are read at once; 0 = one per core (QThread::idealThreadCount()).
    explicit OcrService(Tools &tools, int workers = 0);

    // Recognises the pages of source (rendered at options.dpi) as output asks, several at once.
    // cancel is asked before each page (also before the first) and handed to the tool runs;
    // onProgress(k, pages) follows each page done, k counting up whatever order they end in.
    // tesseract writes its results into a private work folder ("papyrion_ocr_", 0700), removed
    // however the call ends. Throws UserError: the install sentence when tesseract is missing,
    // "This document cannot be read.", "Could not render page {k}.", "tesseract failed: …", or
    // "OCR cancelled."; when one page fails, pages already being read finish and no other starts.
    QCoro::Task<Recognition> recognise(RenderSource source, OcrOptions options, OcrOutput output,
        CancelToken cancel, Progress onProgress);
    // The text of every page of source (Recognition::text() of OcrOutput::text); throws as
    // recognise does.
    QCoro::Task<QString> ocrText(
        RenderSource source, OcrOptions options, CancelToken cancel, Progress onProgress);
    // The language codes tesseract offers, in its order; "eng" alone without tesseract, and
    // "eng", "spa" when it fails or lists nothing. Never throws.
    QCoro::Task<QStringList> availableOcrLanguages();

    // "OCR needs Tesseract. Install it with: …"
    static QString missingToolsMessage();
    static QString cancelledMessage() { return QStringLiteral("OCR cancelled."); }
    // What a searchable layer did: "Made 3 pages searchable · 1 page already had text", the
    // second part only when a page had text; "Nothing to make searchable · 2 pages already had
    // text" when none was recognised.
    static QString searchableSummary(int recognised, int hadText);

private:
    Tools &_tools;
    int _workers;
};

} // namespace papyrion
