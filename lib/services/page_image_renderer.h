#pragma once

#include "services/cancel_token.h"
#include "services/tools.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace papyrion {

// How pdftoppm renders pages to PNG files.
struct PageRenderOptions
{
    int dpi = 150;
    // The 1-based pages to render, both included; none = from the first / to the last. A range
    // past the document's last page makes pdftoppm fail: clamp it to the page count first.
    std::optional<int> firstPage;
    std::optional<int> lastPage;
    CancelToken cancel;
};

// What renderToImages reports and watches besides its document and folder.
struct ImageExportOptions
{
    int dpi = 150;
    // Called on the interface thread after each image is in place: (k, total), k from 1.
    std::function<void(int done, int total)> onProgress;
    CancelToken cancel;
    // With both set, the document's pageCount pages are rendered in pdftoppm runs (-f/-l) of at
    // most pagesPerRun pages, and stopRequested is asked between runs: true ends the export
    // with the images written so far. A run that started is finished. Otherwise one run renders
    // every page.
    int pageCount = 0;
    int pagesPerRun = 0;
    std::function<bool()> stopRequested;
};

// Pages of a document rendered to PNG files by pdftoppm, through the tools it is given (which
// outlive it; the renderer outlives every call it started). Interface thread only: runs are awaited
// there without blocking it, and any number may be in flight, each in its own folder.
class PageImageRenderer
{
public:
    explicit PageImageRenderer(Tools &tools);

    // The first of folder/stem.png, folder/stem (2).png, (3)... at which nothing exists.
    // Nothing is created or reserved.
    static QString uniquePath(const QString &folder, const QString &stem);

    // Renders every page of bytes to PNG images at options.dpi and copies them into outputDir
    // as "{baseName}_001.png", "{baseName}_002.png" ... (at least three digits; a name already
    // taken gets " (2)", " (3)" ... as uniquePath gives). Returns the paths written, in page
    // order; fewer than the pages when options.stopRequested ended it. Throws UserError: the
    // install sentence when pdftoppm is missing, "pdftoppm failed:
    // …", "pdftoppm rendered no pages.", or a file that could not be written. The work folder
    // ("papyrion_render_") is removed however it ends.
    QCoro::Task<QStringList> renderToImages(
        QByteArray bytes, QString outputDir, QString baseName, ImageExportOptions options = {});
    // One pdftoppm run over the PDF file input, writing "{outputRoot}-{n}.png" files (n padded
    // by pdftoppm to the width of the page count). Returns the PNG files that appeared next to
    // outputRoot with that stem, keyed by the 1-based page number read from each name. Throws
    // "pdftoppm failed: …" (also when pdftoppm is missing), or "Cancelled.".
    QCoro::Task<QMap<int, QString>> renderPages(
        QString input, QString outputRoot, PageRenderOptions options = {});
    // The pages of a pdftoppm output folder whose names are "{stem}-{digits}.png", by number.
    static QMap<int, QString> listRenderedPages(const QString &folder, const QString &stem);

private:
    Tools &_tools;
};

} // namespace papyrion
