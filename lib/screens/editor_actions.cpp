#include "screens/editor_actions.h"

#include "screens/conversion_commands.h"
#include "screens/document_commands.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/page_commands.h"
#include "screens/placement_commands.h"
#include "screens/signing_commands.h"
#include "services/document_controller.h"
#include "services/tools.h"
#include "start_detached.h"

#include <QAction>
#include <QWidget>

namespace papyrion {

namespace {

// The key with modifiers, as the platform spells it: on macOS both with Command and with Control
// when withControlToo, else with Command alone; elsewhere with Ctrl. Qt calls Command "Ctrl" and
// the macOS Control key "Meta".
QList<QKeySequence> commandKeys(
    Qt::Key key, Qt::KeyboardModifiers extra = {}, bool withControlToo = true)
{
    QList<QKeySequence> keys {QKeySequence(QKeyCombination(Qt::ControlModifier | extra, key))};
#ifdef Q_OS_MACOS
    if (withControlToo)
        keys.append(QKeySequence(QKeyCombination(Qt::MetaModifier | extra, key)));
#else
    Q_UNUSED(withControlToo)
#endif
    return keys;
}

// Ctrl+{key}: the Control key on every platform.
QKeySequence controlKey(Qt::Key key)
{
#ifdef Q_OS_MACOS
    return QKeySequence(QKeyCombination(Qt::MetaModifier, key));
#else
    return QKeySequence(QKeyCombination(Qt::ControlModifier, key));
#endif
}

} // namespace

EditorActions::EditorActions(
    Tools &tools, const EditorCommandTargets &targets, QWidget *shortcutScope, QObject *parent)
    : QObject(parent)
    , _tools(tools)
    , _targets(targets)
{
    const EditorCommandTargets t = targets;
    const auto on
        = [this](QAction *action, auto slot) { connect(action, &QAction::triggered, this, slot); };

    on(make(EditorCommand::undo, "undo", QStringLiteral("Undo"),
           QStringLiteral("Undo (Cmd/Ctrl+Z)")),
        [t] { t.runner->undo(); });
    on(make(EditorCommand::redo, "redo", QStringLiteral("Redo"),
           QStringLiteral("Redo (Cmd/Ctrl+Shift+Z)")),
        [t] { t.runner->redo(); });
    on(make(EditorCommand::versionHistory, "history", QStringLiteral("Version history")),
        [t] { t.runner->showVersionHistory(); });
    on(make(EditorCommand::open, "folder_open", QStringLiteral("Open PDF"),
           QStringLiteral("Open PDF (Cmd/Ctrl+O)")),
        [t] { startDetached(t.documents->openFile()); });
    on(make(EditorCommand::save, "save", QStringLiteral("Save"),
           QStringLiteral("Save (Cmd/Ctrl+S)")),
        [t] { startDetached(t.documents->save()); });
    on(make(EditorCommand::saveAs, "save_as", QStringLiteral("Save as..."),
           QStringLiteral("Save as... (Cmd/Ctrl+Shift+S)")),
        [t] { startDetached(t.documents->saveAs()); });
    on(make(EditorCommand::closeDocument, "close", QStringLiteral("Close document")),
        [t] { startDetached(t.documents->closeDocument()); });
    on(make(EditorCommand::merge, "merge_type", QStringLiteral("Merge with another PDF")),
        [t] { startDetached(t.documents->mergeWith()); });

    on(make(EditorCommand::rotatePage, "rotate_right", QStringLiteral("Rotate current page")),
        [t] { startDetached(t.pages->rotatePage()); });
    on(make(EditorCommand::rotateAll, "rotate_90_degrees_ccw", QStringLiteral("Rotate every page")),
        [t] { startDetached(t.pages->rotateAll()); });
    on(make(EditorCommand::deletePages, "delete_outline", QStringLiteral("Delete pages...")),
        [t] { startDetached(t.pages->deletePages()); });
    on(make(EditorCommand::extractPages, "call_split", QStringLiteral("Extract pages...")),
        [t] { startDetached(t.pages->extractPages()); });
    on(make(EditorCommand::insertBlankPage, "note_add", QStringLiteral("Insert blank page")),
        [t] { startDetached(t.pages->insertBlankPage()); });
    on(make(EditorCommand::movePageUp, "arrow_upward", QStringLiteral("Move page up")),
        [t] { startDetached(t.pages->movePage(-1)); });
    on(make(EditorCommand::movePageDown, "arrow_downward", QStringLiteral("Move page down")),
        [t] { startDetached(t.pages->movePage(1)); });
    on(make(EditorCommand::deleteCurrentPage, "delete_outline",
           QStringLiteral("Delete current page")),
        [t] { startDetached(t.pages->deleteCurrentPage()); });

    on(make(EditorCommand::sign, "draw", QStringLiteral("Sign document")),
        [t] { startDetached(t.placement->startSignature()); });
    on(make(EditorCommand::stamp, "approval", QStringLiteral("Stamp")),
        [t] { startDetached(t.placement->startStamp()); });
    on(make(EditorCommand::note, "sticky_note_2", QStringLiteral("Add note")),
        [t] { t.placement->startNote(); });
    on(make(EditorCommand::leavePlacement, "close", QStringLiteral("Stop placing")),
        [t] { t.placement->reset(); });
    on(make(EditorCommand::highlight, "border_color", QStringLiteral("Highlight selection")), [t] {
        startDetached(t.markup->markSelection(MarkupKind::highlight, QStringLiteral("Highlight")));
    });
    on(make(EditorCommand::underline, "format_underlined", QStringLiteral("Underline selection")),
        [t] {
            startDetached(
                t.markup->markSelection(MarkupKind::underline, QStringLiteral("Underline")));
        });
    on(make(EditorCommand::strikethrough, "format_strikethrough",
           QStringLiteral("Strike through selection")),
        [t] {
            startDetached(t.markup->markSelection(
                MarkupKind::strikethrough, QStringLiteral("Strike through")));
        });
    on(make(EditorCommand::clearAnnotations, "layers_clear",
           QStringLiteral("Remove all annotations")),
        [t] { startDetached(t.markup->clearAnnotations()); });

    on(make(EditorCommand::fillForm, "fact_check", QStringLiteral("Fill form...")),
        [t] { startDetached(t.markup->fillForm()); });
    on(make(EditorCommand::extractText, "article", QStringLiteral("Extract text")),
        [t] { startDetached(t.conversion->extractText()); });
    on(make(EditorCommand::exportText, "text_snippet", QStringLiteral("Export text (.txt)")),
        [t] { startDetached(t.conversion->exportText()); });
    on(make(EditorCommand::exportImages, "image", QStringLiteral("Export pages as PNG")),
        [t] { startDetached(t.conversion->exportImages()); });
    on(make(EditorCommand::runOcr, "document_scanner", QStringLiteral("OCR (recognise text)")),
        [t] { startDetached(t.conversion->runOcr()); });
    on(make(EditorCommand::addWatermark, "branding_watermark", QStringLiteral("Add watermark...")),
        [t] { startDetached(t.markup->addWatermark()); });
    on(make(EditorCommand::compress, "compress", QStringLiteral("Compress")),
        [t] { startDetached(t.markup->compress()); });
    on(make(EditorCommand::protect, "lock_outline", QStringLiteral("Protect with a password...")),
        [t] { startDetached(t.markup->protect()); });
    on(make(EditorCommand::certificates, "workspace_premium",
           QStringLiteral("Signing certificates...")),
        [t] { startDetached(t.signing->manageCertificates()); });

    make(EditorCommand::zoomOut, "zoom_out", QStringLiteral("Zoom out"));
    make(EditorCommand::zoomIn, "zoom_in", QStringLiteral("Zoom in"));
    make(EditorCommand::toggleThumbnails, "view_sidebar", QStringLiteral("Toggle page thumbnails"));
    make(EditorCommand::toggleSidebar, "menu_open", QStringLiteral("Toggle the tools panel"));
    make(EditorCommand::goToPage, "tag", QStringLiteral("Go to page..."),
        QStringLiteral("Go to page (Cmd/Ctrl+G)"));
    make(EditorCommand::find, "search", QStringLiteral("Find..."),
        QStringLiteral("Find in document (Cmd/Ctrl+F)"));
    make(EditorCommand::findNext, "keyboard_arrow_down", QStringLiteral("Find next"));
    make(EditorCommand::findPrevious, "keyboard_arrow_up", QStringLiteral("Find previous"));
    make(EditorCommand::print, "print", QStringLiteral("Print..."),
        QStringLiteral("Print (Cmd/Ctrl+P)"));
    for (EditorCommand command : {EditorCommand::sign, EditorCommand::stamp, EditorCommand::note,
             EditorCommand::toggleThumbnails, EditorCommand::toggleSidebar})
        action(command)->setCheckable(true);
    // The sign, stamp and note actions show the placement mode; a click starts placing anew.
    for (EditorCommand command : {EditorCommand::sign, EditorCommand::stamp, EditorCommand::note})
        connect(action(command), &QAction::triggered, this, [this] { updateStates(); });
    action(EditorCommand::exportImages)
        ->setProperty("disabledHint", QStringLiteral("Needs poppler"));
    action(EditorCommand::runOcr)->setProperty("disabledHint", QStringLiteral("Needs tesseract"));

    action(EditorCommand::open)->setShortcuts(commandKeys(Qt::Key_O));
    action(EditorCommand::save)->setShortcuts(commandKeys(Qt::Key_S));
    action(EditorCommand::saveAs)->setShortcuts(commandKeys(Qt::Key_S, Qt::ShiftModifier));
    action(EditorCommand::closeDocument)->setShortcuts(commandKeys(Qt::Key_W, {}, false));
    action(EditorCommand::undo)->setShortcuts(commandKeys(Qt::Key_Z));
    // QKeySequence has no standard key for going to a page.
    action(EditorCommand::goToPage)->setShortcuts(commandKeys(Qt::Key_G, {}, false));
    action(EditorCommand::find)->setShortcuts(QKeySequence::Find);
    // Where the platform's find-next key is also the go-to-page key, going to a page keeps it;
    // Enter in the find bar still finds the next match.
    QList<QKeySequence> findNextKeys = QKeySequence::keyBindings(QKeySequence::FindNext);
    for (const QKeySequence &key : action(EditorCommand::goToPage)->shortcuts())
        findNextKeys.removeAll(key);
    action(EditorCommand::findNext)->setShortcuts(findNextKeys);
    action(EditorCommand::findPrevious)->setShortcuts(QKeySequence::FindPrevious);
    action(EditorCommand::print)->setShortcuts(QKeySequence::Print);
    action(EditorCommand::redo)
        ->setShortcuts(commandKeys(Qt::Key_Z, Qt::ShiftModifier) << controlKey(Qt::Key_Y));
    // Only while placing (the action is disabled otherwise), so Escape reaches other controls.
    action(EditorCommand::leavePlacement)->setShortcut(QKeySequence(Qt::Key_Escape));
    for (QAction *each : _actions) {
        if (each->shortcuts().isEmpty())
            continue;
        each->setShortcutContext(Qt::WindowShortcut);
        shortcutScope->addAction(each);
    }

    connect(t.document, &DocumentController::changed, this, &EditorActions::updateStates);
    connect(t.runner, &EditRunner::infoChanged, this, &EditorActions::updateStates);
    connect(t.runner, &EditRunner::currentPageChanged, this, &EditorActions::updateStates);
    connect(t.placement, &PlacementCommands::changed, this, &EditorActions::updateStates);
    connect(&tools, &Tools::refreshed, this, &EditorActions::updateStates);
    updateStates();
}

QAction *EditorActions::make(
    EditorCommand command, const char *iconName, const QString &text, const QString &toolTip)
{
    auto *created = new QAction(text, this);
    created->setProperty("iconName", QString::fromLatin1(iconName));
    created->setToolTip(toolTip.isEmpty() ? text : toolTip);
    _actions.at(int(command)) = created;
    return created;
}

void EditorActions::updateStates()
{
    const DocumentController &document = *_targets.document;
    const bool open = document.hasDocument();
    const ToolStatus tools = _tools.status();
    const int page = _targets.runner->currentPage();
    const std::optional<DocumentInfo> &info = _targets.runner->info();
    const PlacementMode mode = _targets.placement->mode();

    const auto set
        = [this](EditorCommand command, bool enabled) { action(command)->setEnabled(enabled); };
    set(EditorCommand::undo, document.currentIndex() >= 1);
    set(EditorCommand::redo, document.currentIndex() < document.versionCount() - 1);
    set(EditorCommand::versionHistory, document.versionCount() >= 2);
    for (EditorCommand command :
        {EditorCommand::save, EditorCommand::saveAs, EditorCommand::closeDocument,
            EditorCommand::merge, EditorCommand::rotatePage, EditorCommand::rotateAll,
            EditorCommand::deletePages, EditorCommand::extractPages, EditorCommand::insertBlankPage,
            EditorCommand::deleteCurrentPage, EditorCommand::sign, EditorCommand::stamp,
            EditorCommand::note, EditorCommand::highlight, EditorCommand::underline,
            EditorCommand::strikethrough, EditorCommand::fillForm, EditorCommand::extractText,
            EditorCommand::exportText, EditorCommand::addWatermark, EditorCommand::compress,
            EditorCommand::protect, EditorCommand::zoomOut, EditorCommand::zoomIn,
            EditorCommand::toggleThumbnails, EditorCommand::goToPage, EditorCommand::find,
            EditorCommand::findNext, EditorCommand::findPrevious, EditorCommand::print})
        set(command, open);
    set(EditorCommand::movePageUp, open && page > 1);
    set(EditorCommand::movePageDown, open && page < document.pageCount());
    set(EditorCommand::clearAnnotations, open && info && info->annotationCount > 0);
    set(EditorCommand::exportImages, open && tools.available);
    set(EditorCommand::runOcr, open && tools.ocrAvailable);
    set(EditorCommand::leavePlacement, mode != PlacementMode::none);

    action(EditorCommand::sign)->setChecked(mode == PlacementMode::signature);
    action(EditorCommand::stamp)->setChecked(mode == PlacementMode::stamp);
    action(EditorCommand::note)->setChecked(mode == PlacementMode::note);
}

} // namespace papyrion
