#pragma once

#include "pdf/page_gate.h"
#include "pdf/render_source.h"
#include "services/cancel_token.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace papyrion {

// What renderToImages reports and watches besides its source and folder.
struct ImageExportOptions
{
    int dpi = 150;
    // Called on the interface thread after each image is in place: (k, total), k from 1.
    std::function<void(int done, int total)> onProgress;
    // Cancelled: the export ends between pages with the images written so far.
    CancelToken stop;
    // For tests: holds the export after its first pages are written until opened.
    std::shared_ptr<PageGate> gate;
};

// Pages of a document rendered in-process by poppler on every core and written as PNG files.
// Stateless; every member is static.
class PageImageRenderer
{
public:
    // The first of folder/stem.png, folder/stem (2).png, (3)... at which nothing exists.
    // Nothing is created or reserved.
    static QString uniquePath(const QString &folder, const QString &stem);

    // Renders every page of source at options.dpi (a page of w × h points gives about
    // w·dpi/72 × h·dpi/72 pixels) and writes them into outputDir as "{baseName}_001.png",
    // "{baseName}_002.png" ... (at least three digits; a name already taken gets " (2)",
    // " (3)" ... as uniquePath gives). Returns the paths written, in page order; fewer than the
    // pages when options.stop ended it. Throws UserError: "This document cannot be read." (also
    // for an encrypted one without its password), "Could not render page {n}.", or "Could not
    // write {path}.". Awaited on the interface thread, which it never blocks.
    static QCoro::Task<QStringList> renderToImages(
        RenderSource source, QString outputDir, QString baseName, ImageExportOptions options = {});
};

} // namespace papyrion
