#pragma once

#include "services/page_thumbnail.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "screens/editor_context.h"

namespace papyrion {

class DocumentController;
class EditRunner;
class ThumbnailService;

// The page previews of the thumbnails panel: rendered whenever the runner shows new bytes while
// the panel is shown, on "Try again", and when the panel is shown without previews. Holds the
// latest previews, whether a render runs and the last render's failure. Its ThumbnailService is
// released with it, which deletes the preview folder.
//
// Interface thread only.
class ThumbnailCommands : public QObject
{
    Q_OBJECT

public:
    explicit ThumbnailCommands(const EditorContext &context);
    ~ThumbnailCommands() override;

    // Item i shows page index i; fewer items than pages leave the rest to the placeholder.
    const QList<PageThumbnail> &thumbnails() const { return _thumbnails; }
    // A render is running.
    bool isLoading() const { return _running > 0; }
    // Shown instead of the previews, with "Try again"; may hold a line break.
    std::optional<QString> errorText() const { return _errorText; }

    bool isShown() const { return _shown; }
    // Showing the panel without previews renders the current bytes; hidden, nothing renders,
    // and hiding it stops a render in flight (its previews go; showing renders them anew).
    void setShown(bool shown);
    // Renders the current bytes again ("Try again").
    void retry();
    // Forgets the previews of a document that is no longer open.
    void clear();

    // Renders bytes unless the panel is hidden: a newer render wins; a failure becomes
    // errorText() and keeps the previews held. The pages in view come first: once they are in
    // place, thumbnails() holds them and leaves every other page to the placeholder until the
    // whole render is done.
    QCoro::Task<> renderThumbnails(QByteArray bytes);

    // The pages the panel shows now, rendered before the others; none while it shows no rows.
    using PagesInView = std::function<std::optional<PageSpan>()>;
    void setPagesInView(PagesInView pagesInView) { _pagesInView = std::move(pagesInView); }
    // Rendered first when the panel cannot say what it shows: the current page and the next
    // ones, about a screenful.
    static constexpr int pagesFirstWithoutView = 8;

Q_SIGNALS:
    void changed();

private:
    // The pages to render first for a document of pageCount pages.
    PageSpan firstPages() const;

    Tools &_tools;
    DocumentController *_document;
    EditRunner *_runner;
    PagesInView _pagesInView;
    std::unique_ptr<ThumbnailService> _service;
    QList<PageThumbnail> _thumbnails;
    int _running = 0;
    std::optional<QString> _errorText;
    bool _shown = true;
};

} // namespace papyrion
