#pragma once

#include "services/cancel_token.h"
#include "services/page_thumbnail.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace papyrion {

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

    ThumbnailService();
    ~ThumbnailService(); // disposes
    ThumbnailService(const ThumbnailService &) = delete;
    ThumbnailService &operator=(const ThumbnailService &) = delete;

    // One preview per page of bytes, in page order; empty when a newer render or dispose came
    // in meanwhile. Throws UserError "Page previews need poppler. Install it with: …" without
    // pdftoppm, or pdftoppm's failure; the thumbnails handed out before stay valid then.
    QCoro::Task<QList<PageThumbnail>> render(QByteArray bytes);
    // Makes any render in flight throw its output away and deletes the current folder.
    void dispose();

    // The folder of the thumbnails last handed out; empty when none.
    QString folder() const;
    // Raised by every render and dispose.
    quint64 generation() const;

    // "Page previews need poppler. Install it with: …"
    static QString missingToolsMessage();

private:
    struct State
    {
        quint64 generation = 0;
        QString folder;
        CancelToken running; // the latest render's run, cancelled when it is superseded
    };
    // Shared with the renders in flight, which may end after the service has gone.
    std::shared_ptr<State> _state;
};

} // namespace papyrion
