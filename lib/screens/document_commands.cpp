/*
 * Carries out the markup and document commands. Each change goes to the edit runner as an
 * operation on the current bytes that runs a PdfService call on the worker. Steps that only read
 * use the runner's perform. Commands that open a dialog first take the document's revision and a
 * guarded pointer to themselves. After the wait they drop the answer if either has changed, so
 * values never land on another document. The viewer's selection, with its blank pages removed,
 * feeds markSelection, selectedText and selectedTextPage. _calculationsTold records whether the
 * note about scripted calculations has already been shown.
 */
#include "screens/document_commands.h"

#include "screens/edit_runner.h"

#include "pdf/user_error.h"
#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "widgets/app_toast.h"
#include "widgets/dialog_result.h"
#include "widgets/form_dialog.h"
#include "widgets/password_dialog.h"
#include "widgets/unlock_dialog.h"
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
    // The dialog is awaited before it is read, because it may be deleted during the wait; the
    // QPointer is then null.
    QCoro::Task<int> asking = awaitDialog(dialog);
    const int code = co_await asking;
    // A default-constructed answer is the empty result a cancelled or destroyed dialog gives the
    // caller.
    decltype(std::declval<Dialog>().result()) answer;
    if (dialog && code == QDialog::Accepted)
        answer = dialog->result();
    // Deleting a null pointer does nothing, so a dialog already destroyed with the screen needs no
    // separate case.
    delete dialog;
    co_return answer;
}

} // namespace

// Keeps raw pointers to the context's document and runner, so those must outlive these commands;
// the host is a QPointer and may go first.
DocumentCommands::DocumentCommands(const EditorContext &context)
    : _document(&context.document)
    , _runner(&context.runner)
    , _host(context.host)
{ }

QString DocumentCommands::compressionReport(qint64 before, qint64 after)
{
    // A file that grew or kept its size counts as not compressed. Because after cannot be below
    // zero, this check also keeps before above zero for the division below.
    if (before - after < 1)
        return QStringLiteral("Already compressed as far as it goes.");
    // Rounded to the nearest whole percent: 2,000,000 bytes before and 1,500,000 after give
    // 500,000 × 100 / 2,000,000 = 25.
    const auto percent = std::lround(double(before - after) * 100.0 / double(before));
    return QStringLiteral("Compressed: %1 → %2 (%3% smaller)")
        .arg(DocumentController::formatBytes(before), DocumentController::formatBytes(after))
        .arg(percent);
}

QCoro::Task<> DocumentCommands::markSelection(MarkupKind kind, QString label)
{
    // setTextSelection has already removed blank pages, so an empty list means nothing markable is
    // selected.
    if (_selection.isEmpty()) {
        AppToast::warning(_host, QStringLiteral("Select some text in the document first."));
        co_return;
    }
    // The selection stays after the edit, so the same text can be marked another way.
    QCoro::Task<bool> running = _runner->apply(
        [kind, selection = _selection](QByteArray bytes) {
            // The lambda holds its own copy of the selection, taken when the command starts, so
            // selection changes during the edit do not affect it.
            return PdfWorker::run(PdfService::markSelection, bytes, selection, kind);
        },
        label, {.kind = EditKind::annotations});
    co_await running;
}

QCoro::Task<> DocumentCommands::clearAnnotations()
{
    // Nothing is checked here first; whether there are annotations to remove is left to the
    // worker's run.
    QCoro::Task<bool> running = _runner->apply(
        [](QByteArray bytes) { return PdfWorker::run(PdfService::clearAnnotations, bytes); },
        QStringLiteral("Remove annotations"), {.kind = EditKind::annotations});
    co_await running;
}

QString DocumentCommands::xfaSentence()
{
    return QStringLiteral(
        "This form needs a reader that supports XFA forms; its fields cannot be filled here.");
}

QString DocumentCommands::calculationsSentence()
{
    return QStringLiteral("Fields this form calculates with its scripts are not updated here.");
}

QCoro::Task<> DocumentCommands::fillForm()
{
    // The guard pointer and revision snapshot let every later step stop if this object was
    // destroyed or another document replaced this one.
    const QPointer<DocumentCommands> self(this);
    const qint64 revision = _document->revision();
    using Form = std::pair<QList<FormFieldInfo>, FormScripts>;
    // The overlay goes before the dialog opens.
    QCoro::Task<std::optional<Form>> reading
        = _runner->perform(QStringLiteral("Reading form fields..."),
            [bytes = _document->bytes(), password = _document->password()](WorkStatus &) {
                return PdfWorker::run<Form>([bytes, password] {
                    // The fields and the scripts are both read from the same decrypted bytes in
                    // one worker job.
                    const QByteArray plain = PdfService::decrypt(bytes, password);
                    return Form {
                        PdfService::describeFormFields(plain), PdfService::readFormScripts(plain)};
                });
            },
            {.caller = this});
    const std::optional<Form> read = co_await reading;
    // With no result, or with a revision change while reading, the command ends and no dialog is
    // shown.
    if (!read || _document->revision() != revision)
        co_return;
    QList<FormFieldInfo> fields = read->first;
    const FormScripts scripts = read->second;
    // Only fillable fields reach the dialog. If none remain, an XFA-only form gets the XFA
    // sentence and any other form gets the plain warning.
    fields.removeIf([](const FormFieldInfo &field) { return !field.fillable(); });
    if (fields.isEmpty()) {
        AppToast::warning(_host,
            scripts.xfaOnly ? xfaSentence()
                            : QStringLiteral("This PDF has no fillable form fields."));
        co_return;
    }

    QCoro::Task<std::optional<FormResult>> asking
        = ask(QPointer<FormDialog>(new FormDialog(fields, _host)));
    const std::optional<FormResult> values = co_await asking;
    // Values chosen for one document mean nothing in another that came in meanwhile.
    if (!values || !self || _document->revision() != revision)
        co_return;
    // The label depends on the flatten choice made in the dialog.
    const QString label
        = values->flatten ? QStringLiteral("Fill and flatten form") : QStringLiteral("Fill form");
    QCoro::Task<bool> filling
        = applyFill(values->values, values->flatten, label, scripts.calculations);
    co_await filling;
}

QCoro::Task<bool> DocumentCommands::applyFill(
    FormValues values, bool flatten, QString label, bool calculates, bool coverDocument)
{
    const QPointer<DocumentCommands> self(this);
    // Flattening turns fields into page content, so it is recorded as a content edit; a plain fill
    // is recorded as form filling.
    ApplyOptions options {.kind = flatten ? EditKind::content : EditKind::formFilling,
        .coverDocument = coverDocument};
    // The calculations note is attached only while it has not yet been told for this document;
    // forgetFormNotices clears the flag.
    const bool tell = calculates && !_calculationsTold;
    if (tell)
        options.successMessage = label + QStringLiteral(" — done. ") + calculationsSentence();
    QCoro::Task<bool> running = _runner->apply(
        [values, flatten](QByteArray bytes) {
            return PdfWorker::run(PdfService::fillForm, bytes, values, flatten);
        },
        label, options);
    const bool filled = co_await running;
    // The flag is set only after a committed fill and only if this object still exists, so a
    // failed fill leaves the note for the next try.
    if (filled && tell && self)
        _calculationsTold = true;
    co_return filled;
}

QCoro::Task<> DocumentCommands::addWatermark()
{
    // Nothing is asked while the runner cannot start, so the user never answers a dialog whose
    // edit would be refused.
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
        [watermark = *watermark](QByteArray bytes) {
            return PdfWorker::run(
                PdfService::addWatermark, bytes, watermark.text, watermark.opacity);
        },
        QStringLiteral("Add watermark"));
    co_await running;
}

QCoro::Task<> DocumentCommands::compress()
{
    const QPointer<DocumentCommands> self(this);
    // The size is taken before the edit and compared with the committed version afterwards. For
    // example, 1,900,000 and 1,400,000 bytes report 26% smaller.
    const qint64 before = _document->bytes().size();
    QCoro::Task<bool> running = _runner->apply(
        [](QByteArray bytes) { return PdfWorker::run(PdfService::compress, bytes); },
        QStringLiteral("Compress"), {.kind = EditKind::rewrite});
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
    // A protected version is decrypted with the password the editor holds for it, so only the
    // new password is asked for.
    const bool changing = !_document->password().isEmpty();
    QCoro::Task<std::optional<PasswordResult>> asking
        = ask(QPointer<PasswordDialog>(new PasswordDialog(_host)));
    const std::optional<PasswordResult> chosen = co_await asking;
    if (!chosen || !self || _document->revision() != revision)
        co_return;

    // The label follows the password held before the dialog; the revision check above ensures that
    // this is still the same document.
    QCoro::Task<bool> running = _runner->apply(
        [chosen = *chosen](QByteArray bytes) {
            return PdfWorker::run(PdfService::protectWithPassword, bytes, chosen.password,
                chosen.allowCopying, chosen.allowPrinting);
        },
        changing ? QStringLiteral("Change password") : QStringLiteral("Protect with password"),
        {.successMessage = QStringLiteral("Protected. Save the file to keep the encryption."),
            .resultPassword = chosen->password,
            .kind = EditKind::rewrite});
    co_await running;
}

QCoro::Task<> DocumentCommands::removePassword()
{
    if (!_runner->canStart())
        co_return;
    const QPointer<DocumentCommands> self(this);
    const qint64 revision = _document->revision();
    // The operation below ignores the bytes the runner passes in and uses this snapshot. It relies
    // on the revision checks after each wait to keep the snapshot the current version.
    const QByteArray bytes = _document->bytes();
    const QByteArray held = _document->password();
    QCoro::Task<std::optional<DocumentProtection>> reading
        = _runner->perform(QStringLiteral("Reading the protection..."),
            [bytes, held](
                WorkStatus &) { return PdfWorker::run(PdfService::readProtection, bytes, held); },
            {.caller = this});
    const std::optional<DocumentProtection> protection = co_await reading;
    if (!protection || !self || _document->revision() != revision)
        co_return;
    // When the file turns out not to be encrypted, the command only warns, and no version is made.
    if (!protection->encrypted) {
        AppToast::warning(_host, QStringLiteral("This document is not protected."));
        co_return;
    }

    // The password that opened the document may only read it; removing the protection takes
    // the owner's.
    QByteArray owner = held;
    if (!protection->ownerPasswordMatched) {
        // The unlock dialog runs this check for each candidate. It returns true only when the
        // candidate matches the owner password, and a PasswordFailure for a wrong one becomes
        // false rather than an error.
        const UnlockDialog::Check owns = [bytes](QByteArray password) -> QCoro::Task<bool> {
            QCoro::Task<bool> trying = PdfWorker::run<bool>([bytes, password] {
                try {
                    return PdfService::readProtection(bytes, password).ownerPasswordMatched;
                } catch (const PasswordFailure &) {
                    return false;
                }
            });
            co_return co_await trying;
        };
        QCoro::Task<std::optional<QByteArray>> asking = ask(QPointer<UnlockDialog>(
            new UnlockDialog(QStringLiteral("Removing the protection needs the owner password."),
                QStringLiteral("Remove"), owns, _host)));
        const std::optional<QByteArray> given = co_await asking;
        if (!given || !self || _document->revision() != revision)
            co_return;
        // If the held password already owns the document, it is used directly and no dialog is
        // shown.
        owner = *given;
    }
    QCoro::Task<bool> running = _runner->apply(
        [bytes, owner](
            QByteArray) { return PdfWorker::run(PdfService::removeProtection, bytes, owner); },
        QStringLiteral("Remove password"),
        {.successMessage = QStringLiteral("Password removed — done"),
            .resultPassword = QByteArray()});
    co_await running;
}

void DocumentCommands::setTextSelection(const QList<PageText> &selection)
{
    _selection = selection;
    // Pages whose text is only whitespace are dropped, so the list holds only pages worth marking.
    _selection.removeIf([](const PageText &page) { return page.text.trimmed().isEmpty(); });
}

void DocumentCommands::clearTextSelection()
{
    _selection.clear();
}

std::optional<QString> DocumentCommands::selectedText() const
{
    if (_selection.isEmpty())
        return std::nullopt;
    QStringList texts;
    for (const PageText &page : _selection)
        texts.append(page.text);
    // For example, "Intro" on one page and "Summary" on the next give "Intro\nSummary".
    return texts.join(QLatin1Char('\n'));
}

std::optional<PageIndex> DocumentCommands::selectedTextPage() const
{
    if (_selection.isEmpty())
        return std::nullopt;
    // This is the page of the first entry in the order the viewer supplied, not necessarily the
    // lowest page index.
    return _selection.first().page;
}

} // namespace papyrion
