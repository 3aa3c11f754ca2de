#include "screens/conversion_commands.h"

#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/page_commands.h"

#include "services/document_controller.h"
#include "services/ocr_service.h"
#include "services/page_image_renderer.h"
#include "services/pdf_worker.h"
#include "services/tools.h"
#include "user_error.h"
#include "widgets/app_toast.h"
#include "widgets/dialog_result.h"
#include "widgets/ocr_dialog.h"
#include "widgets/text_view_dialog.h"

namespace papyrion {

namespace {

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

ConversionCommands::ConversionCommands(Tools &tools, DocumentController *document,
    EditRunner *runner, DocumentIO *documents, QWidget *host, QObject *parent)
    : QObject(parent)
    , _tools(tools)
    , _document(document)
    , _runner(runner)
    , _documents(documents)
    , _host(host)
{ }

bool ConversionCommands::canStart() const
{
    return _document->hasDocument() && !_runner->isBusy();
}

QString ConversionCommands::baseName() const
{
    return PageCommands::baseName(_document->fileName());
}

QCoro::Task<> ConversionCommands::showText(QString title, QString text)
{
    const QPointer<TextViewDialog> dialog(new TextViewDialog(title, text, _host));
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await showing;
    delete dialog;
}

QCoro::Task<std::optional<QString>> ConversionCommands::pickDirectory()
{
    const QPointer<ConversionCommands> self(this);
    std::exception_ptr failure;
    try {
        // A copy: the dialogs may be replaced while the chooser is open.
        const FileDialogs::PickDirectory pick = _documents->fileDialogs().pickDirectory;
        if (!pick)
            throw UserError(QStringLiteral("No folder chooser is installed."));
        QCoro::Task<std::optional<QString>> picking = pick(_host);
        const std::optional<QString> folder = co_await picking;
        co_return folder;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        AppToast::error(_host,
            QStringLiteral("The folder chooser is unavailable. ") + EditRunner::describe(failure));
    co_return std::nullopt;
}

QCoro::Task<> ConversionCommands::extractText()
{
    if (!canStart())
        co_return;
    const QPointer<ConversionCommands> self(this);
    // Held until the dialog closes: the overlay stays behind it.
    BusyClaim busy = _runner->claimBusy(QStringLiteral("Extracting text..."));
    QString text;
    try {
        QCoro::Task<QString> extracting = PdfWorker::extractText(_document->bytes());
        text = co_await extracting;
    } catch (...) {
        if (self)
            AppToast::error(_host, EditRunner::describe(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    if (isBlank(text)) {
        AppToast::warning(
            _host, QStringLiteral("No selectable text found. If this is a scan, use OCR instead."));
        co_return;
    }
    QCoro::Task<> showing = showText(QStringLiteral("Extracted text"), text);
    co_await showing;
}

QCoro::Task<> ConversionCommands::exportText()
{
    if (!canStart())
        co_return;
    const QPointer<ConversionCommands> self(this);
    QString text;
    {
        BusyClaim busy = _runner->claimBusy(QStringLiteral("Extracting text..."));
        try {
            QCoro::Task<QString> extracting = PdfWorker::extractText(_document->bytes());
            text = co_await extracting;
        } catch (...) {
            if (self)
                AppToast::error(_host, EditRunner::describe(std::current_exception()));
            co_return;
        }
    } // the overlay goes before the chooser opens
    if (!self)
        co_return;
    if (isBlank(text)) {
        AppToast::warning(_host, QStringLiteral("There is no selectable text to export."));
        co_return;
    }
    QCoro::Task<std::optional<QString>> saving = _documents->pickSaveDestination(
        text.toUtf8(), QStringLiteral("txt"), baseName() + QStringLiteral(".txt"));
    const std::optional<QString> path = co_await saving;
    if (path && self)
        AppToast::success(
            _host, QStringLiteral("Text exported to ") + DocumentIO::shortPath(*path));
}

QCoro::Task<> ConversionCommands::exportImages()
{
    if (!canStart())
        co_return;
    if (!_tools.isAvailable()) {
        AppToast::error(_host,
            QStringLiteral("Exporting images needs poppler. ")
                + Tools::installHint(QStringLiteral("poppler")));
        co_return;
    }
    const QPointer<ConversionCommands> self(this);
    PageImageRenderer renderer(_tools);
    QCoro::Task<std::optional<QString>> picking = pickDirectory();
    const std::optional<QString> folder = co_await picking;
    if (!folder || !self || !canStart())
        co_return;

    // A Cancel pressed before this export does not stop it.
    _runner->clearCancel();
    const QPointer<EditRunner> runner(_runner);
    BusyClaim busy = _runner->claimBusy(QStringLiteral("Rendering pages..."));
    busy.setProgress(0.0);
    int pageCount = 0;
    try {
        const qint64 revision = _document->revision();
        QCoro::Task<int> counting = _runner->currentPageCount();
        pageCount = co_await counting;
        if (!self)
            co_return;
        if (_document->revision() != revision)
            pageCount = 0; // the count is another version's: everything in one run
        ImageExportOptions options;
        options.onProgress = [&busy](int done, int total) {
            busy.setProgress(double(done) / total);
            busy.setMessage(QStringLiteral("Writing page %1 of %2...").arg(done).arg(total));
        };
        options.pageCount = pageCount;
        options.pagesPerRun = _pagesPerRun;
        options.stopRequested = [runner] { return runner && runner->cancelRequested(); };
        QCoro::Task<QStringList> rendering
            = renderer.renderToImages(_document->bytes(), *folder, baseName(), std::move(options));
        const QStringList written = co_await rendering;
        if (!self)
            co_return;
        const QString where = DocumentIO::shortPath(*folder);
        if (pageCount > 0 && written.size() < pageCount)
            AppToast::warning(_host,
                QStringLiteral("Export cancelled: %1 of %2 pages written to %3")
                    .arg(written.size())
                    .arg(pageCount)
                    .arg(where));
        else
            AppToast::success(
                _host, QStringLiteral("%1 pages exported to %2").arg(written.size()).arg(where));
    } catch (...) {
        if (self)
            AppToast::error(_host, EditRunner::describe(std::current_exception()));
    }
    if (self)
        _runner->clearCancel();
}

QCoro::Task<> ConversionCommands::runOcr()
{
    if (!canStart())
        co_return;
    if (!_tools.isOcrAvailable()) {
        AppToast::error(_host,
            QStringLiteral("OCR needs Tesseract. ")
                + Tools::installHint(QStringLiteral("tesseract")));
        co_return;
    }
    const QPointer<ConversionCommands> self(this);
    OcrService ocr(_tools);
    QCoro::Task<QStringList> listing = ocr.availableOcrLanguages();
    const QStringList languages = co_await listing;
    if (!self || !canStart())
        co_return;

    std::optional<OcrOptions> options;
    {
        const QPointer<OcrDialog> dialog(new OcrDialog(languages, _host));
        QCoro::Task<int> asking = awaitDialog(dialog);
        const int code = co_await asking;
        if (dialog && code == QDialog::Accepted)
            options = dialog->result();
        delete dialog;
    }
    if (!options || !self || !canStart())
        co_return;

    _runner->clearCancel();
    BusyClaim busy = _runner->claimBusy(QStringLiteral("Recognising text..."));
    busy.setProgress(0.0);
    try {
        QCoro::Task<QString> reading = ocr.ocrText(
            _document->bytes(), *options, _runner->cancelToken(), [&busy](int done, int total) {
                busy.setProgress(double(done) / total);
                busy.setMessage(QStringLiteral("Reading page %1 of %2...").arg(done).arg(total));
            });
        const QString text = co_await reading;
        if (self && isBlank(text)) {
            AppToast::warning(_host, QStringLiteral("No text was recognised in this document."));
        } else if (self) {
            QCoro::Task<> showing = showText(QStringLiteral("Recognised text (OCR)"), text);
            co_await showing;
        }
    } catch (...) {
        if (self)
            AppToast::error(_host, EditRunner::describe(std::current_exception()));
    }
    if (self)
        _runner->clearCancel();
}

} // namespace papyrion
