#include "services/ocr_service.h"

#include "pdf/page_bounds.h"
#include "pdf/page_images.h"
#include "pdf/poppler_file.h"
#include "pdf/text_lines.h"
#include "pdf/user_error.h"
#include "services/page_bands.h"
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
#include <map>
#include <memory>
#include <mutex>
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

// A part of the work of one recognition: a page, or one band of a page cut across.
struct Piece
{
    int page = 0; // 0-based
    int band = 0; // from the top; 0 for a whole page
    int bands = 1; // how many bands the page is cut into; 1 for a whole page
};

// The pieces of a recognition of pageCount pages by workers: every page whole, except that the
// pages of a last round that would leave workers idle are each cut into bands, twice as many as
// keep every worker reading: pages take unequal times, and small pieces at the end let the
// workers that finish first take more of them.
std::vector<Piece> planPieces(int pageCount, int workers)
{
    const int lastRound = pageCount % workers;
    const int bands = lastRound > 0 && workers / lastRound >= 2 ? 2 * (workers / lastRound) : 1;
    const int whole = bands >= 2 ? pageCount - lastRound : pageCount;
    std::vector<Piece> pieces;
    for (int page = 0; page < whole; ++page)
        pieces.push_back({page, 0, 1});
    for (int page = whole; page < pageCount; ++page) {
        for (int band = 0; band < bands; ++band)
            pieces.push_back({page, band, bands});
    }
    return pieces;
}

// One piece as a worker drew it: the image to read, the page's own text when it is kept, or
// nothing (a band the page could not be cut into, or a band after the first of a kept page).
struct DrawnPiece
{
    QByteArray pgm; // empty when there is nothing to read
    std::optional<QString> ownText; // set on the first band of a page that keeps its text
    double top = 0; // the band's place in the page's image, as fractions of its height
    double bottom = 1;
};

// A poppler document a worker draws its pages from, opened on first use and used by one job at
// a time, whichever thread runs it.
struct PageSource
{
    std::optional<PopplerFile> file;
};

QString renderFailure(int index)
{
    return QStringLiteral("Could not render page %1.").arg(index + 1);
}

// A page as drawn for reading: its greyscale image, or its own text when it keeps it.
struct DrawnPage
{
    QImage image; // null when the page keeps its text
    std::optional<QString> ownText;
    QList<int> cuts; // where the image is cut into bands, from the top
};

// Draws page index of source at dpi, unless keepText and the page has text of its own; a page to
// be cut into bands is cut where bandCuts says. Throws UserError when it cannot be drawn.
DrawnPage drawPage(
    PageSource &pages, const RenderSource &source, int index, int bands, int dpi, bool keepText)
{
    if (!pages.file)
        pages.file = openPopplerFile(source);
    Poppler::Document *document = pages.file->document.get();
    const std::unique_ptr<Poppler::Page> page = document ? document->page(index) : nullptr;
    if (!page)
        throw UserError(renderFailure(index));
    if (keepText) {
        // Read within the page's bounds: a page too complex to read is kept as it is, unread.
        PageWatch watch;
        const std::optional<QString> text = pageText(*page, watch);
        if (!text || !text->trimmed().isEmpty())
            return DrawnPage {{}, text.value_or(QString()).trimmed(), {}};
    }
    const QImage image = renderPageImage(*page, dpi);
    if (image.isNull())
        throw UserError(renderFailure(index));
    DrawnPage drawn {image.convertToFormat(QImage::Format_Grayscale8), std::nullopt, {}};
    drawn.cuts = bandCuts(drawn.image, bands);
    return drawn;
}

// A page cut into bands, drawn once by whichever of its bands' jobs comes first; the others wait
// for it. Shared between threads.
struct SharedPage
{
    std::once_flag once;
    DrawnPage page;
};

// Draws piece of source at dpi: its page, or its band of the page drawn once in shared. Throws
// UserError when the page cannot be drawn. Any thread.
DrawnPiece drawPiece(PageSource &pages, const RenderSource &source, Piece piece, int dpi,
    bool keepText, const std::shared_ptr<SharedPage> &shared)
{
    DrawnPage page;
    if (shared) {
        std::call_once(shared->once, [&] {
            shared->page = drawPage(pages, source, piece.page, piece.bands, dpi, keepText);
        });
        page = shared->page;
    } else {
        page = drawPage(pages, source, piece.page, 1, dpi, keepText);
    }
    if (page.ownText)
        return piece.band == 0 ? DrawnPiece {{}, page.ownText} : DrawnPiece {};
    if (piece.band > page.cuts.size())
        return {}; // the page was cut into fewer bands
    DrawnPiece drawn;
    QImage image = page.image;
    if (!page.cuts.isEmpty()) {
        const int top = piece.band == 0 ? 0 : page.cuts.at(piece.band - 1);
        const int bottom
            = piece.band == page.cuts.size() ? image.height() : page.cuts.at(piece.band);
        drawn.top = double(top) / image.height();
        drawn.bottom = double(bottom) / image.height();
        image = image.copy(0, top, image.width(), bottom - top);
    }
    drawn.pgm = encodePgm(image);
    if (drawn.pgm.isEmpty())
        throw UserError(renderFailure(piece.page));
    return drawn;
}

// The pages of one source, in poppler's count. Throws UserError when poppler cannot open it.
int countPages(const RenderSource &source)
{
    const PopplerFile file = openPopplerFile(source);
    if (!file.document)
        throw UserError(QStringLiteral("This document cannot be read."));
    return file.document->numPages();
}

// What one piece gave.
struct ReadPiece
{
    QString text;
    TextLayerBand layer; // its pdf is empty when none was asked for or nothing was read
    bool hadText = false;
};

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
    std::vector<Piece> plan;
    // By page, for the pages cut into bands, until their last band is taken.
    std::map<int, std::shared_ptr<SharedPage>> shared;
    int next = 0; // the next piece of plan a worker takes
    std::vector<ReadPiece> read; // by piece
    std::vector<int> unfinished; // by page: its pieces not yet read
    int done = 0; // pages done
    bool failed = false; // a worker failed: the others take no further piece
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

// Reads one drawn piece with tesseract (its text, and its text layer when asked for) and reports
// its page done when it was the page's last piece.
QCoro::Task<> readPiece(OcrPass &pass, int index, DrawnPiece drawn)
{
    const Piece piece = pass.plan[std::size_t(index)];
    ReadPiece result;
    if (drawn.ownText) {
        result = ReadPiece {*drawn.ownText, {}, true};
    } else if (!drawn.pgm.isEmpty()) {
        QString name = QStringLiteral("page-%1").arg(piece.page + 1, 3, 10, QLatin1Char('0'));
        if (piece.bands > 1)
            name += QStringLiteral("-%1").arg(piece.band + 1);
        const QString base = pass.work.filePath(name);
        QStringList arguments = pass.lead
            + QStringList {QStringLiteral("stdin"), base, QStringLiteral("-l"),
                pass.options.language, QStringLiteral("--dpi"), QString::number(pass.options.dpi)};
        const bool layer = pass.output == OcrOutput::textLayer;
        if (layer)
            arguments += {QStringLiteral("-c"), QStringLiteral("textonly_pdf=1"),
                QStringLiteral("txt"), QStringLiteral("pdf")};
        // One thread each, as every core has a tesseract of its own; the C library's allocator on
        // huge pages, which spares tesseract's network about 3% of its time.
        ToolRunOptions runOptions {std::move(drawn.pgm), pass.work.path(), pass.cancel,
            {QStringLiteral("OMP_THREAD_LIMIT=1"),
                QStringLiteral("GLIBC_TUNABLES=glibc.malloc.hugetlb=1")}};
        QCoro::Task<ToolRun> reading
            = pass.tools.run(pass.tesseract, arguments, std::move(runOptions));
        const ToolRun run = co_await reading;
        checkRun(QStringLiteral("tesseract"), run);
        result.text = QString::fromUtf8(takeResult(base + QStringLiteral(".txt"))).trimmed();
        if (layer)
            result.layer = {takeResult(base + QStringLiteral(".pdf")), drawn.top, drawn.bottom};
    }
    pass.read[std::size_t(index)] = std::move(result);
    if (--pass.unfinished[std::size_t(piece.page)] == 0) {
        ++pass.done;
        if (pass.onProgress)
            pass.onProgress(pass.done, pass.pageCount);
    }
}

// A piece a worker has taken, and its drawing under way on a background thread.
struct TakenPiece
{
    int index; // in the pass's plan
    QCoro::Task<DrawnPiece> drawing;
};

// Takes the next piece of the plan and starts drawing it; none when none is left or another
// worker failed. Throws UserError when cancel is asked and a piece is left.
std::optional<TakenPiece> takePiece(OcrPass &pass, const std::shared_ptr<PageSource> &pages)
{
    if (pass.failed || pass.next >= int(pass.plan.size()))
        return std::nullopt;
    if (pass.cancel.isCancelled())
        throw UserError(OcrService::cancelledMessage());
    const int index = pass.next++;
    const Piece piece = pass.plan[std::size_t(index)];
    std::shared_ptr<SharedPage> shared;
    if (piece.bands > 1) {
        std::shared_ptr<SharedPage> &entry = pass.shared[piece.page];
        if (!entry)
            entry = std::make_shared<SharedPage>();
        shared = entry;
        // The drawing jobs of its bands hold the page from here on.
        if (piece.band == piece.bands - 1)
            pass.shared.erase(piece.page);
    }
    QCoro::Task<DrawnPiece> drawing
        = PdfWorker::run<DrawnPiece>([pages, source = pass.source, piece, dpi = pass.options.dpi,
                                         keepText = pass.output == OcrOutput::textLayer, shared] {
              return drawPiece(*pages, source, piece, dpi, keepText, shared);
          });
    return TakenPiece {index, std::move(drawing)};
}

// Takes pieces one after another until none is left, another worker failed or cancel is asked,
// drawing the next piece while tesseract reads the current one. A drawing under way when the
// worker stops is awaited, so none outlives the pass.
QCoro::Task<> readPieces(OcrPass &pass)
{
    const auto pages = std::make_shared<PageSource>();
    std::exception_ptr failure;
    std::optional<TakenPiece> current;
    try {
        current = takePiece(pass, pages);
    } catch (...) {
        failure = std::current_exception();
    }
    while (current) {
        std::optional<TakenPiece> next;
        try {
            DrawnPiece drawn = co_await current->drawing;
            if (pass.cancel.isCancelled())
                throw UserError(OcrService::cancelledMessage());
            if (!pass.failed) {
                next = takePiece(pass, pages);
                QCoro::Task<> reading = readPiece(pass, current->index, std::move(drawn));
                co_await reading;
            }
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
            pass.failed = true;
        }
        if (failure && next) {
            try {
                co_await next->drawing;
            } catch (...) {
                // The failure already caught is the one reported.
            }
            next.reset();
        }
        current = std::move(next);
    }
    if (failure)
        std::rethrow_exception(failure);
}

// The pages of a pass whose every piece was read, each from its pieces in order.
QList<RecognisedPage> assemblePages(const OcrPass &pass)
{
    QList<RecognisedPage> pages(pass.pageCount);
    for (std::size_t index = 0; index < pass.plan.size(); ++index) {
        RecognisedPage &page = pages[pass.plan[index].page];
        const ReadPiece &piece = pass.read[index];
        if (piece.hadText)
            page.hadText = true;
        if (!piece.text.isEmpty())
            page.text += (page.text.isEmpty() ? QString() : QStringLiteral("\n")) + piece.text;
        if (!piece.layer.pdf.isEmpty())
            page.textLayer.append(piece.layer);
    }
    return pages;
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

QList<PageTextLayer> Recognition::textLayers() const
{
    QList<PageTextLayer> layers;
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
        tessdataArguments(bundledTessdata(_tools)), work, 0, {}, {}, 0, {}, {}, 0, false};

    std::exception_ptr failure;
    try {
        QCoro::Task<int> counting = PdfWorker::run(countPages, source);
        pass.pageCount = co_await counting;
        const int cores = std::max(1, _workers > 0 ? _workers : QThread::idealThreadCount());
        pass.plan = planPieces(pass.pageCount, cores);
        const int workers = std::clamp(int(pass.plan.size()), 1, cores);
        pass.read.resize(pass.plan.size());
        pass.unfinished.assign(std::size_t(pass.pageCount), 0);
        for (const Piece &piece : pass.plan)
            ++pass.unfinished[std::size_t(piece.page)];
        // Every worker starts at once and runs until its first wait; then they are awaited in
        // turn, each to its end, so none outlives the pass.
        std::vector<QCoro::Task<>> reading;
        for (int worker = 0; worker < workers; ++worker)
            reading.push_back(readPieces(pass));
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
    co_return Recognition {assemblePages(pass)};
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
