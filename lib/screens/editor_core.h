#pragma once

#include "screens/editor_context.h"

#include <memory>

class QWidget;

namespace papyrion {

class AnnotationCommands;
class ConversionCommands;
class DocumentCommands;
class DocumentController;
class DocumentIO;
class EditRunner;
class EditorActions;
class FindCommands;
class FormCommands;
class OutlineCommands;
class PageCommands;
class PdfViewerController;
class PlacementCommands;
class PrintCommands;
class SigningCommands;
class ThumbnailCommands;
class Tools;
class VerificationCommands;

// The editor without its widgets: the open document, the viewer's controller, the edit runner,
// every command family and the actions that lead to them. The members are declared in the order
// they depend on each other, so each is made after, and destroyed before, what it uses. A test
// can build one over any widget and run its commands without the editor screen.
//
// tools and host outlive the core; dialogs and toasts are shown over host, and the actions'
// shortcuts work in host's window. Interface thread only.
class EditorCore
{
public:
    EditorCore(Tools &tools, QWidget *host);
    ~EditorCore();
    EditorCore(const EditorCore &) = delete;
    EditorCore &operator=(const EditorCore &) = delete;

    const EditorContext &context() const { return _context; }
    DocumentController &document() const { return *_document; }
    PdfViewerController &viewerController() const { return *_viewerController; }
    EditRunner &runner() const { return *_runner; }
    DocumentIO &documents() const { return *_documents; }
    PageCommands &pages() const { return *_pages; }
    OutlineCommands &outline() const { return *_outline; }
    PlacementCommands &placement() const { return *_placement; }
    DocumentCommands &markup() const { return *_markup; }
    AnnotationCommands &annotations() const { return *_annotations; }
    FormCommands &forms() const { return *_forms; }
    ConversionCommands &conversion() const { return *_conversion; }
    SigningCommands &signing() const { return *_signing; }
    VerificationCommands &verification() const { return *_verification; }
    ThumbnailCommands &thumbnails() const { return *_thumbnails; }
    FindCommands &find() const { return *_find; }
    PrintCommands &printing() const { return *_print; }
    EditorActions &actions() const { return *_actions; }

private:
    std::unique_ptr<DocumentController> _document;
    std::unique_ptr<PdfViewerController> _viewerController;
    std::unique_ptr<EditRunner> _runner;
    EditorContext _context;
    std::unique_ptr<DocumentIO> _documents;
    std::unique_ptr<PageCommands> _pages;
    std::unique_ptr<OutlineCommands> _outline;
    std::unique_ptr<PlacementCommands> _placement;
    std::unique_ptr<DocumentCommands> _markup;
    std::unique_ptr<AnnotationCommands> _annotations;
    std::unique_ptr<FormCommands> _forms;
    std::unique_ptr<ConversionCommands> _conversion;
    std::unique_ptr<SigningCommands> _signing;
    std::unique_ptr<VerificationCommands> _verification;
    std::unique_ptr<ThumbnailCommands> _thumbnails;
    std::unique_ptr<FindCommands> _find;
    std::unique_ptr<PrintCommands> _print;
    // Last: its actions lead to every family above.
    std::unique_ptr<EditorActions> _actions;
};

} // namespace papyrion
