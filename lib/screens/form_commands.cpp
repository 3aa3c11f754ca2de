/*
 * Puts form-field editors on each viewer and turns every field edit into its own document version.
 * showIn() places a FormFieldOverlay on a new view and reads the fields on a worker. fill() queues
 * a Fill and schedules _drain(), which hands queued fills to the markup commands' applyFill one at
 * a time while the runner can start them. _draining tells showIn() whether a new view came from a
 * fill, so it can keep the focus and place. When the runner's busy state changes, a queue that
 * stopped earlier starts again. commitTyping() flushes the overlay's draft and waits for the queue
 * to empty.
 */
#include "screens/form_commands.h"

#include "screens/document_commands.h"
#include "screens/edit_runner.h"

#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "widgets/form_field_overlay.h"
#include "widgets/pdf_viewer_view.h"
#include "widgets/start_detached.h"

#include <QCoroSignal>
#include <QTimer>

namespace papyrion {

FormCommands::FormCommands(const EditorContext &context, DocumentCommands &markup)
    : _document(&context.document)
    , _runner(&context.runner)
    , _markup(&markup)
{
    // Fills asked for while another edit ran go once it is over.
    connect(_runner, &EditRunner::busyChanged, this, [this] {
        // Skipped while a drain runs, because the running loop takes the remaining fills itself;
        // the zero-length timer keeps the drain out of the signal's own call.
        if (!_waiting.isEmpty() && !_draining)
            QTimer::singleShot(0, this, [this] { startDetached(_drain()); });
    });
}

FormCommands::~FormCommands() = default;

FormFieldOverlay *FormCommands::overlay() const
{
    return _overlay;
}

QString FormCommands::fillLabel(const FormFieldInfo &field)
{
    return QStringLiteral("Fill ") + field.label;
}

QCoro::Task<> FormCommands::showIn(QPointer<PdfViewerView> view)
{
    if (!view)
        co_return;
    // self is checked after the await, since the object may be destroyed while the worker reads
    // the fields.
    const QPointer<FormCommands> self(this);
    // A version made by a fill here replaces the view the user fills in: the new one takes up
    // its place and its keyboard. Any other version starts afresh.
    std::optional<FormFieldOverlay::Focus> focus;
    std::optional<PdfViewerView::Anchor> place;
    // A running drain means this version came from a fill here, so the focus and scroll place
    // carry over. Otherwise the queued fills belong to a version the user has left, and they are
    // dropped.
    if (_draining) {
        if (_overlay)
            focus = _overlay->focus();
        if (_view && _view->isLoaded())
            place = _view->place();
    } else {
        _waiting.clear();
    }
    auto *overlay = new FormFieldOverlay(view);
    _view = view;
    _overlay = overlay;
    connect(overlay, &FormFieldOverlay::fieldChanged, this, &FormCommands::fill);
    connect(overlay, &FormFieldOverlay::fieldsShown, this, &FormCommands::fieldsShown);
    if (place) {
        // The place is applied only once the new view has loaded; the overlay is the connection's
        // context, so the connection ends when the overlay does.
        connect(view, &PdfViewerView::documentLoaded, overlay,
            [view = view.data(), place = *place] { view->moveTo(place); });
    }
    if (focus)
        overlay->restoreFocus(*focus);

    const qint64 revision = _document->revision();
    QList<FormFieldInfo> fields;
    try {
        QCoro::Task<QList<FormFieldInfo>> reading = PdfWorker::run<QList<FormFieldInfo>>(
            [bytes = _document->bytes(), password = _document->password()] {
                return PdfService::describeFormFields(PdfService::decrypt(bytes, password));
            });
        // If reading fails, fields stays empty and the overlay is still given an empty list.
        fields = co_await reading;
    } catch (const std::exception &) {
        // A document the viewer cannot read either: it says so itself.
    }
    // The result is dropped if this object is gone, the document has moved on, or a later showIn()
    // has replaced the overlay.
    if (!self || _document->revision() != revision || !_overlay || _overlay != overlay)
        co_return;
    overlay->setFields(fields);
}

void FormCommands::fill(const FormFieldInfo &field, const FormValues &values)
{
    _waiting.append({fillLabel(field), values});
    // Not from inside the editor's own event: the fill may replace the view that sends it.
    QTimer::singleShot(0, this, [this] { startDetached(_drain()); });
}

QCoro::Task<> FormCommands::_drain()
{
    // A second call returns at once; the loop already running picks up any fills queued meanwhile.
    if (_draining)
        co_return;
    const QPointer<FormCommands> self(this);
    _draining = true;
    // The loop stops when the runner cannot start, and the busyChanged handler resumes the rest
    // later; drained is emitted either way.
    while (!_waiting.isEmpty() && _runner->canStart()) {
        const Fill next = _waiting.takeFirst();
        const std::optional<DocumentInfo> &info = _runner->info();
        QCoro::Task<bool> running = _markup->applyFill(
            next.values, false, next.label, info && info->formScripts.calculations, false);
        co_await running;
        // If the object was destroyed during the fill, this returns without touching any member.
        if (!self)
            co_return;
    }
    _draining = false;
    Q_EMIT drained();
}

QCoro::Task<> FormCommands::commitTyping()
{
    const QPointer<FormCommands> self(this);
    if (_overlay)
        _overlay->commitDraft();
    // When a drain is already running, this waits for its drained signal, because another _drain()
    // would return at once.
    if (_draining) {
        auto waiting = qCoro(this, &FormCommands::drained);
        co_await waiting;
        if (!self)
            co_return;
    }
    // Fills still left, for example because the runner was busy, get one more drain, which may
    // itself stop if the runner cannot start.
    if (!_waiting.isEmpty()) {
        QCoro::Task<> draining = _drain();
        co_await draining;
    }
}

} // namespace papyrion
