#pragma once

#include "services/cancel_token.h"
#include "services/page_thumbnail.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace papyrion {

class Tools;

// Which pages a render does first, and who hears of them.
struct ThumbnailRenderOptions
{
    // The document's page count and the pages to render before the others (those in view).
    // With both, a first pdftoppm run renders firstPages, clamped to pageCount, and the rest
    // follows; otherwise one run renders every page. A page count that turns out wrong costs
    // time, never pages: the render then falls back to one run over the whole document.
    int pageCount = 0;
    std::optional<PageSpan> firstPages;
    // Called once the first pages are in place, while the render is still the newest: a list of
    // pageCount items where only the first pages have files. From then on the render's folder is
    // the service's, and the folder handed out before is gone.
    std::function<void(const QList<PageThumbnail> &)> onFirstPages;
};

// Small previews of a document's pages (40 DPI PNG files), rendered with pdftoppm into a folder
// of the service's own ("papyrion_thumbs_" in the temporary folder). Renders may overlap: the
// newest call of render wins, and an older one that ends later deletes what it made and returns
// nothing. The folder of the thumbnails last handed out lives until a newer render replaces it or
// the service is disposed (or destroyed).
//
// Interface thread only. A render still running when the service goes throws its work away.
class ThumbnailService
{
public:
    static constexpr int dpi = 40;

    // Renders through tools, which outlive the service and every render it started.
    explicit ThumbnailService(Tools &tools);
    ~ThumbnailService(); // disposes
    ThumbnailService(const ThumbnailService &) = delete;
    ThumbnailService &operator=(const ThumbnailService &) = delete;

    // One preview per page of bytes, in page order; empty when a newer render or dispose came
    // in meanwhile. Throws UserError "Page previews need poppler. Install it with: …" without
    // pdftoppm, or pdftoppm's failure; the thumbnails handed out before (by this render's
    // onFirstPages too) stay valid then.
    QCoro::Task<QList<PageThumbnail>> render(QByteArray bytes, ThumbnailRenderOptions options = {});
    // Makes any render in flight throw its output away and deletes the current folder.
    void dispose();

    // The folder of the thumbnails last handed out; empty when none.
    QString folder() const;
    // Raised by every render and dispose.
    quint64 generation() const;

    // "Page previews need poppler. Install it with: …"
    static QString missingToolsMessage();

private:
    struct State;
    // Renders input into folder, options.firstPages first; the pages by number.
    static QCoro::Task<QMap<int, QString>> renderInStages(Tools &tools, QString input,
        QString folder, ThumbnailRenderOptions options, std::shared_ptr<State> state,
        quint64 generation, CancelToken cancel);

    struct State
    {
        quint64 generation = 0;
        QString folder;
        CancelToken running; // the latest render's run, cancelled when it is superseded
    };
    Tools &_tools;
    // Shared with the renders in flight, which may end after the service has gone.
    std::shared_ptr<State> _state;
};

} // namespace papyrion
