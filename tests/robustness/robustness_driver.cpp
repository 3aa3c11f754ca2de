// Runs the engine's read-and-write operations on one file and writes what they produce.
//   robustness_driver INPUT OUTDIR
// Prints one line per operation: "<op> ok" or "<op> failed: <sentence>". Exit status 0 when every
// operation either succeeded or failed with a non-empty sentence; 3 when a failure carried no
// sentence or was not the engine's error type. A crash or hang is the caller's to see.

#include "pdf/allocator.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_library.h"
#include "pdf/user_error.h"
#include "services/pdf_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <functional>

using namespace papyrion;

namespace {

bool writeOut(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    tuneAllocator();
    initialisePdfLibrary();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    QFile input(args.at(1));
    if (!input.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = input.readAll();
    const QString outDir = args.at(2);
    QTextStream out(stdout);
    int status = 0;

    const auto attempt = [&](const QString &name, const std::function<QByteArray()> &operation) {
        try {
            const QByteArray result = operation();
            if (!result.isNull()
                && !writeOut(outDir + QLatin1Char('/') + name + QStringLiteral(".pdf"), result))
                status = 2;
            out << name << " ok" << Qt::endl;
        } catch (const UserError &error) {
            const QString sentence = error.message().trimmed();
            out << name << " failed: " << sentence << Qt::endl;
            if (sentence.isEmpty())
                status = 3;
        } catch (const std::exception &error) {
            out << name << " escaped: " << error.what() << Qt::endl;
            status = 3;
        }
    };

    attempt(QStringLiteral("inspect"), [&] {
        PdfService::inspect(bytes);
        return QByteArray();
    });
    attempt(QStringLiteral("rotate"), [&] { return PdfService::rotatePage(bytes, PageIndex(0)); });
    attempt(
        QStringLiteral("extract"), [&] { return PdfService::extractPages(bytes, {PageIndex(0)}); });
    attempt(QStringLiteral("save"), [&] { return PdfDocument::load(bytes).save(); });
    attempt(QStringLiteral("compress"), [&] { return PdfService::compress(bytes); });
    return status;
}
