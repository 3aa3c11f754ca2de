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

// Runs read on the loaded document on a worker thread and prints its JSON on one line.
template<typename Read> void printRead(const QString &path, Read read)
{
    const QByteArray bytes = readFile(path);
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
    args.expectPositional(1, 1);
    printRead(args.positional.at(0),
        [](PdfDocument &document) { return outlineJson(readOutline(document)); });
    return 0;
}

int runLabels(const Arguments &args)
{
    args.expectPositional(1, 1);
    printRead(args.positional.at(0), [](PdfDocument &document) {
        return QJsonArray::fromStringList(PageLabels::read(document).texts());
    });
    return 0;
}

} // namespace papyrion::cli
