#pragma once

#include "pdf/page_info.h"
#include "pdf/poppler_file.h"
#include "pdf/text_lines.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>

namespace papyrion {

// One piece of work for the renderer. A tile is a rectangle of the page drawn pageWidth device
// pixels wide (its height follows the page's shape); text is the page's lines (textLines).
struct PageJob
{
    enum class Kind { tile, text };
    Kind kind = Kind::tile;
    int pageIndex = 0; // 0-based
    int pageWidth = 0; // device pixels; tiles only
    QRect tile; // device pixels inside the page image; tiles only

    bool operator==(const PageJob &) const = default;
};

size_t qHash(const PageJob &job, size_t seed = 0) noexcept;

// Opens one document with poppler on a thread of its own and renders tiles and reads text there,
// so the interface thread never parses a page. Work is a queue the owner replaces as a whole
// (setJobs): what drops out of it is never done, and a render in progress that drops out is
// aborted. Results arrive as queued signals on the thread that created the renderer. When idle,
// the renderer reads the shapes of the pages not yet known, a chunk at a time, so opening costs
// nothing per page. Each tile and each page's text stays within the default PageBounds
// (pdf/page_bounds.h): a page whose tile passes them is reported once as too complex and drawn no
// more, and one whose text passes them reads as no lines. Destroying the renderer aborts the
// current job and joins its thread.
// poppler's console messages are silenced by initialisePdfLibrary (pdf/pdf_library.h).
class PageRenderer : public QObject
{
    Q_OBJECT

public:
    // Starts opening bytes at once. password may be empty.
    PageRenderer(const QByteArray &bytes, const QString &password, QObject *parent = nullptr);
    ~PageRenderer() override;

    // Replaces the waiting work; the first job is done first.
    void setJobs(const QList<PageJob> &jobs);

Q_SIGNALS:
    // The document opened: its page count and the shape of its first page.
    void opened(int pageCount, papyrion::PageInfo firstPage);
    void failed(papyrion::PdfLoadFailure failure);
    // Shapes of the pages firstIndex, firstIndex + 1, … (0-based).
    void shapesRead(int firstIndex, const QList<papyrion::PageInfo> &shapes);
    // A tile of job.pageIndex; shape is that page's real shape.
    void tileRendered(const papyrion::PageJob &job, const QImage &image, papyrion::PageInfo shape);
    void textRead(int pageIndex, const QList<papyrion::TextLine> &lines);
    // Drawing page pageIndex (0-based) passed its bounds; no tile of it comes any more.
    void pageTooComplex(int pageIndex);

private:
    struct Worker;
    std::shared_ptr<Worker> _worker;
};

} // namespace papyrion
