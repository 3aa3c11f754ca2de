/*
 * Keeps the signature reports for the file's bytes as last opened or saved. A worker verifies them
 * again whenever a document change brings a different buffer. The signatures panel, the field
 * lookup and the signed-version dialog are all served from these reports. A generation counter
 * drops results from runs that a newer run has overtaken, and QPointer guards cover this object
 * being destroyed while a coroutine waits.
 */
#include "screens/verification_commands.h"

#include "screens/editor_logging.h"

#include "pdf/pdf_document.h"
#include "pdf/signature_field.h"
#include "services/background_verification.h"
#include "services/certificate_service.h"
#include "services/document_controller.h"
#include "services/pdf_worker.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_view.h"
#include "widgets/signatures_panel.h"
#include "widgets/signed_version_dialog.h"
#include "widgets/start_detached.h"

#include <optional>

namespace papyrion {

VerificationCommands::VerificationCommands(
    const EditorContext &context, PdfViewerController &viewer)
    : _document(context.document)
    , _viewer(viewer)
    , _host(context.host)
{
    connect(
        &_document, &DocumentController::changed, this, &VerificationCommands::_onDocumentChanged);
}

VerificationCommands::~VerificationCommands() = default;

QByteArray VerificationCommands::_fileBytes() const
{
    if (!_document.hasDocument())
        return {};
    const QList<DocumentVersion> versions = _document.versions();
    // A savedIndex outside the version list, such as -1, falls back to the first version, the one
    // opened; with no versions the bytes are empty.
    const int saved = _document.savedIndex();
    if (saved >= 0 && saved < versions.size())
        return versions.at(saved).bytes;
    return versions.isEmpty() ? QByteArray() : versions.first().bytes;
}

void VerificationCommands::_onDocumentChanged()
{
    const QByteArray bytes = _fileBytes();
    // Versions share their bytes: the same buffer is the same file, and comparing buffers keeps
    // a large document from being compared byte by byte on every change.
    if (bytes.constData() == _verified.constData() && bytes.size() == _verified.size())
        return;
    _verified = bytes;
    // Bumping the generation makes any run still in flight discard its result. The reports are
    // emptied at once so the panel never lists reports about other bytes.
    ++_generation;
    _reports.clear();
    if (_panel)
        _panel->setReports(_reports);
    Q_EMIT reportsChanged();
    // Empty bytes, as when no document is open, start no verification and leave the reports empty.
    if (!bytes.isEmpty())
        startDetached(_verify(bytes));
}

QCoro::Task<> VerificationCommands::_verify(QByteArray bytes)
{
    const QPointer<VerificationCommands> self(this);
    // Captured before awaiting so the result can be compared with any change that happens
    // meanwhile.
    const quint64 generation = _generation;
    ++_verifying;
    QList<SignatureReport> reports;
    try {
        QCoro::Task<QList<SignatureReport>> verifying
            = verifyInBackground(bytes, CertificateService::ownCertificates());
        reports = co_await verifying;
    } catch (...) {
        // A file that cannot be read says so when it is opened; it has no signatures to show.
        qCDebug(lcEditor) << "Verifying the signatures failed";
    }
    // Once this object is destroyed, no member may be touched, not even the _verifying count.
    if (!self)
        co_return;
    // Superseded runs lower the count too, so isVerifying stays true only while some run is
    // outstanding.
    --_verifying;
    if (generation != _generation)
        co_return;
    _reports = reports;
    if (_panel)
        _panel->setReports(_reports);
    Q_EMIT reportsChanged();
}

SignaturesPanel *VerificationCommands::showPanel()
{
    // Built once and reused. WA_DeleteOnClose deletes it when closed, which nulls the QPointer, so
    // the next call builds a new one.
    if (!_panel) {
        _panel = new SignaturesPanel(_host);
        _panel->setAttribute(Qt::WA_DeleteOnClose);
        connect(_panel, &SignaturesPanel::fieldRequested, this,
            [this](int row) { startDetached(showField(row)); });
        connect(_panel, &SignaturesPanel::signedVersionRequested, this,
            &VerificationCommands::showSignedVersion);
    }
    _panel->setReports(_reports);
    _panel->show();
    _panel->raise();
    _panel->activateWindow();
    return _panel;
}

QCoro::Task<> VerificationCommands::showField(int row)
{
    if (row < 0 || row >= _reports.size() || !_document.hasDocument())
        co_return;
    const QPointer<VerificationCommands> self(this);
    const qint64 revision = _document.revision();
    const QString name = _reports.at(row).fieldName;
    std::optional<FieldPlace> place;
    try {
        // Reads the current version's bytes and password, not the verified file's, because the
        // field is shown in the current version.
        QCoro::Task<std::optional<FieldPlace>> finding = PdfWorker::run<std::optional<FieldPlace>>(
            [bytes = _document.bytes(), password = _document.password(), name]() {
                PdfDocument document = PdfDocument::load(bytes, password);
                return placeOfField(document, name);
            });
        place = co_await finding;
    } catch (...) {
        qCDebug(lcEditor) << "Finding the signature's field failed";
    }
    // The result is dropped if the document was edited meanwhile, since the place may no longer
    // match.
    if (!self || !place || _document.revision() != revision)
        co_return;
    // Without a view, or with an empty rectangle, it only jumps to the page.
    if (PdfViewerView *view = _viewer.view(); view && !place->rect.isEmpty())
        view->revealArea(place->page, place->rect);
    else
        _viewer.jumpToPage(place->page);
}

SignedVersionDialog *VerificationCommands::showSignedVersion(int row)
{
    // revisionEnd is the length of the prefix of the verified bytes that forms the signed
    // revision; zero or less means there is nothing to show.
    if (row < 0 || row >= _reports.size() || _reports.at(row).revisionEnd <= 0)
        return nullptr;
    const SignatureReport &report = _reports.at(row);
    auto *dialog = new SignedVersionDialog(
        _verified.left(report.revisionEnd), report.signerName, _panel ? _panel.data() : _host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

} // namespace papyrion
