/*
 * Keeps a per-page list of annotations, read on a worker for one document revision, and uses it to
 * edit note text or delete annotations through the edit runner. showIn() fills the list and
 * records the revision it was read for. _find() refuses lookups once the document has moved on, so
 * editNote() does not act on positions from another version. Changes run as runner edits of kind
 * annotations, applied to the bytes the runner supplies.
 */
#include "screens/annotation_commands.h"

#include "screens/edit_runner.h"

#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "widgets/dialog_result.h"
#include "widgets/note_dialog.h"
#include "widgets/page_annotations.h"
#include "widgets/pdf_viewer_view.h"

namespace papyrion {

AnnotationCommands::AnnotationCommands(const EditorContext &context)
    : _document(&context.document)
    , _runner(&context.runner)
    , _host(context.host)
{ }

QCoro::Task<> AnnotationCommands::showIn(QPointer<PdfViewerView> view)
{
    const QPointer<AnnotationCommands> self(this);
    const qint64 revision = _document->revision();
    QList<QList<AnnotationInfo>> read;
    // A failed read leaves the list empty, so the viewer is cleared instead of keeping annotations
    // from before.
    try {
        QCoro::Task<QList<QList<AnnotationInfo>>> reading = PdfWorker::run(
            PdfService::readAnnotations, _document->bytes(), _document->password());
        read = co_await reading;
    } catch (const std::exception &) {
        // A document the viewer cannot read either: it says so itself.
    }
    // The coroutine may outlive this object, hence the guarded pointer. A result read for an older
    // revision is discarded.
    if (!self || _document->revision() != revision)
        co_return;
    _annotations = read;
    _revision = revision;
    if (view)
        view->setAnnotations(read);
    Q_EMIT annotationsRead();
}

const AnnotationInfo *AnnotationCommands::_find(PageIndex page, int index) const
{
    // Returns null when the list belongs to another revision or the page is out of range. For
    // example, with two pages read, page 2 gives null.
    if (_revision != _document->revision() || page.value < 0 || page.value >= _annotations.size())
        return nullptr;
    for (const AnnotationInfo &annotation : _annotations.at(page.value)) {
        if (annotation.index == index)
            return &annotation;
    }
    return nullptr;
}

QCoro::Task<> AnnotationCommands::editNote(PageIndex page, int index)
{
    const AnnotationInfo *found = _find(page, index);
    if (!found || !found->isNote() || !_runner->canStart())
        co_return;
    const QPointer<AnnotationCommands> self(this);
    const qint64 revision = _document->revision();
    const QString before = found->contents;
    // The dialog's second text is the bubble text computed with empty contents, so the text being
    // edited is not repeated in it.
    AnnotationInfo byline = *found;
    byline.contents.clear();
    QPointer<NoteDialog> dialog(new NoteDialog(before, PageAnnotations::bubbleText(byline), _host));
    QCoro::Task<int> asking = awaitDialog(dialog);
    const int code = co_await asking;
    const std::optional<QString> text
        = dialog && code == QDialog::Accepted ? dialog->note() : std::nullopt;
    delete dialog;
    // Nothing is applied when the dialog was cancelled or destroyed, when the text is unchanged,
    // when this object is gone, or when the document changed while the dialog was open.
    if (!self || !text || *text == before || _document->revision() != revision)
        co_return;
    QCoro::Task<bool> running = _runner->apply(
        [page, index, text = *text](QByteArray bytes) {
            return PdfWorker::run(PdfService::editNote, bytes, page, index, text);
        },
        QStringLiteral("Edit note"), {.kind = EditKind::annotations});
    co_await running;
}

QCoro::Task<> AnnotationCommands::deleteAnnotation(PageIndex page, int index)
{
    QCoro::Task<bool> running = _runner->apply(
        [page, index](QByteArray bytes) {
            return PdfWorker::run(PdfService::deleteAnnotation, bytes, page, index);
        },
        QStringLiteral("Delete annotation"), {.kind = EditKind::annotations});
    co_await running;
}

} // namespace papyrion
