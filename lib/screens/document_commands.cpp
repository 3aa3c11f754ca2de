#include "screens/document_commands.h"

#include "screens/edit_runner.h"

#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "widgets/app_toast.h"
#include "widgets/dialog_result.h"
#include "widgets/form_dialog.h"
#include "widgets/password_dialog.h"
#include "widgets/watermark_dialog.h"

#include <cmath>
#include <utility>

namespace papyrion {

namespace {

// Opens dialog over the editor and waits for it; its answer (result()), or none when it was
// cancelled or destroyed with the screen. The dialog is deleted here.
template<typename Dialog>
QCoro::Task<decltype(std::declval<Dialog>().result())> ask(QPointer<Dialog> dialog)
{
    QCoro::Task<int> asking = awaitDialog(dialog);
    const int code = co_await asking;
    decltype(std::declval<Dialog>().result()) answer;
    if (dialog && code == QDialog::Accepted)
        answer = dialog->result();
    delete dialog;
    co_return answer;
}

} // namespace

DocumentCommands::DocumentCommands(const EditorContext &context)
    : _document(&context.document)
    , _runner(&context.runner)
    , _host(context.host)
{ }

QString DocumentCommands::compressionReport(qint64 before, qint64 after)
{
    if (before - after < 1)
        return QStringLiteral("Already compressed as far as it goes.");
    const auto percent = std::lround(double(before - after) * 100.0 / double(before));
    return QStringLiteral("Compressed: %1 → %2 (%3% smaller)")
        .arg(DocumentController::formatBytes(before), DocumentController::formatBytes(after))
        .arg(percent);
}

QCoro::Task<> DocumentCommands::markSelection(MarkupKind kind, QString label)
{
    if (!_selectedText || !_selectedTextPage) {
        AppToast::warning(_host, QStringLiteral("Select some text in the document first."));
        co_return;
    }
    // The selection stays after the edit, so the same text can be marked another way.
    QCoro::Task<bool> running = _runner->apply(
        [this, kind, page = *_selectedTextPage, text = *_selectedText] {
            return PdfWorker::run(PdfService::markText, _document->bytes(), page, text, kind);
        },
        label);
    co_await running;
}

QCoro::Task<> DocumentCommands::clearAnnotations()
{
    QCoro::Task<bool> running = _runner->apply(
        [this] { return PdfWorker::run(PdfService::clearAnnotations, _document->bytes()); },
        QStringLiteral("Remove annotations"));
    co_await running;
}

QCoro::Task<> DocumentCommands::fillForm()
{
    const QPointer<DocumentCommands> self(this);
    const qint64 revision = _document->revision();
    // The overlay goes before the dialog opens.
    QCoro::Task<std::optional<QList<FormFieldInfo>>> reading
        = _runner->perform(QStringLiteral("Reading form fields..."),
            [bytes = _document->bytes()](
                WorkStatus &) { return PdfWorker::run(PdfService::describeFormFields, bytes); },
            {.caller = this});
    const std::optional<QList<FormFieldInfo>> read = co_await reading;
    if (!read || _document->revision() != revision)
        co_return;
    QList<FormFieldInfo> fields = *read;
    fields.removeIf([](const FormFieldInfo &field) { return !field.fillable(); });
    if (fields.isEmpty()) {
        AppToast::warning(_host, QStringLiteral("This PDF has no fillable form fields."));
        co_return;
    }

    QCoro::Task<std::optional<FormResult>> asking
        = ask(QPointer<FormDialog>(new FormDialog(fields, _host)));
    const std::optional<FormResult> values = co_await asking;
    // Values chosen for one document mean nothing in another that came in meanwhile.
    if (!values || !self || _document->revision() != revision)
        co_return;
    QCoro::Task<bool> running = _runner->apply(
        [this, values = *values] {
            return PdfWorker::run(
                PdfService::fillForm, _document->bytes(), values.values, values.flatten);
        },
        values->flatten ? QStringLiteral("Fill and flatten form") : QStringLiteral("Fill form"));
    co_await running;
}

QCoro::Task<> DocumentCommands::addWatermark()
{
    if (!_runner->canStart())
        co_return;
    const QPointer<DocumentCommands> self(this);
    const qint64 revision = _document->revision();
    QCoro::Task<std::optional<WatermarkResult>> asking
        = ask(QPointer<WatermarkDialog>(new WatermarkDialog(_host)));
    const std::optional<WatermarkResult> watermark = co_await asking;
    if (!watermark || !self || _document->revision() != revision)
        co_return;
    QCoro::Task<bool> running = _runner->apply(
        [this, watermark = *watermark] {
            return PdfWorker::run(
                PdfService::addWatermark, _document->bytes(), watermark.text, watermark.opacity);
        },
        QStringLiteral("Add watermark"));
    co_await running;
}

QCoro::Task<> DocumentCommands::compress()
{
    const QPointer<DocumentCommands> self(this);
    const qint64 before = _document->bytes().size();
    QCoro::Task<bool> running = _runner->apply(
        [this] { return PdfWorker::run(PdfService::compress, _document->bytes()); },
        QStringLiteral("Compress"));
    const bool committed = co_await running;
    // A failed or refused run has said all there is to say (or nothing).
    if (!committed || !self)
        co_return;
    // The version stays in the history even when it is no smaller.
    AppToast::info(_host, compressionReport(before, _document->bytes().size()));
}

QCoro::Task<> DocumentCommands::protect()
{
    if (!_runner->canStart())
        co_return;
    const QPointer<DocumentCommands> self(this);
    const qint64 revision = _document->revision();
    QCoro::Task<std::optional<PasswordResult>> asking
        = ask(QPointer<PasswordDialog>(new PasswordDialog(_host)));
    const std::optional<PasswordResult> chosen = co_await asking;
    if (!chosen || !self || _document->revision() != revision)
        co_return;

    // The viewer made for the encrypted version needs the password the moment it is committed,
    // so it is in place before; it holds from the current version on, which the commit cannot
    // move below even when it trims the history.
    _runner->setViewerPassword(chosen->password, _document->currentIndex());
    QCoro::Task<bool> running = _runner->apply(
        [this, chosen = *chosen] {
            return PdfWorker::run(PdfService::protectWithPassword, _document->bytes(),
                chosen.password, chosen.allowCopying, chosen.allowPrinting);
        },
        QStringLiteral("Protect with password"),
        {.successMessage = QStringLiteral("Protected. Save the file to keep the encryption.")});
    const bool committed = co_await running;
    if (!self)
        co_return;
    if (committed) {
        // From the encrypted version on: undoing to the plain one drops the password.
        _runner->setViewerPassword(chosen->password, _document->currentIndex());
    } else {
        _runner->clearViewerPassword();
    }
}

void DocumentCommands::setTextSelection(const QString &selection, PageIndex page)
{
    if (selection.trimmed().isEmpty()) {
        clearTextSelection();
        return;
    }
    _selectedText = selection;
    _selectedTextPage = page;
}

void DocumentCommands::clearTextSelection()
{
    _selectedText.reset();
    _selectedTextPage.reset();
}

} // namespace papyrion
