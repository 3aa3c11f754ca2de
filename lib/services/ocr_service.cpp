#include "services/ocr_service.h"

#include "pdf/user_error.h"
#include "services/services_logging.h"
#include "services/tools.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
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

// The PNG files pdftoppm wrote into folder, in page order: its names are padded to one width.
QStringList renderedImages(const QString &folder)
{
    QStringList images;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files)) {
        if (entry.absoluteFilePath().endsWith(QLatin1String(".png")))
            images.append(entry.absoluteFilePath());
    }
    std::sort(images.begin(), images.end());
    return images;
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
    return QStringLiteral("OCR needs tesseract and poppler-utils. ")
        + Tools::installHint(QStringLiteral("tesseract poppler"));
}

QCoro::Task<QString> OcrService::ocrText(
    QByteArray bytes, OcrOptions options, CancelToken cancel, Progress onProgress)
{
    const std::optional<QString> tesseract = _tools.path(QStringLiteral("tesseract"));
    const std::optional<QString> pdftoppm
        = tesseract ? _tools.path(QStringLiteral("pdftoppm")) : std::nullopt;
    if (!pdftoppm)
        throw UserError(missingToolsMessage());
    const std::optional<QString> tessdata = bundledTessdata(_tools);
    const WorkFolder work(QStringLiteral("papyrion_ocr_"));
    const QString input = work.write(QStringLiteral("input.pdf"), bytes);

    QString text;
    try {
        // Every page is rendered in this one run, before any is read.
        const QStringList renderArguments {QStringLiteral("-png"), QStringLiteral("-r"),
            QString::number(options.dpi), input, work.filePath(QStringLiteral("page"))};
        QCoro::Task<ToolRun> rendering
            = _tools.run(*pdftoppm, renderArguments, {{}, work.path(), cancel});
        const ToolRun rendered = co_await rendering;
        checkRun(QStringLiteral("pdftoppm"), rendered);

        const QStringList images = renderedImages(work.path());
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
