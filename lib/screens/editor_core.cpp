/*
 * Builds the editor's document, viewer controller, runner, shared context and every command family
 * in the order they depend on each other, then wires the few hooks between them. Typing still in a
 * form field is committed before saving or printing. When the document is replaced, the page
 * selection, pending placement, text selection, form notices and thumbnails are all cleared.
 */
#include "screens/editor_core.h"

#include "screens/annotation_commands.h"
#include "screens/conversion_commands.h"
#include "screens/document_commands.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "screens/find_commands.h"
#include "screens/form_commands.h"
#include "screens/outline_commands.h"
#include "screens/page_commands.h"
#include "screens/placement_commands.h"
#include "screens/print_commands.h"
#include "screens/signing_commands.h"
#include "screens/thumbnail_commands.h"
#include "screens/verification_commands.h"
#include "services/certificate_service.h"
#include "services/document_controller.h"
#include "widgets/pdf_viewer_controller.h"

namespace papyrion {

// The initialisers must keep the member declaration order. _runner takes pointers to _document and
// _viewerController, and _context dereferences both. FormCommands and ConversionCommands take the
// already built _markup and _documents. The certificate service lives in the context's shared
// pointer.
EditorCore::EditorCore(Tools &tools, QWidget *host)
    : _document(std::make_unique<DocumentController>())
    , _viewerController(std::make_unique<PdfViewerController>())
    , _runner(std::make_unique<EditRunner>(_document.get(), _viewerController.get(), host))
    , _context {*_document, *_runner, tools, std::make_shared<CertificateService>(tools), host}
    , _documents(std::make_unique<DocumentIO>(_context))
    , _pages(std::make_unique<PageCommands>(_context))
    , _outline(std::make_unique<OutlineCommands>(_context))
    , _placement(std::make_unique<PlacementCommands>(_context))
    , _markup(std::make_unique<DocumentCommands>(_context))
    , _annotations(std::make_unique<AnnotationCommands>(_context))
    , _forms(std::make_unique<FormCommands>(_context, *_markup))
    , _conversion(std::make_unique<ConversionCommands>(_context, *_documents))
    , _signing(std::make_unique<SigningCommands>(_context))
    , _verification(std::make_unique<VerificationCommands>(_context, *_viewerController))
    , _thumbnails(std::make_unique<ThumbnailCommands>(_context))
    , _find(std::make_unique<FindCommands>(_context))
    , _print(std::make_unique<PrintCommands>(_context))
    , _actions(std::make_unique<EditorActions>(*this))
{
    // A value still being typed into a field on the page is filled before the document is
    // saved, printed or let go.
    _documents->setBeforeSaving([forms = _forms.get()] { return forms->commitTyping(); });
    _print->setBeforePrinting([forms = _forms.get()] { return forms->commitTyping(); });
    // _pages is the connection's context object, so the connection ends when _pages is destroyed.
    // The lambda reaches the other families through this.
    QObject::connect(_documents.get(), &DocumentIO::documentReplaced, _pages.get(), [this] {
        // What was chosen or placed on the old document means nothing now.
        _pages->setSelectedPages({});
        _placement->reset();
        _markup->clearTextSelection();
        _markup->forgetFormNotices();
        _thumbnails->clear();
    });
}

// Defaulted here, where every family's type is complete, so the unique_ptr members can delete
// them. They go in reverse declaration order, _actions first.
EditorCore::~EditorCore() = default;

} // namespace papyrion
