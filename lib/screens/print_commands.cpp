/*
 * Prints the open document. print runs an optional preparation step, shows the print dialog
 * through _dialog (runPrintDialog unless replaced), turns the chosen range into from/to pages and
 * passes the printer to _printOn. That runs _printPages through the runner with a copy of the
 * document's bytes and password. _printPages opens the bytes with poppler on a worker thread,
 * renders each page in range on a worker thread at the printer's resolution and paints it scaled
 * and centred on its own sheet, checking for a cancel after each render. printTo runs the same
 * path on a printer the caller set up, without a dialog.
 */
#include "screens/print_commands.h"

#include "pdf/page_bounds.h"
#include "pdf/page_images.h"
#include "pdf/poppler_file.h"
#include "pdf/user_error.h"
#include "screens/edit_runner.h"
#include "services/document_controller.h"
#include "widgets/app_toast.h"

#include <QCoroFuture>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QtConcurrent>

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>

namespace papyrion {

namespace {

bool runPrintDialog(QPrinter &printer, int pageCount, QWidget *host)
{
    QPrintDialog dialog(&printer, host);
    // Pages are numbered from 1 in the dialog, up to the document's page count.
    dialog.setMinMax(1, pageCount);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCurrentPage
        | QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintCollateCopies
        | QAbstractPrintDialog::PrintShowPageSize);
    // exec runs the dialog modally and returns once it is closed.
    return dialog.exec() == QDialog::Accepted;
}

// The document for rendering, or null when poppler cannot open it.
std::shared_ptr<PopplerFile> loadDocument(const QByteArray &bytes, const QByteArray &password)
{
    auto loaded = std::make_shared<PopplerFile>(openPopplerFile({bytes, 0, password}));
    return loaded->document ? loaded : nullptr;
}

// A page as poppler draws it, turned as it is shown, within its bounds; a null image when it
// cannot be drawn or passed them (then tooComplex is set).
struct PrintedPage
{
    QImage image;
    bool tooComplex = false;
};

PrintedPage renderPage(const std::shared_ptr<PopplerFile> &file, int index, int dpi)
{
    PrintedPage drawn;
    // renderPageImage reports a page past the limits through the tooComplex pointer.
    drawn.image = renderPageImage(*file->document, index, dpi, {}, &drawn.tooComplex);
    return drawn;
}

} // namespace

PrintCommands::PrintCommands(const EditorContext &context)
    : _document(&context.document)
    , _runner(&context.runner)
    , _host(context.host)
    , _dialog(runPrintDialog)
{ }

QCoro::Task<> PrintCommands::print()
{
    if (!_runner->canStart())
        co_return;
    const QPointer<PrintCommands> self(this);
    if (_before) {
        QCoro::Task<> preparing = _before();
        co_await preparing;
        // Checked again because the preparation step awaits: this object may be gone, or other
        // work may have started, by the time it ends.
        if (!self || !_runner->canStart())
            co_return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(_document->title());
    // At least 1, so the dialog's range stays valid even when the count is zero.
    const int pageCount = std::max(1, _document->pageCount());
    printer.setFromTo(1, pageCount);
    if (!_dialog(printer, pageCount, _host))
        co_return;
    // The current page becomes a one-page range by its 1-based number; from/to 0, 0 is read by
    // _printPages as the whole document.
    if (printer.printRange() == QPrinter::CurrentPage)
        printer.setFromTo(_runner->currentPage().number(), _runner->currentPage().number());
    else if (printer.printRange() == QPrinter::AllPages)
        printer.setFromTo(0, 0);
    QCoro::Task<std::optional<bool>> printing = _printOn(printer);
    const std::optional<bool> done = co_await printing;
    // Only an explicit false is a cancel; a none result does not compare equal to false, so no
    // toast is shown for it.
    if (self && done == false)
        AppToast::info(_host, QStringLiteral("Printing cancelled."));
}

QCoro::Task<bool> PrintCommands::printTo(QPrinter &printer)
{
    QCoro::Task<std::optional<bool>> printing = _printOn(printer);
    const std::optional<bool> done = co_await printing;
    co_return done.value_or(false);
}

QCoro::Task<std::optional<bool>> PrintCommands::_printOn(QPrinter &printer)
{
    return _runner->perform(QStringLiteral("Printing..."),
        [&printer, bytes = _document->bytes(), password = _document->password()](
            WorkStatus &status) { return _printPages(printer, bytes, password, status); },
        {.caller = this});
}

QCoro::Task<bool> PrintCommands::_printPages(
    QPrinter &printer, QByteArray bytes, QByteArray password, WorkStatus &status)
{
    // Futures are awaited from variables: GCC 12 destroys the temporaries of a co_await
    // expression twice.
    QFuture<std::shared_ptr<PopplerFile>> loading
        = QtConcurrent::run(loadDocument, bytes, password);
    const std::shared_ptr<PopplerFile> file = co_await loading;
    if (!file)
        throw UserError(QStringLiteral("The document could not be read for printing."));

    const int pageCount = file->document->numPages();
    // On 10 pages, from 0 gives first 1; from 5 to 3 gives 5…5; to 20 gives last 10.
    const int first = printer.fromPage() > 0 ? std::clamp(printer.fromPage(), 1, pageCount) : 1;
    const int last
        = printer.toPage() > 0 ? std::clamp(printer.toPage(), first, pageCount) : pageCount;
    // A printer that cannot make copies itself gets each page as often as asked.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    // Kept between 72 and maximumDpi, so a very high printer resolution cannot make huge page
    // images.
    const int dpi = std::clamp(printer.resolution(), 72, maximumDpi);
    // Pages 2…4 with 2 copies made here gives 6 sheets, the total shown in the progress.
    const int total = (last - first + 1) * copies;

    QPainter painter;
    int printed = 0;
    for (int copy = 0; copy < copies; ++copy) {
        for (int number = first; number <= last; ++number) {
            QFuture<PrintedPage> rendering = QtConcurrent::run(renderPage, file, number - 1, dpi);
            const PrintedPage drawn = co_await rendering;
            const QImage &image = drawn.image;
            // Checked after each render; the print job is aborted only if the painter has already
            // started it.
            if (status.isCancelled()) {
                if (painter.isActive())
                    printer.abort();
                co_return false;
            }
            // The paper turns with the page, so a landscape page fills a landscape sheet.
            printer.setPageOrientation(
                image.width() > image.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
            // The painter starts on the first page, so that the first sheet already has that
            // page's orientation; each later page starts a new sheet.
            if (!painter.isActive()) {
                if (!painter.begin(&printer))
                    throw UserError(QStringLiteral("The printer could not be started."));
            } else {
                printer.newPage();
            }
            if (!image.isNull()) {
                const QRect paper = printer.pageLayout().paintRectPixels(printer.resolution());
                // Scaled to fit the paint area and centred: a 1000 × 1400 image on a 4800 × 6600
                // area becomes about 4714 × 6600, offset about 43 pixels from the left.
                const QSizeF fitted
                    = QSizeF(image.size()).scaled(paper.size(), Qt::KeepAspectRatio);
                const QRectF target(QPointF((paper.width() - fitted.width()) / 2,
                                        (paper.height() - fitted.height()) / 2),
                    fitted);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(target, image);
            } else if (drawn.tooComplex) {
                const QRect paper = printer.pageLayout().paintRectPixels(printer.resolution());
                QFont font = painter.font();
                font.setPixelSize(std::max(10, paper.width() / 40));
                painter.setFont(font);
                painter.drawText(QRect(QPoint(0, 0), paper.size()), Qt::AlignCenter,
                    tooComplexToShowMessage(PageIndex::fromNumber(number)));
            }
            ++printed;
            status.setProgress(printed, total,
                QStringLiteral("Printing page %1 of %2...").arg(printed).arg(total));
        }
    }
    if (painter.isActive())
        painter.end();
    co_return true;
}

} // namespace papyrion
