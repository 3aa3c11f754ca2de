/*
 * Page-level edits (rotate, insert, delete, extract, move and duplicate) and the page selection
 * held for the page views. Each command builds a label and gives the runner a lambda that does the
 * work on a PdfWorker over the bytes it receives, with options for the page to show afterwards or
 * for a new file name. Moves and duplications count the pages of the bytes they rebuild and warn
 * in a toast when the rebuild flattened annotations. pickPages() asks for pages in a dialog and
 * answers nothing if the document changed while it was open.
 */
#include "screens/page_commands.h"

#include "screens/edit_runner.h"

#include "services/counted.h"
#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "widgets/app_toast.h"
#include "widgets/dialog_result.h"
#include "widgets/page_range_dialog.h"

#include <algorithm>

namespace papyrion {

namespace {

const QString keepOnePage = QStringLiteral("A document must keep at least one page.");

// "{verb} page {n}" for one page, else "{verb} {k} pages": "Delete page 3", "Delete 2 pages".
QString countedLabel(const QList<PageIndex> &pages, const QString &verb)
{
    // A single page is named by its number; any other count, zero included, goes through
    // counted().
    if (pages.size() == 1)
        return QStringLiteral("%1 page %2").arg(verb).arg(pages.first().number());
    return verb + QLatin1Char(' ') + counted(pages.size(), QStringLiteral("page"));
}

// The page count of bytes itself: the controller's count is refreshed only after an edit has
// been committed, and a rebuild from a stale count would drop pages or name missing ones.
QCoro::Task<int> pageCountOf(QByteArray bytes)
{
    QCoro::Task<DocumentInfo> inspecting = PdfWorker::run(PdfService::inspect, bytes, QByteArray());
    const DocumentInfo info = co_await inspecting;
    co_return info.pageCount;
}

QCoro::Task<QByteArray> movePageIn(
    QByteArray bytes, PageIndex from, PageIndex to, PdfWorker::LossyCallback onLossy)
{
    // movePage needs the page count of the very bytes it moves, not the controller's possibly
    // older count.
    QCoro::Task<int> counting = pageCountOf(bytes);
    const int pageCount = co_await counting;
    QCoro::Task<QByteArray> moving
        = PdfWorker::movePage(bytes, from, to, pageCount, std::move(onLossy));
    co_return co_await moving;
}

// Every page in order, each selected one followed directly by its copy.
QCoro::Task<QByteArray> duplicatePagesIn(
    QByteArray bytes, QSet<PageIndex> selected, PdfWorker::LossyCallback onLossy)
{
    QCoro::Task<int> counting = pageCountOf(bytes);
    const int pageCount = co_await counting;
    QList<PageIndex> order;
    // Example: with 4 pages and {1, 3} selected, the order is 0, 1, 1, 2, 3, 3, which gives six
    // pages.
    for (int index = 0; index < pageCount; ++index) {
        order.append(PageIndex(index));
        if (selected.contains(PageIndex(index)))
            order.append(PageIndex(index));
    }
    QCoro::Task<QByteArray> rebuilding = PdfWorker::rebuildPages(bytes, order, std::move(onLossy));
    co_return co_await rebuilding;
}

} // namespace

PageCommands::PageCommands(const EditorContext &context)
    : _document(&context.document)
    , _runner(&context.runner)
    , _host(context.host)
{ }

PageIndex PageCommands::pageIndex() const
{
    return _runner->currentPage();
}

void PageCommands::setSelectedPages(const QSet<PageIndex> &pages)
{
    // An equal selection sends no signal, so the views do not react for nothing.
    if (pages == _selectedPages)
        return;
    _selectedPages = pages;
    Q_EMIT selectionChanged();
}

QCoro::Task<> PageCommands::rotatePage()
{
    const QString label = QStringLiteral("Rotate page %1").arg(pageIndex().number());
    // The runner calls the operation at once, so the page is still the one the label names.
    QCoro::Task<bool> running = _runner->apply(
        [this](QByteArray bytes) {
            return PdfWorker::run(PdfService::rotatePage, bytes, pageIndex());
        },
        label);
    co_await running;
}

QCoro::Task<> PageCommands::rotateAll()
{
    QCoro::Task<bool> running = _runner->apply(
        [](QByteArray bytes) { return PdfWorker::run(PdfService::rotateAllPages, bytes); },
        QStringLiteral("Rotate all pages"));
    co_await running;
}

QCoro::Task<> PageCommands::insertBlankPage()
{
    QCoro::Task<bool> running = _runner->apply(
        [this](QByteArray bytes) {
            return PdfWorker::run(PdfService::insertBlankPage, bytes, pageIndex());
        },
        QStringLiteral("Insert blank page"));
    co_await running;
}

QCoro::Task<> PageCommands::insertBlankAfter(PageIndex page)
{
    QCoro::Task<bool> running = _runner->apply(
        [page](
            QByteArray bytes) { return PdfWorker::run(PdfService::insertBlankPage, bytes, page); },
        QStringLiteral("Insert blank page after %1").arg(page.number()),
        {.restorePage = PageIndex(page.value + 1)});
    co_await running;
}

QCoro::Task<> PageCommands::deleteCurrentPage()
{
    if (!_document->hasDocument())
        co_return;
    // The last page is refused here with a warning, before the runner is asked.
    if (_document->pageCount() <= 1) {
        AppToast::warning(_host, keepOnePage);
        co_return;
    }
    const QString label = QStringLiteral("Delete page %1").arg(pageIndex().number());
    QCoro::Task<bool> running = _runner->apply(
        [this](QByteArray bytes) {
            return PdfWorker::run(PdfService::deletePages, bytes, QList<PageIndex> {pageIndex()});
        },
        label);
    co_await running;
}

QCoro::Task<> PageCommands::deletePages()
{
    // The runner would refuse at once; no point asking for pages first.
    if (_runner->isBusy() || !_document->hasDocument())
        co_return;
    QCoro::Task<std::optional<QList<PageIndex>>> picking
        = pickPages(QStringLiteral("Delete"), {pageIndex()}, QStringLiteral("Delete pages"));
    const std::optional<QList<PageIndex>> chosen = co_await picking;
    if (!chosen)
        co_return; // cancelled, or the screen is gone
    QCoro::Task<bool> running = _runner->apply(
        [pages = *chosen](
            QByteArray bytes) { return PdfWorker::run(PdfService::deletePages, bytes, pages); },
        QStringLiteral("Delete ") + counted(chosen->size(), QStringLiteral("page")));
    co_await running;
}

QCoro::Task<> PageCommands::extractPages()
{
    // The runner would refuse at once; no point asking for pages first.
    if (_runner->isBusy() || !_document->hasDocument())
        co_return;
    QCoro::Task<std::optional<QList<PageIndex>>> picking = pickPages(QStringLiteral("Extract"),
        {pageIndex()}, QStringLiteral("Extract pages into a new document"));
    const std::optional<QList<PageIndex>> chosen = co_await picking;
    if (!chosen)
        co_return;
    QCoro::Task<bool> running = _runner->apply(
        [pages = *chosen](
            QByteArray bytes) { return PdfWorker::run(PdfService::extractPages, bytes, pages); },
        QStringLiteral("Extract ") + counted(chosen->size(), QStringLiteral("page")),
        {.newFileName = derivedName()});
    co_await running;
}

QCoro::Task<> PageCommands::movePage(int delta)
{
    const PageIndex from = pageIndex();
    // Example: delta -1 from index 4 targets index 3; movePageTo() ignores any target out of
    // range.
    QCoro::Task<> moving = movePageTo(from, PageIndex(from.value + delta));
    co_await moving;
}

QCoro::Task<> PageCommands::movePageTo(PageIndex from, PageIndex to)
{
    // A target outside the pages, or the same page, does nothing; this check uses the controller's
    // count, while movePageIn recounts the bytes.
    if (to.value < 0 || to.value >= _document->pageCount() || to == from)
        co_return;
    const QPointer<PageCommands> self(this);
    // Lives in this frame, which outlasts the runner and so the operation.
    bool lossy = false;
    // The lossy callback sets the flag by reference, and the flag is read only after the runner
    // has finished.
    QCoro::Task<bool> running = _runner->apply(
        [from, to, &lossy](
            QByteArray bytes) { return movePageIn(bytes, from, to, [&lossy] { lossy = true; }); },
        QStringLiteral("Move page %1 to %2").arg(from.number()).arg(to.number()),
        {.restorePage = to});
    const bool applied = co_await running;
    if (applied && self)
        warnIfLossy(lossy, QStringLiteral("Reordered"));
}

QCoro::Task<> PageCommands::duplicateSelection(QList<PageIndex> pages)
{
    if (pages.isEmpty())
        co_return;
    const QPointer<PageCommands> self(this);
    const QSet<PageIndex> selected(pages.cbegin(), pages.cend());
    const QString label = pages.size() == 1
        ? QStringLiteral("Duplicate page %1").arg(pages.first().number())
        : QStringLiteral("Duplicate ") + counted(pages.size(), QStringLiteral("page"));
    bool lossy = false;
    QCoro::Task<bool> running = _runner->apply(
        [selected, &lossy](QByteArray bytes) {
            return duplicatePagesIn(bytes, selected, [&lossy] { lossy = true; });
        },
        label, {.restorePage = PageIndex(pages.first().value + 1)});
    const bool applied = co_await running;
    if (!applied || !self)
        co_return;
    warnIfLossy(lossy, QStringLiteral("Duplicated"));
    // The inserted copies shift the page indices, so the old selection is cleared.
    setSelectedPages({});
}

QCoro::Task<> PageCommands::deleteSelection(QList<PageIndex> pages)
{
    if (pages.isEmpty() || !_document->hasDocument())
        co_return;
    const QPointer<PageCommands> self(this);
    const int pageCount = _document->pageCount();
    const int count = int(pages.size());
    // Deleting as many list entries as there are pages would leave none, so this is refused with
    // the warning.
    if (count >= pageCount) {
        AppToast::warning(_host, keepOnePage);
        co_return;
    }
    // The first deleted page's place, or the last page that is left.
    const PageIndex restorePage(std::clamp(pages.first().value, 0, pageCount - count - 1));
    QCoro::Task<bool> running = _runner->apply(
        [pages](QByteArray bytes) { return PdfWorker::run(PdfService::deletePages, bytes, pages); },
        countedLabel(pages, QStringLiteral("Delete")), {.restorePage = restorePage});
    const bool applied = co_await running;
    if (!applied || !self)
        co_return;
    setSelectedPages({});
}

QCoro::Task<> PageCommands::rotateSelection(QList<PageIndex> pages, bool clockwise)
{
    if (pages.isEmpty())
        co_return;
    QCoro::Task<bool> running = _runner->apply(
        [pages, clockwise](QByteArray bytes) {
            return PdfWorker::run(PdfService::rotatePages, bytes, pages, clockwise);
        },
        countedLabel(pages, QStringLiteral("Rotate")), {.restorePage = pages.first()});
    co_await running;
}

QCoro::Task<> PageCommands::extractSelection(QList<PageIndex> pages)
{
    if (pages.isEmpty())
        co_return;
    const QPointer<PageCommands> self(this);
    // "Extract 1 page" too: the label always counts.
    QCoro::Task<bool> running = _runner->apply(
        [pages](
            QByteArray bytes) { return PdfWorker::run(PdfService::extractPages, bytes, pages); },
        QStringLiteral("Extract ") + counted(pages.size(), QStringLiteral("page")),
        {.newFileName = derivedName(), .restorePage = PageIndex(0)});
    const bool applied = co_await running;
    if (!applied || !self)
        co_return;
    setSelectedPages({});
}

QCoro::Task<std::optional<QList<PageIndex>>> PageCommands::pickPages(
    QString actionLabel, QSet<PageIndex> initialSelection, QString title)
{
    const QPointer<PageCommands> self(this);
    const qint64 revision = _document->revision();
    // Right after an edit the controller's count may still be the previous version's.
    QCoro::Task<std::optional<int>> counting
        = _runner->perform(QString(), [this](WorkStatus &) { return _runner->currentPageCount(); },
            {.caller = this, .busy = BusyDisplay::none, .start = StartRule::always});
    const std::optional<int> pageCount = co_await counting;
    // A missing count or a new revision answers nullopt, just as a cancel does.
    if (!pageCount || _document->revision() != revision)
        co_return std::nullopt;
    QPointer<PageRangeDialog> dialog
        = new PageRangeDialog({*pageCount, title, actionLabel, std::move(initialSelection)}, _host);
    QCoro::Task<int> asking = awaitDialog(dialog);
    const int code = co_await asking;
    // A dialog destroyed with the screen answers nothing.
    std::optional<QList<PageIndex>> chosen;
    // The QPointer is null when the dialog was destroyed with the screen, and then nothing is
    // chosen.
    if (dialog && code == QDialog::Accepted)
        chosen = dialog->chosenPages();
    // The dialog is deleted whatever the answer; deleting a null pointer does nothing.
    delete dialog;
    // Pages chosen in one document mean nothing in another that came in meanwhile (an open
    // request from the system is not held back by the dialog).
    if (!self || _document->revision() != revision)
        co_return std::nullopt;
    co_return chosen;
}

QString PageCommands::derivedName() const
{
    return baseName() + QStringLiteral("_pages.pdf");
}

QString PageCommands::baseName() const
{
    return baseName(_document->fileName());
}

QString PageCommands::baseName(const std::optional<QString> &fileName)
{
    // A missing or empty name gives "document", so an extract is named "document_pages.pdf".
    if (!fileName || fileName->isEmpty())
        return QStringLiteral("document");
    QString name = *fileName;
    // The check ignores case, so "Scan.PDF" gives "Scan"; any other extension is kept, e.g.
    // "notes.txt" stays as it is.
    if (name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

void PageCommands::warnIfLossy(bool lossy, const QString &verb)
{
    if (!lossy)
        return;
    // The verb begins the sentence, e.g. "Reordered by redrawing the pages: ...".
    AppToast::warning(_host,
        verb
            + QStringLiteral(
                " by redrawing the pages: annotations and form fields were flattened."));
}

} // namespace papyrion
