#include "commands.h"

#include "pdf/outline.h"
#include "pdf/page_labels.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_failure.h"
#include "services/pdf_worker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace papyrion::cli {

namespace {

// title, page (1-based; null when it leads to no page of the document) and children.
QJsonArray outlineJson(const QList<OutlineItem> &items)
{
    QJsonArray array;
    for (const OutlineItem &item : items) {
        array.append(QJsonObject {{QStringLiteral("title"), item.title},
            {QStringLiteral("page"),
                item.page ? QJsonValue(item.page->number()) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("children"), outlineJson(item.children)}});
    }
    return array;
}

// Runs read on the loaded document (opened with a password when it needs one) on a worker
// thread and prints its JSON on one line.
template<typename Read> void printRead(const Arguments &args, Read read)
{
    args.expectPositional(1, 1);
    args.expectFlags({});
    const QByteArray bytes = readPdf(args, args.positional.at(0)).bytes;
    const QByteArray json = await(PdfWorker::run<QByteArray>([bytes, read] {
        auto document = PdfDocument::load(bytes);
        return withPdfFailures(
            [&] { return QJsonDocument(read(document)).toJson(QJsonDocument::Compact); });
    }));
    printOut(QString::fromUtf8(json));
}

} // namespace

int runOutline(const Arguments &args)
{
    printRead(args, [](PdfDocument &document) { return outlineJson(readOutline(document)); });
    return 0;
}

int runLabels(const Arguments &args)
{
    printRead(args, [](PdfDocument &document) {
        return QJsonArray::fromStringList(PageLabels::read(document).texts());
    });
    return 0;
}

} // namespace papyrion::cli
