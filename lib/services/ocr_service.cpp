#include "services/ocr_service.h"

#include "pdf/page_images.h"
#include "pdf/user_error.h"
#include "services/pdf_worker.h"
#include "services/services_logging.h"
#include "services/tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <optional>

namespace papyrion {

namespace {

// The language data the application carries, as an absolute path: the first folder of
// Resources/tessdata, tessdata and Resources/share/tessdata (from Contents/MacOS) that exists.
// None when there is none; tesseract then uses its own.
std::optional<QString> bundledTessdata(const Tools &tools)
{
    const QString folder = tools.executableFolder();
    if (folder.isEmpty())
        return std::nullopt;
    for (const char *relative :
        {"/../Resources/tessdata", "/tessdata", "/../Resources/share/tessdata"}) {
        const QFileInfo candidate(folder + QLatin1String(relative));
        if (candidate.isDir())
            return QDir::cleanPath(candidate.absoluteFilePath());
    }
    return std::nullopt;
}

QStringList tessdataArguments(const std::optional<QString> &tessdata)
{
    if (!tessdata)
        return {};
    return {QStringLiteral("--tessdata-dir"), *tessdata};
}

// Renders every page of source into folder as page-{k}.png, on every core; the files in page
// order. Empty when cancelled. Throws UserError when a page cannot be rendered or written.
QStringList renderPages(
    const RenderSource &source, int dpi, const QString &folder, const CancelToken &cancel)
{
    QStringList images;
    std::optional<QString> failure;
    const PageImagesEnd end = renderPngPages(
        source, dpi, 0, std::numeric_limits<int>::max(), [&](int index, int, QByteArray &&png) {
            if (cancel.isCancelled())
                return false;
            if (png.isEmpty()) {
                failure = QStringLiteral("Could not render page %1.").arg(index + 1);
                return false;
            }
            const QString path = QStringLiteral("%1/page-%2.png")
                                     .arg(folder)
                                     .arg(index + 1, 3, 10, QLatin1Char('0'));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
                failure = QStringLiteral("Could not write %1.").arg(path);
                return false;
            }
            images.append(path);
            return true;
        });
    if (end == PageImagesEnd::unreadable)
        throw UserError(QStringLiteral("This document cannot be read."));
    if (failure)
        throw UserError(*failure);
    return end == PageImagesEnd::stopped ? QStringList() : images;
}

QStringList fallbackLanguages()
{
    return {QStringLiteral("eng"), QStringLiteral("spa")};
}

} // namespace

OcrService::OcrService(Tools &tools)
    : _tools(tools)
{ }

QString OcrService::missingToolsMessage()
{
    return QStringLiteral("OCR needs Tesseract. ")
        + Tools::installHint(QStringLiteral("tesseract"));
}

QCoro::Task<QString> OcrService::ocrText(
    RenderSource source, OcrOptions options, CancelToken cancel, Progress onProgress)
{
    const std::optional<QString> tesseract = _tools.path(QStringLiteral("tesseract"));
    if (!tesseract)
        throw UserError(missingToolsMessage());
    if (cancel.isCancelled())
        throw UserError(cancelledMessage());
    const std::optional<QString> tessdata = bundledTessdata(_tools);
    const WorkFolder work(QStringLiteral("papyrion_ocr_"));

    QString text;
    try {
        // Every page is rendered before any is read.
        QCoro::Task<QStringList> rendering = PdfWorker::run<QStringList>(
            [source, dpi = options.dpi, folder = work.path(), cancel] {
                return renderPages(source, dpi, folder, cancel);
            });
        const QStringList images = co_await rendering;
        if (cancel.isCancelled())
            throw UserError(cancelledMessage());
        const int total = int(images.size());
        for (int page = 1; page <= total; ++page) {
            if (cancel.isCancelled())
                throw UserError(cancelledMessage());
            const QStringList arguments = tessdataArguments(tessdata)
                + QStringList {images.at(page - 1), QStringLiteral("stdout"), QStringLiteral("-l"),
                    options.language};
            QCoro::Task<ToolRun> reading = _tools.run(*tesseract, arguments, {{}, {}, cancel});
            const ToolRun run = co_await reading;
            checkRun(QStringLiteral("tesseract"), run);
            if (total > 1)
                text += QStringLiteral("--- Page %1 ---\n").arg(page);
            text += run.standardOutput.trimmed() + QStringLiteral("\n\n");
            if (onProgress)
                onProgress(page, total);
        }
    } catch (const UserError &) {
        // A tool stopped by the cancel, or cancelled before it started, ends the same way.
        if (cancel.isCancelled())
            throw UserError(cancelledMessage());
        throw;
    }
    co_return text.trimmed();
}

QCoro::Task<QStringList> OcrService::availableOcrLanguages()
{
    try {
        const std::optional<QString> tesseract = _tools.path(QStringLiteral("tesseract"));
        if (!tesseract)
            co_return QStringList {QStringLiteral("eng")};
        const QStringList arguments = tessdataArguments(bundledTessdata(_tools))
            + QStringList {QStringLiteral("--list-langs")};
        QCoro::Task<ToolRun> listing = _tools.run(*tesseract, arguments);
        const ToolRun run = co_await listing;
        if (run.exitCode != 0)
            co_return fallbackLanguages();
        // The heading ("List of available languages in …") has blanks; codes have none.
        QStringList codes;
        for (const QString &line : run.standardOutput.split(QLatin1Char('\n'))) {
            const QString code = line.trimmed();
            const bool blank
                = std::any_of(code.cbegin(), code.cend(), [](QChar c) { return c.isSpace(); });
            if (!code.isEmpty() && !blank)
                codes.append(code);
        }
        co_return codes.isEmpty() ? fallbackLanguages() : codes;
    } catch (const std::exception &error) {
        qCDebug(lcTools) << "Could not list the OCR languages:" << error.what();
        co_return fallbackLanguages();
    }
}

} // namespace papyrion
