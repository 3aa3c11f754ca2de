#include "screens/conversion_commands.h"

#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/page_commands.h"

#include "pdf/user_error.h"
#include "services/counted.h"
#include "services/document_controller.h"
#include "services/ocr_service.h"
#include "services/page_image_renderer.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "services/tools.h"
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

ConversionCommands::ConversionCommands(const EditorContext &context, DocumentIO &documents)
    : _tools(context.tools)
    , _document(&context.document)
    , _runner(&context.runner)
    , _documents(&documents)
    , _host(context.host)
{ }

QString ConversionCommands::baseName() const
{
    return PageCommands::baseName(_document->fileName());
}

QCoro::Task<> ConversionCommands::showText(QPointer<QWidget> host, QString title, QString text)
{
    const QPointer<TextViewDialog> dialog(new TextViewDialog(title, text, host));
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await showing;
    delete dialog;
}

QCoro::Task<std::optional<QString>> ConversionCommands::pickDirectory()
{
    // A copy: the dialogs may be replaced while the chooser is open.
    const FileDialogs::PickDirectory pick = _documents->fileDialogs().pickDirectory;
    QCoro::Task<std::optional<std::optional<QString>>> picking = _runner->perform(QString(),
        [pick, host = _host](WorkStatus &) {
            if (!pick)
                throw UserError(QStringLiteral("No folder chooser is installed."));
            return pick(host);
        },
        {.caller = this,
            .phraseFailure =
                [](const QString &reason) {
                    return QStringLiteral("The folder chooser is unavailable. ") + reason;
                },
            .busy = BusyDisplay::none,
            .start = StartRule::always});
    const std::optional<std::optional<QString>> folder = co_await picking;
    co_return folder.value_or(std::nullopt);
}

QCoro::Task<> ConversionCommands::extractText()
{
    // The dialog opens inside the work: the busy overlay stays behind it until it closes.
    QCoro::Task<std::optional<bool>> extracting
        = _runner->perform(QStringLiteral("Extracting text..."),
            [bytes = _document->bytes(), password = _document->password(), host = _host](
                WorkStatus &) -> QCoro::Task<bool> {
                QCoro::Task<QString> reading = PdfWorker::run<QString>([bytes, password] {
                    return PdfService::extractText(PdfService::decrypt(bytes, password));
                });
                const QString text = co_await reading;
                if (isBlank(text))
                    co_return false;
                QCoro::Task<> showing = showText(host, QStringLiteral("Extracted text"), text);
                co_await showing;
                co_return true;
            },
            {.caller = this});
    const std::optional<bool> shown = co_await extracting;
    if (shown == false)
        AppToast::warning(
            _host, QStringLiteral("No selectable text found. If this is a scan, use OCR instead."));
}

QCoro::Task<> ConversionCommands::exportText()
{
    const QPointer<ConversionCommands> self(this);
    QCoro::Task<std::optional<QString>> extracting
        = _runner->perform(QStringLiteral("Extracting text..."),
            [bytes = _document->bytes(), password = _document->password()](WorkStatus &) {
                return PdfWorker::run<QString>([bytes, password] {
                    return PdfService::extractText(PdfService::decrypt(bytes, password));
                });
            },
            {.caller = this});
    const std::optional<QString> text = co_await extracting;
    if (!text)
        co_return;
    if (isBlank(*text)) {
        AppToast::warning(_host, QStringLiteral("There is no selectable text to export."));
        co_return;
    }
    QCoro::Task<std::optional<QString>> saving = _documents->pickSaveDestination(
        text->toUtf8(), QStringLiteral("txt"), baseName() + QStringLiteral(".txt"));
    const std::optional<QString> path = co_await saving;
    if (path && self)
        AppToast::success(
            _host, QStringLiteral("Text exported to ") + DocumentIO::shortPath(*path));
}

RenderSource ConversionCommands::_renderSource() const
{
    return RenderSource {_document->bytes(), quint64(_document->revision()), _document->password()};
}

QCoro::Task<> ConversionCommands::exportImages()
{
    if (!_runner->canStart())
        co_return;
    const QPointer<ConversionCommands> self(this);
    QCoro::Task<std::optional<QString>> picking = pickDirectory();
    const std::optional<QString> folder = co_await picking;
    if (!folder || !self || !_runner->canStart())
        co_return;

    // The count is of the very bytes rendered, so it holds however the document changes.
    struct Written
    {
        int pageCount;
        QStringList files;
    };
    QCoro::Task<std::optional<Written>> rendering
        = _runner->perform(QStringLiteral("Rendering pages..."),
            [counting = _runner->currentPageCount(), source = _renderSource(), folder = *folder,
                base = baseName(),
                gate = _exportGate](WorkStatus &status) mutable -> QCoro::Task<Written> {
                const int pageCount = co_await counting;
                ImageExportOptions options;
                options.onProgress = [&status](int done, int total) {
                    status.setProgress(done, total,
                        QStringLiteral("Writing page %1 of %2...").arg(done).arg(total));
                };
                options.stop = status.cancelToken();
                options.gate = gate;
                QCoro::Task<QStringList> writing
                    = PageImageRenderer::renderToImages(source, folder, base, std::move(options));
                QStringList files = co_await writing;
                co_return Written {pageCount, std::move(files)};
            },
            {.caller = this, .busy = BusyDisplay::progress});
    const std::optional<Written> written = co_await rendering;
    if (!written)
        co_return;
    const QString where = DocumentIO::shortPath(*folder);
    if (written->pageCount > 0 && written->files.size() < written->pageCount)
        AppToast::warning(_host,
            QStringLiteral("Export cancelled: %1 of %2 written to %3")
                .arg(written->files.size())
                .arg(counted(written->pageCount, QStringLiteral("page")), where));
    else
        AppToast::success(_host,
            QStringLiteral("%1 exported to %2")
                .arg(counted(written->files.size(), QStringLiteral("page")), where));
}

QCoro::Task<> ConversionCommands::runOcr()
{
    if (!_runner->canStart())
        co_return;
    if (!_tools.isOcrAvailable()) {
        _runner->reportFailure(QStringLiteral("OCR needs Tesseract. ")
            + Tools::installHint(QStringLiteral("tesseract")));
        co_return;
    }
    const QPointer<ConversionCommands> self(this);
    OcrService languagesOf(_tools);
    QCoro::Task<QStringList> listing = languagesOf.availableOcrLanguages();
    const QStringList languages = co_await listing;
    if (!self || !_runner->canStart())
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
    if (!options || !self)
        co_return;

    // The text dialog opens inside the work: the busy overlay stays behind it until it closes.
    QCoro::Task<std::optional<bool>> reading = _runner->perform(
        QStringLiteral("Recognising text..."),
        [source = _renderSource(), options = *options, host = _host, tools = &_tools](
            WorkStatus &status) -> QCoro::Task<bool> {
            OcrService ocr(*tools);
            QCoro::Task<QString> recognising = ocr.ocrText(
                source, options, status.cancelToken(), [&status](int done, int total) {
                    status.setProgress(done, total,
                        QStringLiteral("Reading page %1 of %2...").arg(done).arg(total));
                });
            const QString text = co_await recognising;
            if (isBlank(text))
                co_return false;
            QCoro::Task<> showing = showText(host, QStringLiteral("Recognised text (OCR)"), text);
            co_await showing;
            co_return true;
        },
        {.caller = this, .busy = BusyDisplay::progress});
    const std::optional<bool> shown = co_await reading;
    if (shown == false)
        AppToast::warning(_host, QStringLiteral("No text was recognised in this document."));
}

} // namespace papyrion
