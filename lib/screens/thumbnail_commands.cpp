#include "screens/thumbnail_commands.h"

#include "screens/edit_runner.h"
#include "services/document_controller.h"
#include "services/thumbnail_service.h"
#include "services/tools.h"
#include "widgets/start_detached.h"

#include <QPointer>

namespace papyrion {

ThumbnailCommands::ThumbnailCommands(const EditorContext &context)
    : _tools(context.tools)
    , _document(&context.document)
    , _runner(&context.runner)
    , _service(std::make_unique<ThumbnailService>(context.tools))
{
    connect(_runner, &EditRunner::bytesShown, this,
        [this](const QByteArray &bytes) { startDetached(renderThumbnails(bytes)); });
}

ThumbnailCommands::~ThumbnailCommands() = default;

void ThumbnailCommands::setShown(bool shown)
{
    if (_shown == shown)
        return;
    _shown = shown;
    if (!shown && _running > 0) {
        // Previews nobody sees are not worth the processor (a long document keeps pdftoppm busy
        // for a minute): stop, and render anew when the panel is shown again.
        _service->dispose();
        _thumbnails.clear();
    }
    Q_EMIT changed();
    if (shown && _thumbnails.isEmpty() && _document->hasDocument())
        startDetached(renderThumbnails(_document->bytes()));
}

void ThumbnailCommands::retry()
{
    if (_document->hasDocument())
        startDetached(renderThumbnails(_document->bytes()));
}

void ThumbnailCommands::clear()
{
    _thumbnails.clear();
    _errorText.reset();
    Q_EMIT changed();
}

QCoro::Task<> ThumbnailCommands::renderThumbnails(QByteArray bytes)
{
    if (!_shown)
        co_return;
    if (!_tools.isAvailable()) {
        _errorText = QStringLiteral("Page previews need poppler.\n")
            + Tools::installHint(QStringLiteral("poppler"));
        _thumbnails.clear();
        Q_EMIT changed();
        co_return;
    }
    ++_running;
    _errorText.reset();
    Q_EMIT changed();

    const QPointer<ThumbnailCommands> self(this);
    ThumbnailRenderOptions options;
    // The controller has the count of the bytes shown; when their inspection failed it may be
    // an older version's, which the service survives.
    options.pageCount = _document->pageCount();
    options.firstPages = firstPages();
    options.onFirstPages = [self](const QList<PageThumbnail> &thumbnails) {
        if (!self)
            return;
        self->_thumbnails = thumbnails;
        Q_EMIT self->changed();
    };
    std::optional<QList<PageThumbnail>> rendered;
    std::optional<QString> failure;
    try {
        QCoro::Task<QList<PageThumbnail>> rendering = _service->render(bytes, std::move(options));
        rendered = co_await rendering;
    } catch (...) {
        failure = EditRunner::describe(std::current_exception());
    }
    if (!self)
        co_return;
    --_running;
    if (failure)
        _errorText = failure;
    else if (rendered && !rendered->isEmpty())
        _thumbnails = std::move(*rendered);
    Q_EMIT changed();
}

PageSpan ThumbnailCommands::firstPages() const
{
    if (_pagesInView) {
        if (const std::optional<PageSpan> inView = _pagesInView())
            return *inView;
    }
    const int current = _runner->currentPage().number();
    return {current, current + pagesFirstWithoutView - 1};
}

} // namespace papyrion
