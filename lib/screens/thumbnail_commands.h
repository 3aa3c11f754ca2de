#pragma once

#include "services/page_previews.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

#include "screens/editor_context.h"

namespace papyrion {

class DocumentController;
class EditRunner;

// The page previews of the thumbnails panel: whenever the runner shows new bytes while the panel
// is shown, they become the previews' source (a new version, whose previews the panel asks for
// as it shows them); "Try again" and showing the panel do the same with the current bytes.
// Hidden, nothing is drawn. Holds the previews and the message shown when the version cannot be
// drawn.
//
// Interface thread only.
class ThumbnailCommands : public QObject
{
    Q_OBJECT

public:
    explicit ThumbnailCommands(const EditorContext &context);
    ~ThumbnailCommands() override;

    // The previews of the version shown, for the panel.
    PagePreviews &previews() { return _previews; }
    // Previews asked for are being drawn.
    bool isLoading() const { return _previews.isBusy(); }
    // Shown instead of the previews, with "Try again"; may hold a line break.
    std::optional<QString> errorText() const;

    bool isShown() const { return _shown; }
    // Hidden, the previews and their work go; shown, the current bytes are drawn anew.
    void setShown(bool shown);
    // Draws the current bytes again ("Try again").
    void retry();
    // Forgets the previews once no document is open.
    void clear();

Q_SIGNALS:
    void changed();

private:
    // Makes bytes the previews' source unless the panel is hidden.
    void _show(const QByteArray &bytes);
    // The version the previews draw: its bytes, a generation above every earlier one and the
    // password that opens it.
    RenderSource _previewSource(const QByteArray &bytes);

    DocumentController *_document;
    EditRunner *_runner;
    PagePreviews _previews;
    quint64 _generation = 0;
    bool _shown = true;
};

} // namespace papyrion
