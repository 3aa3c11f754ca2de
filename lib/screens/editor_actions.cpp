/*
 * Builds the editor's actions from one table of rows, one row per command, giving each its icon
 * name, text, shortcuts, the state it needs, the tool it needs, checkability, toolbar button name,
 * tip and handler. The constructor makes a QAction for each row, files it under the command's
 * number, puts its shortcuts on the host window and connects its handler. It then listens to the
 * document controller, the runner's inspection and current page, the placement mode and the tool
 * refresh, and each of these reruns _updateStates. _updateStates turns each row's need, tool and
 * the document's read-only state into the action's enabled state, tooltip and disabled hint, and
 * the placement mode into the checked state of sign, stamp and note. Handlers of asynchronous
 * commands hand their tasks to startDetached, so the click returns at once.
 */
#include "screens/editor_actions.h"

#include "screens/conversion_commands.h"
#include "screens/document_commands.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_core.h"
#include "screens/outline_commands.h"
#include "screens/page_commands.h"
#include "screens/placement_commands.h"
#include "screens/signing_commands.h"
#include "services/document_controller.h"
#include "services/tools.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/start_detached.h"

#include <QAction>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace papyrion {

namespace {

// The key with modifiers, as the platform spells it: on macOS both with Command and with Control
// when withControlToo, else with Command alone; elsewhere with Ctrl. Qt calls Command "Ctrl" and
// the macOS Control key "Meta".
QList<QKeySequence> commandKeys(
    Qt::Key key, Qt::KeyboardModifiers extra = {}, bool withControlToo = true)
{
    // The first sequence always uses Qt's Control modifier, which is Command on macOS, plus extra.
    // For example, commandKeys(Qt::Key_Z, Qt::ShiftModifier) gives Command+Shift+Z and
    // Control+Shift+Z on macOS, and Ctrl+Shift+Z elsewhere.
    QList<QKeySequence> keys {QKeySequence(QKeyCombination(Qt::ControlModifier | extra, key))};
#ifdef Q_OS_MACOS
    // The table passes false for G, W and Q, so those get only the Command form on macOS.
    if (withControlToo)
        keys.append(QKeySequence(QKeyCombination(Qt::MetaModifier | extra, key)));
#else
    // Off macOS the flag changes nothing; this only silences the unused-parameter warning.
    Q_UNUSED(withControlToo)
#endif
    return keys;
}

// Ctrl+{key}: the Control key on every platform.
QKeySequence controlKey(Qt::Key key)
{
#ifdef Q_OS_MACOS
    // On macOS, Meta is the physical Control key, so redo's extra Ctrl+Y is Control+Y there and
    // not Command+Y.
    return QKeySequence(QKeyCombination(Qt::MetaModifier, key));
#else
    return QKeySequence(QKeyCombination(Qt::ControlModifier, key));
#endif
}

// The commands that leave the document as it is: they stay enabled on a document that can only
// be read. Every other command that needs a document changes it.
bool readsOnly(EditorCommand command)
{
    using C = EditorCommand;
    // Built once, on first call. Save is not in the set, so on a read-only document it is refused
    // with the read-only sentence. Commands whose need is nothing are never refused, whether
    // listed or not.
    static const QSet<C> reading {C::undo, C::redo, C::versionHistory, C::open, C::saveAs,
        C::closeDocument, C::leavePlacement, C::extractText, C::exportText, C::exportImages,
        C::runOcr, C::certificates, C::zoomOut, C::zoomIn, C::fitWidth, C::fitPage, C::actualSize,
        C::toggleThumbnails, C::toggleBookmarks, C::toggleSidebar, C::goToPage, C::find,
        C::findNext, C::findPrevious, C::print, C::quit};
    // Any command not listed here that needs something counts as changing the document.
    return reading.contains(command);
}

// Only tesseract has a hint. ActionTool::none and any other tool give an empty string, which
// leaves no disabled hint.
QString toolHint(ActionTool tool)
{
    return tool == ActionTool::tesseract ? QStringLiteral("Needs tesseract") : QString();
}

// The row's tipText wins over its menu text when set, and the first shortcut is appended, as in
// "Go to page (Ctrl+G)".
QString tipOf(const EditorActionRow &row)
{
    return EditorActions::toolTip(row.tipText.isEmpty() ? row.text : row.tipText, row.keys);
}

} // namespace

// Each inner list is one toolbar group, in the order shown. Every command listed here must have a
// row in the table, because action() looks it up by its number.
QList<QList<EditorCommand>> editorToolbarGroups()
{
    using C = EditorCommand;
    return {
        {C::undo, C::redo, C::versionHistory},
        {C::open, C::save, C::saveAs},
        {C::merge, C::rotatePage, C::deleteCurrentPage, C::sign},
        {C::zoomOut, C::zoomIn},
        {C::toggleThumbnails, C::toggleBookmarks, C::toggleSidebar},
    };
}

// Each section is a title and its commands, in order. versionHistory and saveAs also appear in the
// toolbar groups, so the same QAction is shown in both places.
QList<EditorSidebarSection> editorSidebarSections()
{
    using C = EditorCommand;
    return {
        {QStringLiteral("Organise"),
            {C::merge, C::rotatePage, C::rotateAll, C::deletePages, C::extractPages,
                C::insertBlankPage, C::movePageUp, C::movePageDown, C::addBookmark}},
        {QStringLiteral("Annotate"),
            {C::sign, C::stamp, C::note, C::highlight, C::underline, C::strikethrough,
                C::clearAnnotations}},
        {QStringLiteral("Convert"),
            {C::fillForm, C::extractText, C::exportText, C::exportImages, C::runOcr,
                C::makeSearchable}},
        {QStringLiteral("Finish"),
            {C::addWatermark, C::compress, C::protect, C::removePassword, C::certificates,
                C::versionHistory, C::saveAs, C::closeDocument}},
    };
}

// A row's fields come in this order: id, icon name, text, keys, need, tool, checkable, button
// name, tip text, handler. Rows that stop early leave the remaining fields at their defaults,
// which includes an empty handler.
std::vector<EditorActionRow> EditorActions::_table() const
{
    using C = EditorCommand;
    using N = ActionNeed;
    // Handlers capture this copy of the target pointers by value, not this, so they need only the
    // targets to outlive the actions.
    const EditorCommandTargets t = _targets;
    // Gives the three text-markup rows one handler shape. The kind and its label are captured per
    // row and passed to markSelection, which runs detached.
    const auto mark = [t](MarkupKind kind, const QString &label) {
        return [t, kind, label] { startDetached(t.markup->markSelection(kind, label)); };
    };
    // QKeySequence has no standard key for going to a page.
    const QList<QKeySequence> goToPageKeys = commandKeys(Qt::Key_G, {}, false);
    // Where the platform's find-next key is also the go-to-page key, going to a page keeps it;
    // Enter in the find bar still finds the next match.
    QList<QKeySequence> findNextKeys = QKeySequence::keyBindings(QKeySequence::FindNext);
    // Every go-to-page sequence is taken out of the platform's FindNext bindings. For example,
    // where FindNext lists Ctrl+G, that sequence is left only to go to page, so no two actions
    // share it.
    for (const QKeySequence &key : goToPageKeys)
        findNextKeys.removeAll(key);

    // clang-format off
    return {
        {C::undo, "undo", QStringLiteral("Undo"), commandKeys(Qt::Key_Z), N::undo, {}, false,
            "undoButton", {}, [t] { t.runner->undo(); }},
        {C::redo, "redo", QStringLiteral("Redo"),
            commandKeys(Qt::Key_Z, Qt::ShiftModifier) << controlKey(Qt::Key_Y), N::redo, {}, false,
            "redoButton", {}, [t] { t.runner->redo(); }},
        {C::versionHistory, "history", QStringLiteral("Version history"), {}, N::history, {},
            false, "historyButton", {}, [t] { t.runner->showVersionHistory(); }},
        {C::open, "folder_open", QStringLiteral("Open PDF"), commandKeys(Qt::Key_O), N::nothing,
            {}, false, "openButton", {}, [t] { startDetached(t.documents->openFile()); }},
        {C::save, "save", QStringLiteral("Save"), commandKeys(Qt::Key_S), N::document, {}, false,
            "saveButton", {}, [t] { startDetached(t.documents->save()); }},
        {C::saveAs, "save_as", QStringLiteral("Save as..."),
            commandKeys(Qt::Key_S, Qt::ShiftModifier), N::document, {}, false, "saveAsButton", {},
            [t] { startDetached(t.documents->saveAs()); }},
        {C::closeDocument, "close", QStringLiteral("Close document"),
            commandKeys(Qt::Key_W, {}, false), N::document, {}, false, nullptr, {},
            [t] { startDetached(t.documents->closeDocument()); }},
        {C::merge, "merge_type", QStringLiteral("Merge with another PDF"), {}, N::document, {},
            false, "mergeButton", {}, [t] { startDetached(t.documents->mergeWith()); }},

        {C::rotatePage, "rotate_right", QStringLiteral("Rotate current page"), {}, N::document, {},
            false, "rotateButton", {}, [t] { startDetached(t.pages->rotatePage()); }},
        {C::rotateAll, "rotate_90_degrees_ccw", QStringLiteral("Rotate every page"), {},
            N::document, {}, false, nullptr, {}, [t] { startDetached(t.pages->rotateAll()); }},
        {C::deletePages, "delete_outline", QStringLiteral("Delete pages..."), {}, N::document, {},
            false, nullptr, {}, [t] { startDetached(t.pages->deletePages()); }},
        {C::extractPages, "call_split", QStringLiteral("Extract pages..."), {}, N::document, {},
            false, nullptr, {}, [t] { startDetached(t.pages->extractPages()); }},
        {C::insertBlankPage, "note_add", QStringLiteral("Insert blank page"), {}, N::document, {},
            false, nullptr, {}, [t] { startDetached(t.pages->insertBlankPage()); }},
        {C::movePageUp, "arrow_upward", QStringLiteral("Move page up"), {}, N::pageBefore, {},
            false, nullptr, {}, [t] { startDetached(t.pages->movePage(-1)); }},
        {C::movePageDown, "arrow_downward", QStringLiteral("Move page down"), {}, N::pageAfter, {},
            false, nullptr, {}, [t] { startDetached(t.pages->movePage(1)); }},
        {C::deleteCurrentPage, "delete_outline", QStringLiteral("Delete current page"), {},
            N::document, {}, false, "deletePageButton", {},
            [t] { startDetached(t.pages->deleteCurrentPage()); }},

        {C::sign, "draw", QStringLiteral("Sign document"), {}, N::document, {}, true, "signButton",
            {}, [t] { startDetached(t.placement->startSignature()); }},
        {C::stamp, "approval", QStringLiteral("Stamp"), {}, N::document, {}, true, nullptr, {},
            [t] { startDetached(t.placement->startStamp()); }},
        {C::note, "sticky_note_2", QStringLiteral("Add note"), {}, N::document, {}, true, nullptr,
            {}, [t] { t.placement->startNote(); }},
        // Escape only while placing (the action is disabled otherwise), so it reaches other
        // controls.
        {C::leavePlacement, "close", QStringLiteral("Stop placing"),
            {QKeySequence(Qt::Key_Escape)}, N::placing, {}, false, nullptr, {},
            [t] { t.placement->reset(); }},
        {C::highlight, "border_color", QStringLiteral("Highlight selection"), {}, N::document, {},
            false, nullptr, {}, mark(MarkupKind::highlight, QStringLiteral("Highlight"))},
        {C::underline, "format_underlined", QStringLiteral("Underline selection"), {}, N::document,
            {}, false, nullptr, {}, mark(MarkupKind::underline, QStringLiteral("Underline"))},
        {C::strikethrough, "format_strikethrough", QStringLiteral("Strike through selection"), {},
            N::document, {}, false, nullptr, {},
            mark(MarkupKind::strikethrough, QStringLiteral("Strike through"))},
        {C::clearAnnotations, "layers_clear", QStringLiteral("Remove all annotations"), {},
            N::annotations, {}, false, nullptr, {},
            [t] { startDetached(t.markup->clearAnnotations()); }},

        {C::fillForm, "fact_check", QStringLiteral("Fill form..."), {}, N::document, {}, false,
            nullptr, {}, [t] { startDetached(t.markup->fillForm()); }},
        {C::extractText, "article", QStringLiteral("Extract text"), {}, N::document, {}, false,
            nullptr, {}, [t] { startDetached(t.conversion->extractText()); }},
        {C::exportText, "text_snippet", QStringLiteral("Export text (.txt)"), {}, N::document, {},
            false, nullptr, {}, [t] { startDetached(t.conversion->exportText()); }},
        {C::exportImages, "image", QStringLiteral("Export pages as PNG"), {}, N::document, {},
            false, nullptr, {},
            [t] { startDetached(t.conversion->exportImages()); }},
        {C::runOcr, "document_scanner", QStringLiteral("OCR (recognise text)"), {}, N::document,
            ActionTool::tesseract, false, nullptr, {},
            [t] { startDetached(t.conversion->runOcr()); }},
        {C::makeSearchable, "manage_search", QStringLiteral("Make text searchable"), {},
            N::document, ActionTool::tesseract, false, nullptr, {},
            [t] { startDetached(t.conversion->makeSearchable()); }},
        {C::addWatermark, "branding_watermark", QStringLiteral("Add watermark..."), {},
            N::document, {}, false, nullptr, {},
            [t] { startDetached(t.markup->addWatermark()); }},
        {C::compress, "compress", QStringLiteral("Compress"), {}, N::document, {}, false, nullptr,
            {}, [t] { startDetached(t.markup->compress()); }},
        {C::protect, "lock_outline", QStringLiteral("Protect with a password..."), {}, N::document,
            {}, false, nullptr, {}, [t] { startDetached(t.markup->protect()); }},
        {C::removePassword, "lock_open", QStringLiteral("Remove password"), {}, N::encrypted, {},
            false, nullptr, {}, [t] { startDetached(t.markup->removePassword()); }},
        {C::certificates, "workspace_premium", QStringLiteral("Signing certificates..."), {},
            N::nothing, {}, false, nullptr, {},
            [t] { startDetached(t.signing->manageCertificates()); }},

        {C::zoomOut, "zoom_out", QStringLiteral("Zoom out"), {}, N::document, {}, false,
            "zoomOutButton"},
        {C::zoomIn, "zoom_in", QStringLiteral("Zoom in"), {}, N::document, {}, false,
            "zoomInButton"},
        {C::toggleThumbnails, "view_sidebar", QStringLiteral("Toggle page thumbnails"), {},
            N::document, {}, true, "thumbnailsButton"},
        {C::fitWidth, "swap_horiz", QStringLiteral("Fit width"), commandKeys(Qt::Key_1), N::document,
            {}, false, nullptr, {}, [t] { t.viewer->fitWidth(); }},
        {C::fitPage, "crop_portrait", QStringLiteral("Fit page"), commandKeys(Qt::Key_2), N::document,
            {}, false, nullptr, {}, [t] { t.viewer->fitPage(); }},
        {C::actualSize, "crop_free", QStringLiteral("Actual size"), commandKeys(Qt::Key_0),
            N::document, {}, false, nullptr, {}, [t] { t.viewer->setZoomPercent(100); }},
        {C::toggleBookmarks, "bookmarks", QStringLiteral("Toggle bookmarks"), {}, N::document, {},
            true, "bookmarksButton"},
        {C::addBookmark, "bookmark_border", QStringLiteral("Add bookmark"), commandKeys(Qt::Key_D),
            N::document, {}, false, nullptr, QStringLiteral("Add a bookmark for this page"),
            [t] { startDetached(t.outline->addForCurrentPage()); }},
        {C::toggleSidebar, "menu_open", QStringLiteral("Toggle the tools panel"), {}, N::nothing,
            {}, true, "toolsPanelButton"},
        {C::goToPage, "tag", QStringLiteral("Go to page..."), goToPageKeys, N::document, {}, false,
            nullptr, QStringLiteral("Go to page")},
        {C::find, "search", QStringLiteral("Find..."),
            QKeySequence::keyBindings(QKeySequence::Find), N::document, {}, false, nullptr,
            QStringLiteral("Find in document")},
        {C::findNext, "keyboard_arrow_down", QStringLiteral("Find next"), findNextKeys,
            N::document},
        {C::findPrevious, "keyboard_arrow_up", QStringLiteral("Find previous"),
            QKeySequence::keyBindings(QKeySequence::FindPrevious), N::document},
        {C::print, "print", QStringLiteral("Print..."),
            QKeySequence::keyBindings(QKeySequence::Print), N::document, {}, false, nullptr,
            QStringLiteral("Print")},
        {C::quit, "exit_to_app", QStringLiteral("Quit"), commandKeys(Qt::Key_Q, {}, false),
            N::nothing},
    };
    // clang-format on
}

// _table reads _targets, so _rows can only be built after _targets is set. This holds only while
// _rows is declared after _targets.
EditorActions::EditorActions(EditorCore &core)
    : _tools(core.context().tools)
    , _targets {&core.document(), &core.runner(), &core.documents(), &core.pages(),
          &core.placement(), &core.markup(), &core.conversion(), &core.signing(), &core.outline(),
          &core.viewerController()}
    , _rows(_table())
{
    const EditorCommandTargets &targets = _targets;
    // The context's host may be null. The shortcuts are then not added to any widget.
    QWidget *shortcutScope = core.context().host;
    for (const EditorActionRow &row : _rows) {
        // Each action is parented to this object and lives as long as it does.
        auto *made = new QAction(row.text, this);
        // The icon is passed by name in a dynamic property and not as a QIcon.
        made->setProperty("iconName", QString::fromLatin1(row.iconName));
        made->setToolTip(tipOf(row));
        made->setCheckable(row.checkable);
        // This is only the initial hint. _updateStates, called at the end of the constructor, sets
        // the hint again for every row.
        made->setProperty("disabledHint", toolHint(row.tool));
        // A row with no keys gets no shortcut and is not added to the host. With
        // Qt::WindowShortcut on the host, a key works anywhere in the host's window, even when the
        // action is in no visible menu or toolbar.
        if (!row.keys.isEmpty()) {
            made->setShortcuts(row.keys);
            made->setShortcutContext(Qt::WindowShortcut);
            if (shortcutScope)
                shortcutScope->addAction(made);
        }
        // Rows without a handler (zoom in and out, the toggles, go to page, find, find next and
        // previous, print, quit) get no connection here.
        if (row.handler)
            connect(made, &QAction::triggered, this, row.handler);
        // The command's number is the slot. at() throws for a number outside _actions, and a
        // second row with the same id would replace the first row's action in that slot.
        _actions.at(int(row.id)) = made;
    }
    // Checks that no slot was left null, that is, that the table has a row for every slot of
    // _actions.
    Q_ASSERT(std::find(_actions.cbegin(), _actions.cend(), nullptr) == _actions.cend());
    // The sign, stamp and note actions show the placement mode; a click starts placing anew.
    for (EditorCommand command : {EditorCommand::sign, EditorCommand::stamp, EditorCommand::note})
        connect(action(command), &QAction::triggered, this, &EditorActions::_updateStates);

    // Each of these signals reruns the full update of every action. None of them passes which
    // state changed.
    connect(targets.document, &DocumentController::changed, this, &EditorActions::_updateStates);
    connect(targets.runner, &EditRunner::infoChanged, this, &EditorActions::_updateStates);
    connect(targets.runner, &EditRunner::currentPageChanged, this, &EditorActions::_updateStates);
    connect(targets.placement, &PlacementCommands::changed, this, &EditorActions::_updateStates);
    connect(&_tools, &Tools::refreshed, this, &EditorActions::_updateStates);
    // Sets the enabled, tooltip, hint and checked state once before any signal arrives.
    _updateStates();
}

// Only the first key is shown, in the platform's native spelling. With no keys the text is
// returned unchanged.
QString EditorActions::toolTip(const QString &text, const QList<QKeySequence> &keys)
{
    if (keys.isEmpty())
        return text;
    return QStringLiteral("%1 (%2)").arg(text, keys.first().toString(QKeySequence::NativeText));
}

// Returns the first matching row's button name, or an empty string when the row has none, such as
// closeDocument.
QString EditorActions::buttonName(EditorCommand command) const
{
    for (const EditorActionRow &row : _rows) {
        if (row.id == command && row.buttonName)
            return QString::fromLatin1(row.buttonName);
    }
    return {};
}

// Keeps the order of commands and repeats an action when its command is listed twice.
QList<QAction *> EditorActions::actions(const QList<EditorCommand> &commands) const
{
    QList<QAction *> list;
    for (EditorCommand command : commands)
        list.append(action(command));
    return list;
}

// Each need is checked against live state on every update. Nothing here is cached.
bool EditorActions::_isMet(ActionNeed need) const
{
    const DocumentController &document = *_targets.document;
    const bool open = document.hasDocument();
    switch (need) {
    case ActionNeed::nothing:
        return true;
    case ActionNeed::document:
        return open;
    case ActionNeed::pageBefore:
        // False on the first page. currentPage() is the pending restore page while one is pending,
        // so the move buttons follow the page the viewer is coming back to.
        return open && _targets.runner->currentPage() > PageIndex(0);
    case ActionNeed::pageAfter:
        // False once the current page's number reaches the page count. For example, with 5 pages
        // this is false when number() is 5.
        return open && _targets.runner->currentPage().number() < document.pageCount();
    case ActionNeed::annotations: {
        const std::optional<DocumentInfo> &info = _targets.runner->info();
        // Until an inspection exists (info() is none), remove-all-annotations stays off even on an
        // open document.
        return open && info && info->annotationCount > 0;
    }
    case ActionNeed::undo:
        // Undo and redo, and the history need below, do not check hasDocument: they go only by the
        // controller's versions.
        return document.canUndo();
    case ActionNeed::redo:
        return document.canRedo();
    case ActionNeed::history:
        // A single version has nothing to go back to, so the history needs at least two.
        return document.versionCount() >= 2;
    case ActionNeed::placing:
        return _targets.placement->isPlacing();
    case ActionNeed::encrypted: {
        const std::optional<DocumentInfo> &info = _targets.runner->info();
        // Like annotations, this stays false until the runner has an inspection that reports
        // encryption.
        return open && info && info->encrypted;
    }
    }
    // This is reached only for a value outside the enumerators handled above, and the need then
    // counts as unmet.
    return false;
}

void EditorActions::_updateStates()
{
    // The tool status is taken once per update, not once per row.
    const ToolStatus tools = _tools.status();
    // isReadOnly alone could still see the closed document's inspection, so hasDocument gates it.
    const bool readOnly = _targets.document->hasDocument() && _targets.runner->isReadOnly();
    for (const EditorActionRow &row : _rows) {
        // Any row that names a tool, whichever tool it is, is gated by OCR availability.
        const bool toolFound = row.tool == ActionTool::none || tools.ocrAvailable;
        // On a document that can only be read, the commands that would change it say why
        // they are off.
        const bool refused = readOnly && row.needs != ActionNeed::nothing && !readsOnly(row.id);
        // The read-only sentence replaces both the tool hint and the normal tip, so a refused
        // command's tooltip explains the refusal rather than the command.
        QAction *made = action(row.id);
        made->setProperty(
            "disabledHint", refused ? EditRunner::readOnlySentence() : toolHint(row.tool));
        made->setToolTip(refused ? EditRunner::readOnlySentence() : tipOf(row));
        // For example, runOcr on a read-only document is in the reading set and is not refused, so
        // it is enabled when OCR is available. removePassword there is refused and shows the
        // read-only sentence.
        made->setEnabled(toolFound && !refused && _isMet(row.needs));
    }
    // The checked state is set after the loop, and only for sign, stamp and note. The other
    // checkable toggles keep whatever state their clicks gave them.
    const PlacementMode mode = _targets.placement->mode();
    action(EditorCommand::sign)->setChecked(mode == PlacementMode::signature);
    action(EditorCommand::stamp)->setChecked(mode == PlacementMode::stamp);
    action(EditorCommand::note)->setChecked(mode == PlacementMode::note);
}

} // namespace papyrion
