/*
 * Passes the document's bytes to the page previews when the runner shows new bytes, when the panel
 * is shown again and on retry, but only while the panel is shown. Hiding the panel clears the
 * previews. Each new source carries a higher generation and the document's password.
 */
#include "screens/thumbnail_commands.h"

#include "screens/edit_runner.h"
#include "services/document_controller.h"

namespace papyrion {

ThumbnailCommands::ThumbnailCommands(const EditorContext &context)
    : _document(&context.document)
    , _runner(&context.runner)
{
    connect(_runner, &EditRunner::bytesShown, this, &ThumbnailCommands::_show);
    connect(&_previews, &PagePreviews::changed, this, &ThumbnailCommands::changed);
}

ThumbnailCommands::~ThumbnailCommands() = default;

std::optional<QString> ThumbnailCommands::errorText() const
{
    const std::optional<PdfLoadFailure> failure = _previews.failure();
    if (!failure)
        return std::nullopt;
    // Both password failures share one message. A damaged file, like any value the switch does not
    // list, reaches the generic text after it.
    switch (*failure) {
    case PdfLoadFailure::passwordRequired:
    case PdfLoadFailure::wrongPassword:
        return QStringLiteral("Page previews need this version's password.");
    case PdfLoadFailure::noPages:
        return QStringLiteral("This version has no pages to preview.");
    case PdfLoadFailure::damaged:
        break;
    }
    return QStringLiteral("Page previews could not be drawn:\nthis version cannot be read.");
}

void ThumbnailCommands::setShown(bool shown)
{
    // Setting the state it already has does nothing and emits no changed signal.
    if (_shown == shown)
        return;
    _shown = shown;
    // Previews nobody sees are not worth the memory or the processor.
    if (!shown)
        _previews.clear();
    else if (_document->hasDocument())
        _show(_document->bytes());
    Q_EMIT changed();
}

void ThumbnailCommands::retry()
{
    if (_document->hasDocument())
        _show(_document->bytes());
}

void ThumbnailCommands::clear()
{
    // An open document's bytes are the source already, which forgot the older previews.
    if (!_document->hasDocument())
        _previews.clear();
}

void ThumbnailCommands::_show(const QByteArray &bytes)
{
    if (_shown)
        _previews.setSource(_previewSource(bytes));
}

RenderSource ThumbnailCommands::_previewSource(const QByteArray &bytes)
{
    // Because the counter is pre-incremented, the first source gets generation 1, above the
    // initial 0, and each later source is one higher than the last.
    return RenderSource {bytes, ++_generation, _document->password()};
}

} // namespace papyrion
