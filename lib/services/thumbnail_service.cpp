#include "services/thumbnail_service.h"

#include "services/native_pdf_service.h"
#include "user_error.h"

#include <QDir>
#include <QTemporaryDir>

namespace papyrion {

ThumbnailService::ThumbnailService()
    : _state(std::make_shared<State>())
{ }

ThumbnailService::~ThumbnailService()
{
    dispose();
}

QString ThumbnailService::missingToolsMessage()
{
    return QStringLiteral("Page previews need poppler. ")
        + NativePdfService::installHint(QStringLiteral("poppler"));
}

QString ThumbnailService::folder() const
{
    return _state->folder;
}

quint64 ThumbnailService::generation() const
{
    return _state->generation;
}

void ThumbnailService::dispose()
{
    ++_state->generation;
    _state->running.cancel();
    NativePdfService::removeFolder(std::exchange(_state->folder, QString()));
}

QCoro::Task<QList<PageThumbnail>> ThumbnailService::render(QByteArray bytes)
{
    if (!NativePdfService::isAvailable())
        throw UserError(missingToolsMessage());
    // Everything after the first wait goes through state: the service may be gone by then.
    const std::shared_ptr<State> state = _state;
    const quint64 generation = ++state->generation;
    // The render this one supersedes would only be thrown away: stop its tool.
    state->running.cancel();
    state->running = CancelToken();
    const CancelToken cancel = state->running;

    QTemporaryDir made(QDir::tempPath() + QStringLiteral("/papyrion_thumbs_XXXXXX"));
    if (!made.isValid())
        throw UserError(
            QStringLiteral("Could not create a work folder: %1.").arg(made.errorString()));
    // From here the folder is this render's until it becomes the state's.
    QString folder = made.path();
    made.setAutoRemove(false);

    QMap<int, QString> pages;
    try {
        const WorkFolder work(QStringLiteral("papyrion_render_"));
        const QString input = work.write(QStringLiteral("input.pdf"), bytes);
        PageRenderOptions options;
        options.dpi = dpi;
        options.cancel = cancel;
        QCoro::Task<QMap<int, QString>> rendering
            = NativePdfService::renderPages(input, folder + QStringLiteral("/thumb"), options);
        pages = co_await rendering;
    } catch (...) {
        NativePdfService::removeFolder(folder);
        if (state->generation != generation)
            co_return QList<PageThumbnail> {};
        throw;
    }
    if (state->generation != generation) {
        NativePdfService::removeFolder(folder);
        co_return QList<PageThumbnail> {};
    }
    if (pages.isEmpty()) {
        NativePdfService::removeFolder(folder);
        throw UserError(QStringLiteral("pdftoppm rendered no pages."));
    }

    // Item i shows page i + 1; a page without a file (none is expected) gets the placeholder.
    QList<PageThumbnail> thumbnails(pages.lastKey());
    for (auto page = pages.cbegin(); page != pages.cend(); ++page)
        thumbnails[page.key() - 1].file = page.value();
    NativePdfService::removeFolder(std::exchange(state->folder, folder));
    co_return thumbnails;
}

} // namespace papyrion
