/*
 * Page-level commands: runInfo prints each page's size and rotation and the annotation count as
 * one line of JSON, while the other commands read a PDF, run one operation through PdfWorker and
 * write the result with writePdf, passing the original input along. Page lists are resolved
 * against the document's page count, which costs one extra light load of the document before the
 * operation itself loads it again. runMerge and runReorder learn through a callback whether pages
 * had to be redrawn, and print a warning only after the output has been written.
 */
#include "commands.h"

#include "pdf/pdf_document.h"
#include "pdf/user_error.h"
#include "services/page_range.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace papyrion::cli {

namespace {

// Only the page tree is read: a full inspection measures every page, and the operation that
// follows loads the document again anyway.
int pageCountOf(const QByteArray &bytes)
{
    // bytes is captured by value, so the worker's lambda holds its own QByteArray rather than a
    // reference to the caller's.
    return await(PdfWorker::run<int>([bytes] { return PdfDocument::load(bytes).pageCount(); }));
}

// Page lists use the editor's range grammar ("1-3, 7, 12-"); "-" names every page.
QList<PageIndex> pageList(const QByteArray &bytes, const QString &text)
{
    // The page count is needed to resolve open ranges, so "12-" on a 20-page document covers pages
    // 12 to 20.
    return parsePageRange(text, pageCountOf(bytes));
}

// Pages are redrawn only when qpdf could not copy them as they are.
void warnRedrawn(const QString &verb)
{
    printErr(verb
        + QStringLiteral(" by redrawing the pages: annotations and form fields were flattened."));
}

} // namespace

// Each page becomes an object with width, height and rotation; "readOnly" and "reason" are added
// only for a read-only document, so their absence means it can be edited.
int runInfo(const Arguments &args)
{
    args.expectPositional(1, 1);
    const DocumentInfo info = await(PdfWorker::run(
        PdfService::inspect, readPdf(args, args.positional.at(0)).bytes, QByteArray()));
    QJsonArray pages;
    for (const PageInfo &page : info.pages) {
        pages.append(QJsonObject {{QStringLiteral("width"), page.width},
            {QStringLiteral("height"), page.height}, {QStringLiteral("rotation"), page.rotation}});
    }
    QJsonObject root {{QStringLiteral("pageCount"), info.pageCount},
        {QStringLiteral("pages"), pages},
        {QStringLiteral("annotationCount"), info.annotationCount}};
    // A document only the renderer reads: shown, searched and printed, not edited.
    if (info.readOnly()) {
        root.insert(QStringLiteral("readOnly"), true);
        root.insert(QStringLiteral("reason"), *info.readOnlyReason);
    }
    printOut(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)));
    return 0;
}

int runMerge(const Arguments &args)
{
    // At least three positionals: two or more inputs, with the output path last.
    args.expectPositional(3);
    QList<PdfInput> inputs;
    QList<QByteArray> documents;
    // The loop stops before the last positional, which is the output, and keeps each PdfInput so
    // the first can be handed to writePdf.
    for (qsizetype i = 0; i + 1 < args.positional.size(); ++i) {
        inputs.append(readPdf(args, args.positional.at(i)));
        documents.append(inputs.last().bytes);
    }
    bool lossy = false;
    // The callback only sets lossy; it is read after await returns and after the output is
    // written.
    const QByteArray merged = await(PdfWorker::merge(documents, [&lossy] { lossy = true; }));
    writePdf(args.positional.last(), merged, inputs.first()); // protected as the first is
    if (lossy)
        warnRedrawn(QStringLiteral("Merged"));
    return 0;
}

int runExtract(const Arguments &args)
{
    args.expectPositional(3, 3);
    const PdfInput input = readPdf(args, args.positional.at(0));
    const QByteArray &bytes = input.bytes;
    const QByteArray result = await(
        PdfWorker::run(PdfService::extractPages, bytes, pageList(bytes, args.positional.at(2))));
    writePdf(args.positional.at(1), result, input);
    return 0;
}

int runDelete(const Arguments &args)
{
    args.expectPositional(3, 3);
    const PdfInput input = readPdf(args, args.positional.at(0));
    const QByteArray &bytes = input.bytes;
    const QList<PageIndex> pages = pageList(bytes, args.positional.at(2));
    // An empty selection is refused here, before deletePages is ever run.
    if (pages.isEmpty())
        throw UserError(QStringLiteral("Select at least one page to delete."));
    writePdf(
        args.positional.at(1), await(PdfWorker::run(PdfService::deletePages, bytes, pages)), input);
    return 0;
}

int runInsertBlank(const Arguments &args)
{
    args.expectPositional(3, 3);
    const PdfInput input = readPdf(args, args.positional.at(0));
    const QByteArray &bytes = input.bytes;
    // The number names the page the blank page follows and is turned into a PageIndex like every
    // other page number.
    const int afterPage = pageNumber(args.positional.at(2));
    writePdf(args.positional.at(1),
        await(PdfWorker::run(PdfService::insertBlankPage, bytes, PageIndex::fromNumber(afterPage))),
        input);
    return 0;
}

int runRotate(const Arguments &args)
{
    args.expectPositional(3, 3);
    const PdfInput input = readPdf(args, args.positional.at(0));
    const QByteArray &bytes = input.bytes;
    const QList<PageIndex> pages = pageList(bytes, args.positional.at(2));
    writePdf(args.positional.at(1),
        await(PdfWorker::run(
            PdfService::rotatePages, bytes, pages, !args.has(QStringLiteral("--ccw")))),
        input);
    return 0;
}

int runReorder(const Arguments &args)
{
    args.expectPositional(3, 3);
    const PdfInput input = readPdf(args, args.positional.at(0));
    const QByteArray &bytes = input.bytes;
    QList<PageIndex> order;
    // Empty parts are skipped, so "3,,1," gives pages 3 and 1; ranges are not accepted here,
    // unlike pageList, and numbers are not compared with the page count before rebuildPages.
    for (const QString &part : args.positional.at(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int page = part.trimmed().toInt(&ok);
        if (!ok)
            throw UsageError("ORDER is a comma-separated list of page numbers");
        order.append(PageIndex::fromNumber(page));
    }
    bool lossy = false;
    const QByteArray result
        = await(PdfWorker::rebuildPages(bytes, order, [&lossy] { lossy = true; }));
    writePdf(args.positional.at(1), result, input);
    if (lossy)
        warnRedrawn(QStringLiteral("Reordered"));
    return 0;
}

} // namespace papyrion::cli
