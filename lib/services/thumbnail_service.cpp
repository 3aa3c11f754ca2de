#include "services/thumbnail_service.h"

#include "pdf/user_error.h"
#include "services/page_image_renderer.h"
#include "services/tools.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <exception>

namespace papyrion {

ThumbnailService::ThumbnailService(Tools &tools)
    : _tools(tools)
    , _state(std::make_shared<State>())
{ }

ThumbnailService::~ThumbnailService()
{
    dispose();
}

QString ThumbnailService::missingToolsMessage()
{
    return QStringLiteral("Page previews need poppler. ")
        + Tools::installHint(QStringLiteral("poppler"));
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
    removeFolder(std::exchange(_state->folder, QString()));
}

QCoro::Task<QList<PageThumbnail>> ThumbnailService::render(
    QByteArray bytes, ThumbnailRenderOptions options)
{
    if (!_tools.isAvailable())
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
    // From here the folder is this render's until it becomes the state's (which may happen
    // midway, when the first pages are handed out).
    QString folder = made.path();
    made.setAutoRemove(false);
    const auto dropFolder = [&] {
        if (state->folder != folder)
            removeFolder(folder);
    };

    QMap<int, QString> pages;
    try {
        const WorkFolder work(QStringLiteral("papyrion_render_"));
        const QString input = work.write(QStringLiteral("input.pdf"), bytes);
        QCoro::Task<QMap<int, QString>> rendering
            = renderInStages(_tools, input, folder, std::move(options), state, generation, cancel);
        pages = co_await rendering;
    } catch (...) {
        dropFolder();
        if (state->generation != generation)
            co_return QList<PageThumbnail> {};
        throw;
    }
    if (state->generation != generation) {
        dropFolder();
        co_return QList<PageThumbnail> {};
    }
    if (pages.isEmpty()) {
        dropFolder();
        throw UserError(QStringLiteral("pdftoppm rendered no pages."));
    }

    // Item i shows page i + 1; a page without a file (none is expected) gets the placeholder.
    QList<PageThumbnail> thumbnails(pages.lastKey());
    for (auto page = pages.cbegin(); page != pages.cend(); ++page)
        thumbnails[page.key() - 1].file = page.value();
    if (state->folder != folder)
        removeFolder(std::exchange(state->folder, folder));
    co_return thumbnails;
}

QCoro::Task<QMap<int, QString>> ThumbnailService::renderInStages(Tools &tools, QString input,
    QString folder, ThumbnailRenderOptions options, std::shared_ptr<State> state,
    quint64 generation, CancelToken cancel)
{
    const QString stem = QStringLiteral("thumb");
    // Every part runs through the one renderer, which lives as long as this frame.
    PageImageRenderer renderer(tools);
    const auto run = [&](std::optional<int> first, std::optional<int> last) {
        return renderer.renderPages(
            input, folder + QLatin1Char('/') + stem, {dpi, first, last, cancel});
    };
    const int count = options.pageCount;
    bool staged = count > 0 && options.firstPages.has_value();
    if (staged) {
        std::exception_ptr failure;
        const int first = std::clamp(options.firstPages->first, 1, count);
        const int last = std::clamp(options.firstPages->last, first, count);
        try {
            QCoro::Task<QMap<int, QString>> inView = run(first, last);
            const QMap<int, QString> shown = co_await inView;
            if (state->generation != generation)
                co_return shown; // thrown away by the caller
            QList<PageThumbnail> thumbnails(count);
            for (auto page = shown.cbegin(); page != shown.cend() && page.key() <= count; ++page)
                thumbnails[page.key() - 1].file = page.value();
            if (state->folder != folder)
                removeFolder(std::exchange(state->folder, folder));
            if (options.onFirstPages)
                options.onFirstPages(thumbnails);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            // The rest side by side: the pages before the view, and those after it up to the
            // document's real end, whatever count says.
            std::optional<QCoro::Task<QMap<int, QString>>> before;
            std::optional<QCoro::Task<QMap<int, QString>>> after;
            if (first > 1)
                before.emplace(run(1, first - 1));
            if (last < count)
                after.emplace(run(last + 1, std::nullopt));
            for (std::optional<QCoro::Task<QMap<int, QString>>> *part : {&before, &after}) {
                try {
                    if (*part)
                        co_await std::move(**part);
                } catch (...) {
                    if (!failure)
                        failure = std::current_exception();
                }
            }
        }
        if (failure && (cancel.isCancelled() || state->generation != generation))
            std::rethrow_exception(failure);
        // A range past the document's end (a page count that was not this document's): pdftoppm
        // refuses it, so render everything in one run.
        staged = !failure;
    }
    if (!staged) {
        QCoro::Task<QMap<int, QString>> everything = run(std::nullopt, std::nullopt);
        co_return co_await everything;
    }
    co_return PageImageRenderer::listRenderedPages(folder, stem);
}

} // namespace papyrion
