#include "services/ocr_service.h"

#include "pdf/page_bounds.h"
#include "pdf/page_images.h"
#include "pdf/poppler_file.h"
#include "pdf/text_lines.h"
#include "pdf/user_error.h"
#include "services/pdf_worker.h"
#include "services/services_logging.h"
#include "services/tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <poppler-qt6.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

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

// image as a binary greyscale PGM file: what tesseract reads first (it reads in grey), and no
// compression to spend time on. Empty when image is null.
QByteArray encodePgm(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray pgm
        = QStringLiteral("P5\n%1 %2\n255\n").arg(grey.width()).arg(grey.height()).toLatin1();
    pgm.reserve(pgm.size() + qsizetype(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        pgm.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
    return pgm;
}

// One page as a worker drew it: its image, or its own text when it is kept.
struct DrawnPage
{
    QByteArray pgm; // empty when the page was not drawn
    std::optional<QString> ownText; // set when the page has text and keeps it
};

// A poppler document a worker draws its pages from, opened on first use and used by one job at
// a time, whichever thread runs it.
struct PageSource
{
    std::optional<PopplerFile> file;
};

// Draws page index of source at dpi, unless keepText and the page has text of its own. Throws
// UserError when it cannot be drawn. Any thread.
DrawnPage drawPage(PageSource &pages, const RenderSource &source, int index, int dpi, bool keepText)
{
    if (!pages.file)
        pages.file = openPopplerFile(source);
    Poppler::Document *document = pages.file->document.get();
    const std::unique_ptr<Poppler::Page> page = document ? document->page(index) : nullptr;
    if (!page)
        throw UserError(QStringLiteral("Could not render page %1.").arg(index + 1));
    if (keepText) {
        // Read within the page's bounds: a page too complex to read is kept as it is, unread.
        PageWatch watch;
        const std::optional<QString> text = pageText(*page, watch);
        if (!text || !text->trimmed().isEmpty())
            return DrawnPage {{}, text.value_or(QString()).trimmed()};
    }
    QByteArray pgm = encodePgm(renderPageImage(*page, dpi));
    if (pgm.isEmpty())
        throw UserError(QStringLiteral("Could not render page %1.").arg(index + 1));
    return DrawnPage {std::move(pgm), std::nullopt};
}

// The pages of one source, in poppler's count. Throws UserError when poppler cannot open it.
int countPages(const RenderSource &source)
{
    const PopplerFile file = openPopplerFile(source);
    if (!file.document)
        throw UserError(QStringLiteral("This document cannot be read."));
    return file.document->numPages();
}

// What the workers of one recognition share. They all run on the interface thread, between
// awaits, so no lock is needed.
struct OcrPass
{
    Tools &tools;
    RenderSource source;
    OcrOptions options;
    OcrOutput output;
    CancelToken cancel;
    OcrService::Progress onProgress;
    QString tesseract;
    QStringList lead; // the arguments every tesseract run starts with
    const WorkFolder &work;
    int pageCount = 0;
    int nextPage = 0; // the next page a worker takes
    int done = 0;
    bool failed = false; // a worker failed: the others take no further page
    QList<RecognisedPage> pages;
};

// The file tesseract wrote at path, removed once read. Throws UserError when there is none.
QByteArray takeResult(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("tesseract failed: it wrote no result."));
    QByteArray result = file.readAll();
    file.remove();
    return result;
}

// Recognises one drawn page with tesseract: its text, and its text layer when asked for.
QCoro::Task<RecognisedPage> readPage(OcrPass &pass, int index, QByteArray pgm)
{
    const QString base
        = pass.work.filePath(QStringLiteral("page-%1").arg(index + 1, 3, 10, QLatin1Char('0')));
    QStringList arguments = pass.lead
        + QStringList {QStringLiteral("stdin"), base, QStringLiteral("-l"), pass.options.language,
            QStringLiteral("--dpi"), QString::number(pass.options.dpi)};
    const bool layer = pass.output == OcrOutput::textLayer;
    if (layer)
        arguments += {QStringLiteral("-c"), QStringLiteral("textonly_pdf=1"), QStringLiteral("txt"),
            QStringLiteral("pdf")};
    ToolRunOptions runOptions {
        std::move(pgm), pass.work.path(), pass.cancel, {QStringLiteral("OMP_THREAD_LIMIT=1")}};
    QCoro::Task<ToolRun> reading = pass.tools.run(pass.tesseract, arguments, std::move(runOptions));
    const ToolRun run = co_await reading;
    checkRun(QStringLiteral("tesseract"), run);

    RecognisedPage page;
    page.text = QString::fromUtf8(takeResult(base + QStringLiteral(".txt"))).trimmed();
    if (layer)
        page.textLayer = takeResult(base + QStringLiteral(".pdf"));
    co_return page;
}

// Takes pages one after another until none is left, another worker failed or cancel is asked.
QCoro::Task<> readPages(OcrPass &pass)
{
    const auto drawing = std::make_shared<PageSource>();
    try {
        while (!pass.failed && pass.nextPage < pass.pageCount) {
            if (pass.cancel.isCancelled())
                throw UserError(OcrService::cancelledMessage());
            const int index = pass.nextPage++;
            QCoro::Task<DrawnPage> rendering = PdfWorker::run<DrawnPage>(
                [drawing, source = pass.source, index, dpi = pass.options.dpi,
                    keepText = pass.output == OcrOutput::textLayer] {
                    return drawPage(*drawing, source, index, dpi, keepText);
                });
            DrawnPage drawn = co_await rendering;
            if (drawn.ownText) {
                pass.pages[index] = RecognisedPage {*drawn.ownText, {}, true};
            } else {
                if (pass.cancel.isCancelled())
                    throw UserError(OcrService::cancelledMessage());
                QCoro::Task<RecognisedPage> reading = readPage(pass, index, std::move(drawn.pgm));
                pass.pages[index] = co_await reading;
            }
            ++pass.done;
            if (pass.onProgress)
                pass.onProgress(pass.done, pass.pageCount);
        }
    } catch (...) {
        pass.failed = true;
        throw;
    }
}

QStringList fallbackLanguages()
{
    return {QStringLiteral("eng"), QStringLiteral("spa")};
}

} // namespace

OcrService::OcrService(Tools &tools, int workers)
    : _tools(tools)
    , _workers(workers)
{ }

QString OcrService::missingToolsMessage()
{
    return QStringLiteral("OCR needs Tesseract. ")
        + Tools::installHint(QStringLiteral("tesseract"));
}

int Recognition::recognisedCount() const
{
    return int(std::count_if(
        pages.cbegin(), pages.cend(), [](const RecognisedPage &page) { return !page.hadText; }));
}

QString Recognition::text() const
{
    QString text;
    for (qsizetype index = 0; index < pages.size(); ++index) {
        if (pages.size() > 1)
            text += QStringLiteral("--- Page %1 ---\n").arg(index + 1);
        text += pages.at(index).text + QStringLiteral("\n\n");
    }
    return text.trimmed();
}

QList<QByteArray> Recognition::textLayers() const
{
    QList<QByteArray> layers;
    for (const RecognisedPage &page : pages)
        layers.append(page.textLayer);
    return layers;
}

QString OcrService::searchableSummary(int recognised, int hadText)
{
    const auto pages = [](int count) {
        return count == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(count);
    };
    QString summary = recognised > 0 ? QStringLiteral("Made %1 searchable").arg(pages(recognised))
                                     : QStringLiteral("Nothing to make searchable");
    if (hadText > 0)
        summary += QStringLiteral(" · %1 already had text").arg(pages(hadText));
    return summary;
}

QCoro::Task<Recognition> OcrService::recognise(RenderSource source, OcrOptions options,
    OcrOutput output, CancelToken cancel, Progress onProgress)
{
    const std::optional<QString> tesseract = _tools.path(QStringLiteral("tesseract"));
    if (!tesseract)
        throw UserError(missingToolsMessage());
    if (cancel.isCancelled())
        throw UserError(cancelledMessage());
    const WorkFolder work(QStringLiteral("papyrion_ocr_"));
    OcrPass pass {_tools, source, options, output, cancel, std::move(onProgress), *tesseract,
        tessdataArguments(bundledTessdata(_tools)), work, 0, 0, 0, false, {}};

    std::exception_ptr failure;
    try {
        QCoro::Task<int> counting = PdfWorker::run(countPages, source);
        pass.pageCount = co_await counting;
        pass.pages.resize(pass.pageCount);
        // Every worker starts at once and runs until its first wait; then they are awaited in
        // turn, each to its end, so none outlives the pass.
        const int workers = std::clamp(
            _workers > 0 ? _workers : QThread::idealThreadCount(), 1, std::max(1, pass.pageCount));
        std::vector<QCoro::Task<>> reading;
        for (int worker = 0; worker < workers; ++worker)
            reading.push_back(readPages(pass));
        for (QCoro::Task<> &task : reading) {
            try {
                co_await task;
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A tool stopped by the cancel, or cancelled before it started, ends the same way.
        if (cancel.isCancelled())
            throw UserError(cancelledMessage());
        std::rethrow_exception(failure);
    }
    co_return Recognition {std::move(pass.pages)};
}

QCoro::Task<QString> OcrService::ocrText(
    RenderSource source, OcrOptions options, CancelToken cancel, Progress onProgress)
{
    QCoro::Task<Recognition> recognising = recognise(
        std::move(source), std::move(options), OcrOutput::text, cancel, std::move(onProgress));
    const Recognition recognition = co_await recognising;
    co_return recognition.text();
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
