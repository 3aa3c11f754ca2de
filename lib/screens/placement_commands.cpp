/*
 * Lets the user put a note, stamp or signature on a page by pointing at it. The start methods ask
 * in a dialog and enter a mode, a modified wheel adjusts the pending width and rotation, and a
 * click copies all of it into a PendingPlacement, leaves the mode and runs the edit detached.
 * Click points in the page's own frame become fractions of the page: stamps and image signatures
 * go through unturned into the engine's frame, while a certificate seal is placed by shownFraction
 * in the frame as shown. After a dialog, the steps check that this object still exists; after a
 * dialog or a certificate load, they also check that the document revision is unchanged, and drop
 * the edit if not.
 */
#include "screens/placement_commands.h"

#include "screens/edit_runner.h"
#include "widgets/start_detached.h"

#include "pdf/incremental_update.h"
#include "pdf/page_info.h"
#include "services/certificate_service.h"
#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "widgets/app_toast.h"
#include "widgets/dialog_result.h"
#include "widgets/note_dialog.h"
#include "widgets/stamp_dialog.h"

#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace papyrion {

namespace {

// Bounds for the width fraction and for the x and y of a placement, which keep an item's anchor at
// least 5 % inside each edge of the page.
constexpr double minimumWidth = 0.05;
constexpr double maximumWidth = 0.95;

// degrees in (-180, 180].
double wrapDegrees(double degrees)
{
    // fmod keeps the sign of its input, so -190 gives -190, then 170; 270 gives -90; 370 gives 10;
    // both 180 and -180 end as 180.
    double r = std::fmod(degrees, 360.0);
    if (r < 0)
        r += 360.0;
    if (r > 180.0)
        r -= 360.0;
    return r;
}

// Opens dialog over the editor and waits for it; answer(dialog) once it was accepted, none when
// it was cancelled or destroyed with the screen. The dialog is deleted here.
template<typename Dialog, typename Answer>
QCoro::Task<decltype(std::declval<Answer>()(std::declval<Dialog &>()))> ask(
    QPointer<Dialog> dialog, Answer answer)
{
    // If the host is destroyed while the dialog is open, the QPointer turns null, so answer is
    // only called on a dialog that still exists.
    QCoro::Task<int> asking = awaitDialog(dialog);
    const int code = co_await asking;
    // Default-constructed: for the optional answers used here that is none, the result for a
    // cancelled or vanished dialog.
    decltype(std::declval<Answer>()(std::declval<Dialog &>())) result;
    if (dialog && code == QDialog::Accepted)
        result = answer(*dialog);
    // Deleting a null pointer does nothing, so a dialog already destroyed with the screen is not
    // deleted twice.
    delete dialog;
    co_return result;
}

} // namespace

PlacementCommands::PlacementCommands(const EditorContext &context)
    : _document(&context.document)
    , _runner(&context.runner)
    , _host(context.host)
    , _certificates(context.certificates)
{ }

PlacementCommands::~PlacementCommands() = default;

QCoro::Task<> PlacementCommands::startSignature()
{
    if (!_document->hasDocument())
        co_return;
    // The dialog waits on the event loop, and this object may be destroyed meanwhile; the mode is
    // entered only if it survived.
    const QPointer<PlacementCommands> self(this);
    QCoro::Task<std::optional<SignatureRequest>> asking = ask(
        QPointer<SignatureDialog>(new SignatureDialog(_host, CertificateSource::of(_certificates))),
        [](SignatureDialog &dialog) { return dialog.request(); });
    const std::optional<SignatureRequest> request = co_await asking;
    if (request && self)
        beginSignature(*request);
}

QCoro::Task<> PlacementCommands::startStamp()
{
    if (!_document->hasDocument())
        co_return;
    const QPointer<PlacementCommands> self(this);
    QCoro::Task<std::optional<StampPreset>> asking
        = ask(QPointer<StampDialog>(new StampDialog(_host)),
            [](StampDialog &dialog) { return dialog.preset(); });
    const std::optional<StampPreset> preset = co_await asking;
    if (preset && self)
        beginStamp(*preset);
}

// A note needs no dialog up front: its text is asked for after the click, in _placeNote.
void PlacementCommands::startNote()
{
    reset();
    _mode = PlacementMode::note;
    Q_EMIT changed();
}

void PlacementCommands::beginStamp(const StampPreset &preset)
{
    reset();
    _stampPreset = preset;
    // A stamp always starts from these values, whatever size and rotation the previous placement
    // left behind.
    _placementWidth = 0.4;
    _placementRotation = -8;
    _mode = PlacementMode::stamp;
    Q_EMIT changed();
}

void PlacementCommands::beginSignature(const SignatureRequest &request)
{
    reset();
    _signatureRequest = request;
    // A certified signature starts a little wider than a plain image signature.
    _placementWidth = request.certificate ? 0.34 : 0.3;
    _placementRotation = 0;
    _mode = PlacementMode::signature;
    Q_EMIT changed();
}

void PlacementCommands::reset()
{
    _mode = PlacementMode::none;
    _signatureRequest.reset();
    _stampPreset.reset();
    _hoverPosition.reset();
    Q_EMIT changed();
}

void PlacementCommands::setHoverPosition(std::optional<QPointF> position)
{
    // The same point again emits nothing, so repeated moves over one spot cause no redraw.
    if (position == _hoverPosition)
        return;
    _hoverPosition = position;
    Q_EMIT changed();
}

QString PlacementCommands::instruction() const
{
    switch (_mode) {
    case PlacementMode::none:
        return {};
    case PlacementMode::note:
        return QStringLiteral("Click the page to place the note");
    case PlacementMode::stamp:
        return QStringLiteral("Click to place ") + (_stampPreset ? _stampPreset->label : QString());
    case PlacementMode::signature:
        return _signatureRequest && _signatureRequest->certificate
            ? QStringLiteral("Click to place your certified signature")
            : QStringLiteral("Click to place your signature");
    }
    return {};
}

QString PlacementCommands::readout() const
{
    if (_mode == PlacementMode::none || _mode == PlacementMode::note)
        return {};
    // With width 0.4 and rotation -8 this reads "40% · -8°   ⇧scroll size · ⌃scroll rotate".
    return QStringLiteral("%1% · %2°   ⇧scroll size · ⌃scroll rotate")
        .arg(qRound(_placementWidth * 100))
        .arg(qRound(_placementRotation));
}

bool PlacementCommands::onDocumentPointerSignal(QWheelEvent *event)
{
    const Qt::KeyboardModifiers keys = event->modifiers();
    // Where the system turns Shift+wheel into a sideways turn (macOS), the distance is in x.
    const QPoint delta = event->angleDelta();
    const double distance = delta.y() != 0 ? delta.y() : delta.x();
    return turnWheel(distance, keys.testFlag(Qt::ShiftModifier),
        keys.testFlag(Qt::ControlModifier) || keys.testFlag(Qt::MetaModifier));
}

bool PlacementCommands::turnWheel(double distance, bool shift, bool control)
{
    // Without placement or a modifier the wheel is left to the viewer, which then scrolls or zooms
    // as usual.
    if (!isPlacing() || (!shift && !control))
        return false;
    // One notch of 120 gives step -3, so a notch up shrinks the width by 0.09 (0.4 to 0.31) or
    // turns by -15° (-8 to -23); larger deltas count as one notch.
    const double step = -std::clamp(distance, -120.0, 120.0) / 40.0;
    if (shift)
        _placementWidth = std::clamp(_placementWidth + 0.03 * step, minimumWidth, maximumWidth);
    else
        _placementRotation = wrapDegrees(_placementRotation + 5 * step);
    Q_EMIT changed();
    return true;
}

void PlacementCommands::onDocumentTap(PageIndex page, QPointF position)
{
    // A negative page means the click landed outside any page, and the mode stays active.
    if (!isPlacing() || page.value < 0)
        return;
    // Captured before reset, which clears the preset and the request; leaving the mode first means
    // a second click cannot place the same item twice while the edit runs.
    PendingPlacement pending {
        _mode, _stampPreset, _signatureRequest, _placementWidth, _placementRotation};
    reset();
    // Detached so the click handler returns at once; the edit finishes on its own.
    startDetached(applyPlacement(std::move(pending), page, position));
}

QCoro::Task<> PlacementCommands::applyPlacement(
    PendingPlacement pending, PageIndex page, QPointF position)
{
    switch (pending.mode) {
    case PlacementMode::none:
        break;
    case PlacementMode::note: {
        QCoro::Task<> placing = _placeNote(page, position);
        co_await placing;
        break;
    }
    case PlacementMode::stamp: {
        QCoro::Task<> placing = _placeStamp(std::move(pending), page, position);
        co_await placing;
        break;
    }
    case PlacementMode::signature: {
        QCoro::Task<> placing = _placeSignature(std::move(pending), page, position);
        co_await placing;
        break;
    }
    }
}

std::optional<PageInfo> PlacementCommands::_pageInfo(PageIndex pageIndex) const
{
    const std::optional<DocumentInfo> &info = _runner->info();
    // An index outside the known pages yields no page info, and callers then fall back to
    // defaults.
    if (!info || pageIndex.value < 0 || pageIndex.value >= info->pages.size())
        return std::nullopt;
    const PageInfo &page = info->pages.at(pageIndex.value);
    // Written as !(x > 0) so that NaN sizes are rejected along with zero and negative ones.
    if (!(page.width > 0) || !(page.height > 0))
        return std::nullopt;
    return page;
}

PlacementRatio PlacementCommands::ratioFor(PageIndex shown, QPointF position) const
{
    PlacementRatio ratio;
    const std::optional<PageInfo> page = _pageInfo(shown);
    if (!page)
        return ratio;
    // On a 612 × 792 page, a click at (306, 200) gives x 0.5 and y about 0.253; a click at x 10
    // gives 0.016, held to 0.05.
    ratio.x = std::clamp(position.x() / page->width, minimumWidth, maximumWidth);
    ratio.y = std::clamp(position.y() / page->height, minimumWidth, maximumWidth);
    return ratio;
}

PlacementRatio PlacementCommands::unturned(
    PlacementRatio ratio, const PageInfo &page, double widthShown, double rotationShown)
{
    // Folds any rotation into 0…359, so -90 becomes 270.
    const int turn = ((page.rotation % 360) + 360) % 360;
    // On a page shown a quarter turn, its height runs across the screen.
    const double widthAcross = turn % 180 == 0 ? page.width : page.height;
    // A 612 × 792 page turned 90°, shown at width 0.4, spans 792 points across the screen, so the
    // engine gets 0.4 × 792 / 612 ≈ 0.518 of the page's own width.
    ratio.width = page.width > 0 ? widthShown * widthAcross / page.width : widthShown;
    // The engine draws in the page's own frame, which the screen shows turned by the page's
    // rotation: what should look turned by r is drawn turned by r minus the page's rotation.
    ratio.rotation = wrapDegrees(rotationShown - turn);
    return ratio;
}

QPointF PlacementCommands::shownFraction(const PageInfo &page, QPointF position)
{
    const double w = page.width;
    const double h = page.height;
    // A page with no usable size puts the point at the centre.
    if (!(w > 0) || !(h > 0))
        return {0.5, 0.5};
    // The point as it sits on the page turned clockwise by its rotation, over the turned size.
    switch (((page.rotation % 360) + 360) % 360) {
    case 90:
        return {(h - position.y()) / h, position.x() / w};
    case 180:
        return {(w - position.x()) / w, (h - position.y()) / h};
    case 270:
        return {position.y() / h, (w - position.x()) / w};
    default:
        return {position.x() / w, position.y() / h};
    }
}

QCoro::Task<> PlacementCommands::_placeNote(PageIndex pageIndex, QPointF position)
{
    const QPointer<PlacementCommands> self(this);
    // Taken before the dialog opens: if the document changed while the note was being typed, the
    // note is dropped rather than added to a different version.
    const qint64 revision = _document->revision();
    QCoro::Task<std::optional<QString>> asking = ask(QPointer<NoteDialog>(new NoteDialog(_host)),
        [](NoteDialog &dialog) { return dialog.note(); });
    const std::optional<QString> text = co_await asking;
    if (!text || !self || _document->revision() != revision)
        co_return;
    QCoro::Task<bool> running = _runner->apply(
        [pageIndex, position, text = *text](QByteArray bytes) {
            return PdfWorker::run(PdfService::addNote, bytes, pageIndex, position, text);
        },
        QStringLiteral("Add note"));
    co_await running;
}

QCoro::Task<> PlacementCommands::_placeStamp(
    PendingPlacement pending, PageIndex pageIndex, QPointF position)
{
    if (!pending.preset)
        co_return;
    PlacementRatio ratio = ratioFor(pageIndex, position);
    // ratioFor sets only x and y; width and rotation come from the placement, so they stay as
    // shown when the page's shape is unknown.
    ratio.width = pending.width;
    ratio.rotation = pending.rotation;
    if (const std::optional<PageInfo> page = _pageInfo(pageIndex))
        ratio = unturned(ratio, *page, pending.width, pending.rotation);
    // Copied so the edit lambda owns the preset on its own.
    const StampPreset preset = *pending.preset;
    QCoro::Task<bool> running = _runner->apply(
        [pageIndex, preset, ratio](QByteArray bytes) {
            return PdfWorker::run(PdfService::stampPage, bytes, pageIndex, preset.label,
                preset.color, preset.glyph, ratio);
        },
        QStringLiteral("Stamp ") + preset.label);
    co_await running;
}

QCoro::Task<> PlacementCommands::_placeSignature(
    PendingPlacement pending, PageIndex pageIndex, QPointF position)
{
    if (!pending.request)
        co_return;
    const SignatureRequest request = *pending.request;
    const std::optional<PageInfo> page = _pageInfo(pageIndex);

    // A plain image signature is laid out like a stamp, in the engine's frame.
    if (!request.certificate) {
        PlacementRatio ratio = ratioFor(pageIndex, position);
        ratio.width = pending.width;
        ratio.rotation = pending.rotation;
        if (page)
            ratio = unturned(ratio, *page, pending.width, pending.rotation);
        QCoro::Task<bool> running = _runner->apply(
            [pageIndex, ratio, image = request.imageBytes](QByteArray bytes) {
                return PdfWorker::run(PdfService::stampSignature, bytes, image, pageIndex, ratio);
            },
            QStringLiteral("Sign document"));
        co_await running;
        co_return;
    }

    // A seal is an incremental update of the file as it is; encrypting the result again would
    // rewrite it and break the seal.
    if (!_document->password().isEmpty()) {
        _runner->reportFailure(IncrementalUpdate::encryptedSentence());
        co_return;
    }
    // The seal stands upright as the page is shown: its place is given in that frame.
    SignaturePlacement placement {0.5, 0.5, pending.width};
    if (page) {
        const QPointF shown = shownFraction(*page, position);
        // Held to the same 5 % margins as ratioFor.
        placement.x = std::clamp(shown.x(), minimumWidth, maximumWidth);
        placement.y = std::clamp(shown.y(), minimumWidth, maximumWidth);
    }
    const SigningCertificate certificate = *request.certificate;
    const QPointer<PlacementCommands> self(this);
    // Taken before the certificate load, so a seal is not applied to a document that changed
    // during the load.
    const qint64 revision = _document->revision();
    // The load runs with no busy display and starts even if other work is running.
    QCoro::Task<std::optional<CertificateBundle>> loading = _runner->perform(QString(),
        [certificate, certificates = _certificates](
            WorkStatus &) { return certificates->load(certificate); },
        {.caller = this, .busy = BusyDisplay::none, .start = StartRule::always});
    const std::optional<CertificateBundle> loaded = co_await loading;
    if (!loaded || _document->revision() != revision)
        co_return;
    const CertificateBundle bundle = *loaded;
    const SignatureDetails details {certificate.commonName, request.reason, {}, certificate.email};
    // The seal is made from the bytes the runner hands over; the success message reminds the user
    // that it lasts only once the file is saved.
    QCoro::Task<bool> running = _runner->apply(
        [pageIndex, request, details, bundle, placement](QByteArray bytes) {
            return SignatureService::signWithCertificate(bytes, pageIndex, request.imageBytes,
                details, bundle.p12, bundle.passphrase, placement);
        },
        QStringLiteral("Sign with certificate"),
        {.successMessage = QStringLiteral("Signed as ") + certificate.commonName
                + QStringLiteral(". Save the file to keep the seal.")});
    co_await running;
}

} // namespace papyrion
