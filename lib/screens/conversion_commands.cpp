/*
 * Implements the conversions of the open document: showing or exporting its selectable text,
 * writing each page as an image into a chosen folder, and running OCR either to display text or to
 * add a searchable text layer as a new version. Slow steps run through the edit runner's
 * perform(), which also takes the busy display options, and apply() turns a byte transformation
 * into a committed version. Guarded self pointers and captured revisions let a command stop
 * quietly when this object or the document changes during an await. The text of the last
 * searchable pass is kept with its bytes so extractText can reuse it.
 */
#include "screens/conversion_commands.h"

#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/page_commands.h"

#include "pdf/page_bounds.h"
#include "pdf/text_layer.h"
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

// Text made only of whitespace counts as no text, so a document of blank pages gives the "no text"
// warnings.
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
    // This helper is static and takes its own host, so it can run inside a perform() work item
    // without this object. The dialog is deleted only after it closes.
    const QPointer<TextViewDialog> dialog(new TextViewDialog(title, text, host));
    QCoro::Task<int> showing = awaitDialog(dialog);
    co_await showing;
    delete dialog;
}

QCoro::Task<std::optional<QString>> ConversionCommands::pickDirectory()
{
    // A copy: the dialogs may be replaced while the chooser is open.
    const FileDialogs::PickDirectory pick = _documents->fileDialogs().pickDirectory;
    // Running the chooser through perform sends any thrown error, including the "no chooser" one,
    // to the runner's failure handling, with the prefix built by phraseFailure.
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
    // The outer optional is empty when perform gave no result, and the inner one when no folder
    // was chosen. Both become nullopt.
    co_return folder.value_or(std::nullopt);
}

QCoro::Task<> ConversionCommands::extractText()
{
    // The last searchable pass's text is reused only while the document's bytes equal exactly
    // those that pass produced and the text is not blank. Any later version falls back to
    // extraction.
    if (_recognised && _recognised->bytes == _document->bytes() && !isBlank(_recognised->text)) {
        QCoro::Task<std::optional<bool>> showing = _runner->perform(QString(),
            [host = _host, text = _recognised->text](WorkStatus &) -> QCoro::Task<bool> {
                QCoro::Task<> shown = showText(host, QStringLiteral("Extracted text"), text);
                co_await shown;
                co_return true;
            },
            {.caller = this, .busy = BusyDisplay::none});
        co_await showing;
        co_return;
    }
    // The dialog opens inside the work: the busy overlay stays behind it until it closes.
    QCoro::Task<std::optional<bool>> extracting
        = _runner->perform(QStringLiteral("Extracting text..."),
            [bytes = _document->bytes(), password = _document->password(), host = _host](
                WorkStatus &) -> QCoro::Task<bool> {
                QCoro::Task<DocumentText> reading = PdfWorker::run<DocumentText>([bytes, password] {
                    // Decryption with the password happens on the worker, before the text is read.
                    return PdfService::extractText(PdfService::decrypt(bytes, password));
                });
                const DocumentText read = co_await reading;
                // Unreadable pages are listed in a warning, but the text of the other pages is
                // still shown.
                if (!read.skipped.isEmpty() && host)
                    AppToast::warning(host, skippedPagesMessage(read.skipped));
                if (isBlank(read.text))
                    co_return false;
                QCoro::Task<> showing = showText(host, QStringLiteral("Extracted text"), read.text);
                co_await showing;
                co_return true;
            },
            {.caller = this});
    const std::optional<bool> shown = co_await extracting;
    // Only a false result warns. An empty optional produces no toast here.
    if (shown == false)
        AppToast::warning(
            _host, QStringLiteral("No selectable text found. If this is a scan, use OCR instead."));
}

QCoro::Task<> ConversionCommands::exportText()
{
    const QPointer<ConversionCommands> self(this);
    QCoro::Task<std::optional<DocumentText>> extracting
        = _runner->perform(QStringLiteral("Extracting text..."),
            [bytes = _document->bytes(), password = _document->password()](WorkStatus &) {
                return PdfWorker::run<DocumentText>([bytes, password] {
                    return PdfService::extractText(PdfService::decrypt(bytes, password));
                });
            },
            {.caller = this});
    // Unlike extractText, the work here only reads. The skipped-page warning, the blank check and
    // the save chooser follow after perform returns.
    const std::optional<DocumentText> read = co_await extracting;
    if (!read)
        co_return;
    if (!read->skipped.isEmpty())
        AppToast::warning(_host, skippedPagesMessage(read->skipped));
    if (isBlank(read->text)) {
        AppToast::warning(_host, QStringLiteral("There is no selectable text to export."));
        co_return;
    }
    // The text is encoded as UTF-8 and offered under a .txt name built from the document's base
    // name.
    QCoro::Task<std::optional<QString>> saving = _documents->pickSaveDestination(
        read->text.toUtf8(), QStringLiteral("txt"), baseName() + QStringLiteral(".txt"));
    const std::optional<QString> path = co_await saving;
    // The toast needs this object to be alive, because _host is one of its members.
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
    // Checked twice: once before the folder chooser, and again after it, because other work may
    // have started while the chooser was open.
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
                // Progress goes to the work status by reference. This holds because renderToImages
                // is awaited within the same work.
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
    // Fewer files than counted pages is reported as a cancelled export. For example, 3 files for
    // 10 pages take the warning branch. A page count of 0 always takes the success branch.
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

QCoro::Task<std::optional<OcrOptions>> ConversionCommands::_askOcrOptions(QString heading)
{
    // Without the OCR tools, the failure is reported at once and no dialog opens.
    if (!_tools.isOcrAvailable()) {
        _runner->reportFailure(OcrService::missingToolsMessage());
        co_return std::nullopt;
    }
    const QPointer<ConversionCommands> self(this);
    OcrService languagesOf(_tools);
    QCoro::Task<QStringList> listing = languagesOf.availableOcrLanguages();
    const QStringList languages = co_await listing;
    // The wait for the language list gives other work time to start, hence this check before the
    // dialog opens.
    if (!self || !_runner->canStart())
        co_return std::nullopt;

    std::optional<OcrOptions> options;
    const QPointer<OcrDialog> dialog(new OcrDialog(languages, _host, heading));
    QCoro::Task<int> asking = awaitDialog(dialog);
    const int code = co_await asking;
    // A dialog that was destroyed while open, or one that was rejected, yields no options.
    if (dialog && code == QDialog::Accepted)
        options = dialog->result();
    delete dialog;
    if (!self)
        co_return std::nullopt;
    co_return options;
}

QCoro::Task<> ConversionCommands::runOcr()
{
    if (!_runner->canStart())
        co_return;
    const QPointer<ConversionCommands> self(this);
    QCoro::Task<std::optional<OcrOptions>> asking
        = _askOcrOptions(QStringLiteral("Recognise text (OCR)"));
    const std::optional<OcrOptions> options = co_await asking;
    if (!options || !self)
        co_return;

    // The text dialog opens inside the work: the busy overlay stays behind it until it closes.
    QCoro::Task<std::optional<bool>> reading = _runner->perform(
        QStringLiteral("Recognising text..."),
        [source = _renderSource(), options = *options, host = _host, tools = &_tools](
            WorkStatus &status) -> QCoro::Task<bool> {
            // A fresh OcrService is built inside the work from the captured tools.
            OcrService ocr(*tools);
            QCoro::Task<QString> recognising = ocr.ocrText(
                source, options, status.cancelToken(), [&status](int done, int total) {
                    status.setProgress(done, total,
                        QStringLiteral("Reading page %1 of %2...").arg(done).arg(total));
                });
            const QString text = co_await recognising;
            // Blank recognised text resolves to false, which the caller turns into a warning.
            // Unlike makeSearchable, this text is not remembered for extractText.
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

QCoro::Task<> ConversionCommands::makeSearchable()
{
    if (!_runner->canStart())
        co_return;
    const QPointer<ConversionCommands> self(this);
    const QString label = QStringLiteral("Make text searchable");
    QCoro::Task<std::optional<OcrOptions>> asking = _askOcrOptions(label);
    const std::optional<OcrOptions> options = co_await asking;
    if (!options || !self)
        co_return;

    // Recognising makes no version: Cancel, or a failure, leaves the document as it was.
    const qint64 revision = _document->revision();
    // The revision captured just above is compared after recognition, so a document changed
    // meanwhile drops the result instead of layering text read from older pages.
    QCoro::Task<std::optional<Recognition>> reading
        = _runner->perform(QStringLiteral("Recognising text..."),
            [source = _renderSource(), options = *options, tools = &_tools](
                WorkStatus &status) -> QCoro::Task<Recognition> {
                OcrService ocr(*tools);
                QCoro::Task<Recognition> recognising = ocr.recognise(source, options,
                    OcrOutput::textLayer, status.cancelToken(), [&status](int done, int total) {
                        status.setProgress(done, total,
                            QStringLiteral("Reading page %1 of %2...").arg(done).arg(total));
                    });
                co_return co_await recognising;
            },
            {.caller = this, .busy = BusyDisplay::progress});
    const std::optional<Recognition> recognition = co_await reading;
    if (!recognition || !self || _document->revision() != revision)
        co_return;
    const QString summary = OcrService::searchableSummary(
        recognition->recognisedCount(), recognition->hadTextCount());
    // When no page was recognised, only the summary is shown and no version is made.
    if (recognition->recognisedCount() == 0) {
        AppToast::info(_host, summary);
        co_return;
    }

    // The runner hands the layers the decrypted bytes and encrypts the result again.
    QCoro::Task<bool> applying = _runner->apply(
        [layers = recognition->textLayers()](
            QByteArray bytes) { return PdfWorker::run(addTextLayers, bytes, layers); },
        label,
        {.busyMessage = QStringLiteral("Laying the text under the pages..."),
            .successMessage = summary + QStringLiteral(" — done")});
    const bool committed = co_await applying;
    // The bytes are read back after the commit and paired with the recognised text. A later
    // extractText shows that text for as long as those bytes stay current.
    if (committed && self)
        _recognised = RecognisedVersion {_document->bytes(), recognition->text()};
}

} // namespace papyrion
