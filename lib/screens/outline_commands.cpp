/*
 * Bookmark edits, each run through the context's EditRunner as one labelled version whose work is
 * a PdfService bookmark call on a PdfWorker. addForCurrentPage() also reports where the new
 * bookmark landed, and does so only after the runner reports the version as committed. The other
 * commands simply await the runner.
 */
#include "screens/outline_commands.h"

#include "screens/edit_runner.h"
#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"

#include <QPointer>

#include <memory>

namespace papyrion {

OutlineCommands::OutlineCommands(const EditorContext &context)
    : _context(context)
{ }

QCoro::Task<> OutlineCommands::addForCurrentPage()
{
    EditRunner &runner = _context.runner;
    if (!_context.document.hasDocument())
        co_return;
    const PageIndex page = runner.currentPage();
    const std::optional<DocumentInfo> &info = runner.info();
    // The document's label for the page is used when the info has one at this index; otherwise the
    // page's number is used. Example: with labels i to iv, index 3 gives "Page iv".
    const QString name = info && page.value < info->pageLabels.size()
        ? info->pageLabels.at(page.value)
        : QString::number(page.number());
    const QString title = QStringLiteral("Page %1").arg(name);
    // The operation runs inside the runner, so the new path comes out through a shared_ptr that
    // both the lambda and this frame hold.
    auto added = std::make_shared<QList<int>>();
    const QPointer<OutlineCommands> self(this);
    QCoro::Task<bool> running = runner.apply(
        [page, title, added](QByteArray bytes) -> QCoro::Task<QByteArray> {
            auto adding = PdfWorker::run(PdfService::addBookmark, bytes, page, title);
            // addBookmark returns both the new bytes and the new bookmark's path; only the bytes
            // go back to the runner.
            auto [result, path] = co_await adding;
            *added = path;
            co_return result;
        },
        QStringLiteral("Add bookmark"));
    const bool committed = co_await running;
    // Nothing is emitted when the apply is refused or fails, or when this object is gone.
    if (committed && self)
        Q_EMIT bookmarkAdded(*added, title);
}

QCoro::Task<> OutlineCommands::rename(QList<int> path, QString title)
{
    QCoro::Task<bool> running = _context.runner.apply(
        [path, title](QByteArray bytes) {
            return PdfWorker::run(PdfService::renameBookmark, bytes, path, title);
        },
        QStringLiteral("Rename bookmark"));
    co_await running;
}

QCoro::Task<> OutlineCommands::remove(QList<int> path)
{
    QCoro::Task<bool> running = _context.runner.apply(
        [path](
            QByteArray bytes) { return PdfWorker::run(PdfService::deleteBookmark, bytes, path); },
        QStringLiteral("Delete bookmark"));
    co_await running;
}

QCoro::Task<> OutlineCommands::move(QList<int> from, QList<int> parent, int row)
{
    QCoro::Task<bool> running = _context.runner.apply(
        [from, parent, row](QByteArray bytes) {
            return PdfWorker::run(PdfService::moveBookmark, bytes, from, parent, row);
        },
        QStringLiteral("Move bookmark"));
    co_await running;
}

} // namespace papyrion
