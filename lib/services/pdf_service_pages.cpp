// Inspection and page operations: reading a document's shape and changing its page structure.

#include "services/pdf_service.h"

#include "pdf/document_rewrite.h"
#include "pdf/form_fields.h"
#include "pdf/outline.h"
#include "pdf/page_copy.h"
#include "pdf/page_drawing.h"
#include "pdf/page_labels.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_failure.h"
#include "pdf/rendered_reading.h"
#include "pdf/signature_state.h"
#include "pdf/user_error.h"
#include "services/counted.h"
#include "services/services_logging.h"

#include <algorithm>
#include <array>
#include <list>
#include <numeric>
#include <set>

namespace papyrion {

namespace {

// The distinct pages of a list as indexes, in the order they first appear.
QList<int> distinct(const QList<PageIndex> &pages)
{
    QList<int> result;
    std::set<int> seen;
    for (PageIndex page : pages) {
        if (seen.insert(page.value).second)
            result.append(page.value);
    }
    return result;
}

Bookmark bookmarkOf(const OutlineItem &item, const QList<PageBox> &boxes)
{
    Bookmark bookmark;
    bookmark.title = item.title;
    bookmark.page = item.page;
    bookmark.open = item.open;
    if (item.page && item.top && item.page->value < boxes.size()) {
        const PageBox &box = boxes.at(item.page->value);
        bookmark.top = std::clamp(box.ury - *item.top, 0.0, box.height());
    }
    for (const OutlineItem &child : item.children)
        bookmark.children.append(bookmarkOf(child, boxes));
    return bookmark;
}

// The outline, the form's scripts and the page labels; a damaged outline, form or number tree
// leaves them out and the document is still shown.
void readDocumentParts(PdfDocument &document, DocumentInfo &info)
{
    try {
        const QList<OutlineItem> items = readOutline(document);
        QList<PageBox> boxes;
        for (int i = 0; i < info.pageCount; ++i)
            boxes.append(document.pageBox(i));
        for (const OutlineItem &item : items)
            info.outline.append(bookmarkOf(item, boxes));
    } catch (const std::exception &error) {
        qCDebug(lcPdfService) << "The outline could not be read:" << error.what();
    }
    try {
        info.formScripts = formScripts(document.qpdf());
    } catch (const std::exception &error) {
        qCDebug(lcPdfService) << "The form could not be read:" << error.what();
    }
    try {
        const PageLabels labels = PageLabels::read(document);
        if (labels.isFromDocument() && labels.count() == info.pageCount)
            info.pageLabels = labels.texts();
    } catch (const std::exception &error) {
        qCDebug(lcPdfService) << "The page labels could not be read:" << error.what();
    }
}

} // namespace

namespace {

// The document as the renderer reads it, for one the engine cannot read for the reason given.
// Throws a PasswordFailure when the renderer needs a password too; empty when it cannot show
// the document either.
std::optional<DocumentInfo> readableOnly(
    const QByteArray &bytes, const QByteArray &password, const QString &reason)
{
    RenderedReading reading = readRendered({bytes, 0, password});
    if (reading.failure == PdfLoadFailure::passwordRequired)
        throw PasswordFailure(false);
    if (reading.failure == PdfLoadFailure::wrongPassword)
        throw PasswordFailure(true);
    if (reading.info)
        reading.info->readOnlyReason = reason;
    return reading.info;
}

// "qpdf's words." of "The document could not be read: qpdf's words."
QString reasonOf(const UserError &error)
{
    const QString prefix = QStringLiteral("The document could not be read: ");
    QString reason = error.message();
    if (reason.startsWith(prefix))
        reason = reason.mid(prefix.size());
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    return reason;
}

} // namespace

DocumentInfo PdfService::inspect(const QByteArray &bytes, const QByteArray &password)
{
    // What the engine cannot read, the renderer may still show: the document is then read-only.
    // The engine's own reason stands when the renderer cannot show it either.
    try {
        auto document = PdfDocument::load(bytes, password);
        DocumentInfo info = withPdfFailures([&] {
            DocumentInfo read;
            read.encrypted = document.isEncrypted();
            read.pageCount = document.pageCount();
            for (int i = 0; i < read.pageCount; ++i) {
                read.pages.append(document.pageInfo(i));
                read.annotationCount += document.annotationCount(i);
            }
            read.signatures = signatureStateOf(document.qpdf());
            readDocumentParts(document, read);
            return read;
        });
        // A file the engine had to repair may read as fewer pages than the renderer draws;
        // the renderer's pages are shown then, for reading.
        if (document.qpdf().anyWarnings()) {
            const std::optional<int> drawn = drawablePageCount({bytes, 0, password});
            if (drawn && *drawn > info.pageCount) {
                const QString reason
                    = QStringLiteral("Its page tree is damaged: %1 for editing, %2 shown.")
                          .arg(counted(info.pageCount, QStringLiteral("page")),
                              counted(*drawn, QStringLiteral("page")));
                if (std::optional<DocumentInfo> shown = readableOnly(bytes, password, reason))
                    return *shown;
            }
        }
        return info;
    } catch (const UserError &error) {
        if (std::optional<DocumentInfo> shown = readableOnly(bytes, password, reasonOf(error)))
            return *shown;
        throw;
    }
}

bool PdfService::isPasswordProtected(const QByteArray &bytes)
{
    // A document the engine asks a password for may open without one in the renderer (only its
    // attachments encrypted, or an encryption dictionary the engine refuses); one the engine
    // cannot read at all may still need one to be shown.
    bool engineAsks = false;
    try {
        PdfDocument::load(bytes);
        return false;
    } catch (const PasswordFailure &) {
        engineAsks = true;
    } catch (const UserError &error) {
        qCDebug(lcPdfService) << "Document did not load:" << error.message();
    }
    const std::optional<PdfLoadFailure> failure = openPopplerFile({bytes, 0, {}}).failure;
    if (failure == PdfLoadFailure::passwordRequired)
        return true;
    return engineAsks && failure.has_value();
}

QByteArray PdfService::mergeDocuments(const QList<QByteArray> &documents)
{
    if (documents.size() < 2)
        throw UserError(QStringLiteral("Merging needs at least two documents."));
    auto merged = PdfDocument::loadForEditing(documents.first());
    const int firstCount = merged.pageCount();
    // The first document's pages again wherever it is given again: they then share their content
    // with the first ones, as in qpdf's own page selection, and get their own annotations and
    // fields. Other documents are read once however often they come, for the same reason.
    QList<int> order(firstCount);
    std::iota(order.begin(), order.end(), 0);
    // Every source stays loaded until the result is saved: qpdf copies stream data then.
    std::list<std::pair<QByteArray, PdfDocument>> sources;
    for (qsizetype i = 1; i < documents.size(); ++i) {
        const QByteArray &bytes = documents.at(i);
        if (bytes == documents.first()) {
            for (int page = 0; page < firstCount; ++page)
                order.append(page);
            continue;
        }
        auto source = std::find_if(sources.begin(), sources.end(),
            [&](const auto &loaded) { return loaded.first == bytes; });
        if (source == sources.end())
            source = sources.emplace(sources.end(), bytes, PdfDocument::load(bytes));
        const int appended = merged.pageCount();
        appendDocument(merged, source->second);
        for (int page = appended; page < merged.pageCount(); ++page)
            order.append(page);
    }
    if (order.size() != merged.pageCount())
        arrangePages(merged, order);
    return merged.save();
}

QByteArray PdfService::rebuildPages(const QByteArray &bytes, const QList<PageIndex> &order)
{
    if (order.isEmpty())
        throw UserError(QStringLiteral("A document must keep at least one page."));
    QList<int> indexes;
    indexes.reserve(order.size());
    for (PageIndex page : order)
        indexes.append(page.value);
    return rewriteDocument(bytes, [&](PdfDocument &document) { arrangePages(document, indexes); });
}

QByteArray PdfService::mergeBytes(const QList<QByteArray> &documents)
{
    auto output = PdfDocument::createEmpty();
    // Every input stays loaded until the output is saved: qpdf copies page content then, and the
    // bookmarks' entries are copied from them.
    std::list<PdfDocument> inputs;
    // The bookmarks and page labels of every input, following its pages to their new places.
    QList<OutlineItem> outline;
    PageLabels labels;
    for (const QByteArray &bytes : documents) {
        auto &input = inputs.emplace_back(PdfDocument::load(bytes));
        withPdfFailures([&] {
            flattenAnnotations(input);
            const int offset = output.pageCount();
            const int count = input.pageCount();
            for (int i = 0; i < count; ++i)
                appendPageDrawing(output, input, i);
            try {
                QList<OutlineItem> items = withoutMissingPages(readOutline(input));
                followPages(items, [offset](int page) { return std::optional(page + offset); });
                outline.append(items);
                labels.append(PageLabels::read(input));
            } catch (const std::exception &error) {
                // The pages matter more than their bookmarks.
                qCDebug(lcPdfService) << "Bookmarks or page labels not carried:" << error.what();
                labels.append(PageLabels::plain(count));
            }
        });
    }
    withPdfFailures([&] {
        writeOutline(output, outline);
        if (labels.count() == output.pageCount())
            labels.write(output);
    });
    return output.save();
}

QByteArray PdfService::extractPages(const QByteArray &bytes, const QList<PageIndex> &pages)
{
    return rewriteAsNewDocument(bytes, [&](PdfDocument &document) {
        const QList<int> indexes = distinct(pages);
        const std::set<int> kept(indexes.begin(), indexes.end());
        if (kept.empty())
            throw UserError(QStringLiteral("Select at least one page to extract."));
        for (PageIndex page : pages)
            _checkPage(document, page);
        QList<int> dropped;
        for (int i = document.pageCount() - 1; i >= 0; --i) {
            if (!kept.count(i))
                dropped.append(i);
        }
        document.removePages(dropped);
    });
}

QByteArray PdfService::deletePages(const QByteArray &bytes, const QList<PageIndex> &pages)
{
    return rewriteDocument(bytes, [&](PdfDocument &document) {
        const QList<int> removed = distinct(pages);
        for (int index : removed)
            _checkPage(document, PageIndex(index));
        if (removed.size() >= document.pageCount())
            throw UserError(QStringLiteral("A document must keep at least one page."));
        document.removePages(removed);
    });
}

QByteArray PdfService::insertBlankPage(const QByteArray &bytes, PageIndex page)
{
    const int index = page.value;
    return rewriteDocument(bytes, [&](PdfDocument &document) {
        _checkPage(document, page);
        const PageBox box = document.pageBox(index);
        document.insertBlankPage(index + 1, box.width(), box.height());
    });
}

QByteArray PdfService::rotatePage(const QByteArray &bytes, PageIndex page)
{
    const int index = page.value;
    return rewriteDocument(bytes, [&](PdfDocument &document) {
        _checkPage(document, page);
        document.setRotation(index, nextRotation(document.rotation(index), true));
    });
}

QByteArray PdfService::rotateAllPages(const QByteArray &bytes)
{
    return rewriteDocument(bytes, [&](PdfDocument &document) {
        const int count = document.pageCount();
        for (int i = 0; i < count; ++i)
            document.setRotation(i, nextRotation(document.rotation(i), true));
    });
}

QByteArray PdfService::rotatePages(
    const QByteArray &bytes, const QList<PageIndex> &pages, bool clockwise)
{
    if (pages.isEmpty())
        throw UserError(QStringLiteral("Select at least one page to rotate."));
    return rewriteDocument(bytes, [&](PdfDocument &document) {
        for (int index : distinct(pages)) {
            _checkPage(document, PageIndex(index));
            document.setRotation(index, nextRotation(document.rotation(index), clockwise));
        }
    });
}

void PdfService::_checkPage(PdfDocument &document, PageIndex page)
{
    const int count = document.pageCount();
    if (page.value < 0 || page.value >= count) {
        throw UserError(QStringLiteral("Page %1 does not exist (the document has %2).")
                            .arg(qint64(page.value) + 1)
                            .arg(count));
    }
}

int PdfService::nextRotation(int rotation, bool clockwise)
{
    static constexpr std::array<int, 4> cycle {0, 90, 180, 270};
    const int normalised = PdfDocument::normaliseRotation(rotation);
    int position = 0;
    while (cycle[size_t(position)] != normalised)
        ++position;
    return cycle[size_t((position + (clockwise ? 1 : 3)) % 4)];
}

} // namespace papyrion
