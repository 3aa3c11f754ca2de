// Rendering pages to images: render.

#include "commands.h"

#include "services/page_image_renderer.h"

#include <QDir>
#include <QFileInfo>

namespace papyrion::cli {

namespace {

// The export's resolution unless --dpi says otherwise, and the range --dpi accepts.
constexpr int defaultDpi = 150;
// With defaultDpi, dpiOption accepts whole numbers from 1 to maxDpi; anything else given to --dpi
// is a usage error.
constexpr int maxDpi = 2400;

int dpiOption(const Arguments &args)
{
    const auto value = args.options.constFind(QStringLiteral("--dpi"));
    if (value == args.options.cend())
        return defaultDpi;
    bool ok = false;
    const int dpi = value->toInt(&ok);
    if (!ok || dpi < 1 || dpi > maxDpi)
        throw UsageError("--dpi takes a whole number from 1 to 2400");
    return dpi;
}

} // namespace

// The base name defaults to the input's completeBaseName, so "a.b.pdf" gives "a.b"; a slash is
// refused because the name is handed to renderToImages apart from the output folder.
int runRender(const Arguments &args, Tools &)
{
    args.expectPositional(2, 2);
    args.expectFlags({});
    const int dpi = dpiOption(args);
    const QString input = args.positional.at(0);
    const QString baseName
        = args.options.value(QStringLiteral("--base"), QFileInfo(input).completeBaseName());
    if (baseName.isEmpty() || baseName.contains(QLatin1Char('/')))
        throw UsageError("NAME is a file name without a folder");
    const PdfInput pdf = readPdf(args, input);
    const QString outputDir = args.positional.at(1);
    // mkpath creates missing parent folders too and succeeds when the folder already exists, so
    // only a folder that cannot be made stops the command.
    if (!QDir().mkpath(outputDir))
        throw UserError(QStringLiteral("Could not create the folder %1.").arg(outputDir));

    ImageExportOptions options;
    options.dpi = dpi;
    options.onProgress = [](int done, int total) {
        printErr(QStringLiteral("page %1 of %2").arg(done).arg(total));
    };
    const QStringList written = await(PageImageRenderer::renderToImages(
        RenderSource {pdf.source, 1, pdf.password}, outputDir, baseName, options));
    // Each path returned by renderToImages goes to standard output, one per line, while progress
    // lines go to standard error.
    for (const QString &path : written)
        printOut(path);
    return 0;
}

} // namespace papyrion::cli
