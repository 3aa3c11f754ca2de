#pragma once

#include "pdf/page_renderer.h"
#include "pdf/poppler_file.h"
#include "pdf/render_source.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

namespace Poppler {
class Document;
class Page;
} // namespace Poppler

namespace papyrion {

// Page index (0-based) of document drawn as it is displayed (turned by its rotation) at dpi
// dots per inch: a page of w × h points gives about w·dpi/72 × h·dpi/72 pixels, as pdftoppm
// makes them. The drawing stays within the default PageBounds (pdf/page_bounds.h), besides the
// image itself; shouldAbort, when given, is asked while drawing. A null image when it said yes,
// the page passed its bounds (then tooComplex, when given, is set), the page does not exist or
// poppler failed.
QImage renderPageImage(Poppler::Document &document, int index, double dpi,
    const std::function<bool()> &shouldAbort = {}, bool *tooComplex = nullptr);
// The same for a page already read.
QImage renderPageImage(const Poppler::Page &page, double dpi,
    const std::function<bool()> &shouldAbort = {}, bool *tooComplex = nullptr);

// Bytes that poppler holds at most for a picture of that many pixels while drawing it: its own
// bitmap and the image it hands over.
qint64 pictureBytes(QSize pixels);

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
// the document's page count, and empty bytes for a page poppler could not draw or that passed
// its bounds (renderPageImage); onPage returns
// false to stop: no page is handed over after that and the threads stop between pages. Blocks until
// the pass ends; safe on any thread. At most a few pages per thread wait for onPage at any time.
PageImagesEnd renderPngPages(const RenderSource &source, double dpi, int first, int last,
    const std::function<bool(int pageIndex, int pageCount, QByteArray &&png)> &onPage,
    int threadCount = 0);

} // namespace papyrion
