#include "services/page_image_renderer.h"

#include "pdf/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace papyrion {

PageImageRenderer::PageImageRenderer(Tools &tools)
    : _tools(tools)
{ }

QString PageImageRenderer::uniquePath(const QString &folder, const QString &stem)
{
    // A dangling symbolic link counts as taken: writing through it would land elsewhere.
    const auto taken = [](const QString &path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    QString candidate = folder + "/" + stem + ".png";
    for (int number = 2; taken(candidate); ++number)
        candidate = QStringLiteral("%1/%2 (%3).png").arg(folder, stem).arg(number);
    return candidate;
}

QCoro::Task<QStringList> PageImageRenderer::renderToImages(
    QByteArray bytes, QString outputDir, QString baseName, ImageExportOptions options)
{
    if (!_tools.isAvailable())
        throw UserError(QStringLiteral("Exporting images needs poppler-utils (pdftoppm). ")
            + Tools::installHint(QStringLiteral("poppler")));
    const WorkFolder work(QStringLiteral("papyrion_render_"));
    const QString input = work.write(QStringLiteral("input.pdf"), bytes);
    const bool inRuns = options.pageCount > 0 && options.pagesPerRun > 0;
    QStringList written;
    int total = options.pageCount;
    for (int first = 1, run = 1; !inRuns || first <= options.pageCount; ++run) {
        if (inRuns && first > 1 && options.stopRequested && options.stopRequested())
            break;
        PageRenderOptions pages {options.dpi, {}, {}, options.cancel};
        if (inRuns) {
            pages.firstPage = first;
            pages.lastPage = std::min(options.pageCount, first + options.pagesPerRun - 1);
            first = *pages.lastPage + 1;
        }
        // Each run has a stem of its own, so the files of earlier runs are not counted again.
        const QString stem = run == 1 ? QStringLiteral("out") : QStringLiteral("out%1").arg(run);
        QCoro::Task<QMap<int, QString>> rendering = renderPages(input, work.filePath(stem), pages);
        const QMap<int, QString> rendered = co_await rendering;
        if (rendered.isEmpty())
            throw UserError(QStringLiteral("pdftoppm rendered no pages."));
        if (!inRuns)
            total = int(rendered.size());
        for (const QString &image : rendered) {
            options.cancel.throwIfCancelled();
            const int page = int(written.size()) + 1;
            const QString name
                = QStringLiteral("%1_%2").arg(baseName).arg(page, 3, 10, QLatin1Char('0'));
            const QString destination = uniquePath(outputDir, name);
            if (!QFile::copy(image, destination))
                throw UserError(QStringLiteral("Could not write %1.").arg(destination));
            QFile::remove(image);
            written.append(destination);
            if (options.onProgress)
                options.onProgress(page, total);
        }
        if (!inRuns)
            break;
    }
    co_return written;
}

QCoro::Task<QMap<int, QString>> PageImageRenderer::renderPages(
    QString input, QString outputRoot, PageRenderOptions options)
{
    const QString tool = QStringLiteral("pdftoppm");
    const std::optional<QString> program = _tools.path(tool);
    if (!program)
        throw UserError(tool + QStringLiteral(" failed: the program was not found."));
    QStringList arguments {
        QStringLiteral("-png"), QStringLiteral("-r"), QString::number(options.dpi)};
    if (options.firstPage)
        arguments << QStringLiteral("-f") << QString::number(*options.firstPage);
    if (options.lastPage)
        arguments << QStringLiteral("-l") << QString::number(*options.lastPage);
    arguments << input << outputRoot;

    const QFileInfo root(outputRoot);
    QCoro::Task<ToolRun> running
        = _tools.run(*program, arguments, {std::nullopt, root.path(), options.cancel});
    const ToolRun run = co_await running;
    options.cancel.throwIfCancelled();
    checkRun(tool, run);
    co_return listRenderedPages(root.path(), root.fileName());
}

QMap<int, QString> PageImageRenderer::listRenderedPages(const QString &folder, const QString &stem)
{
    // The number, not the order of the names, says which page a file shows: the padding
    // follows the page count, so names of two renders of one folder need not sort together.
    const QRegularExpression name(
        QStringLiteral("^%1-(\\d+)\\.png$").arg(QRegularExpression::escape(stem)));
    QMap<int, QString> pages;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files)) {
        const QRegularExpressionMatch match = name.match(entry.fileName());
        bool ok = false;
        const int page = match.hasMatch() ? match.captured(1).toInt(&ok) : 0;
        if (ok && page > 0)
            pages.insert(page, entry.absoluteFilePath());
    }
    return pages;
}

} // namespace papyrion
