#pragma once

#include "pdf/page_renderer.h"
#include "pdf/render_source.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>

namespace Poppler {
class Document;
class Page;
} // namespace Poppler

namespace papyrion {

// Opens source with poppler for rendering, antialiased as pdftoppm draws by default; the
// password opens an encrypted version. Returns the document, or why it cannot be drawn. Any
// thread; a poppler document serves one thread at a time.
struct OpenedForRendering
{
    std::unique_ptr<Poppler::Document> document;
    std::optional<PdfLoadFailure> failure; // set exactly when document is null
};
OpenedForRendering openForRendering(const RenderSource &source);

// Page index (0-based) of document drawn as it is displayed (turned by its rotation) at dpi
// dots per inch: a page of w × h points gives about w·dpi/72 × h·dpi/72 pixels, as pdftoppm
// makes them. shouldAbort, when given, is asked while drawing; a null image when it said yes,
// the page does not exist or poppler failed.
QImage renderPageImage(Poppler::Document &document, int index, double dpi,
    const std::function<bool()> &shouldAbort = {});
// The same for a page already read.
QImage renderPageImage(
    const Poppler::Page &page, double dpi, const std::function<bool()> &shouldAbort = {});

// A page image as PNG bytes: 8-bit RGB, as pdftoppm -png writes it; empty when image is null.
QByteArray encodePng(const QImage &image);

// How renderPngPages ended.
enum class PageImagesEnd {
    finished, // every page asked for was handed over
    stopped, // onPage asked to stop
    unreadable, // poppler could not open the document with that password
};

// Renders pages first … last (0-based, inclusive, cut to the document's pages) of source at dpi
// and encodes each as PNG, on one thread per core (threadCount when above zero), each with its
// own copy of the document. Hands every page to onPage in page order on the calling thread, with
// the document's page count, and empty bytes for a page poppler could not draw; onPage returns
// false to stop: no page is handed over after that and the threads stop between pages. Blocks until
// the pass ends; safe on any thread. At most a few pages per thread wait for onPage at any time.
PageImagesEnd renderPngPages(const RenderSource &source, double dpi, int first, int last,
    const std::function<bool(int pageIndex, int pageCount, QByteArray &&png)> &onPage,
    int threadCount = 0);

} // namespace papyrion
