#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QAction;
class QWidget;

namespace papyrion {

class ConversionCommands;
class DocumentCommands;
class DocumentController;
class DocumentIO;
class EditRunner;
class EditorCore;
class OutlineCommands;
class PdfViewerController;
class PageCommands;
class PlacementCommands;
class SigningCommands;
class Tools;

// Every command the editor offers from its toolbar, tools sidebar and keyboard.
enum class EditorCommand {
    undo,
    redo,
    versionHistory,
    open,
    save,
    saveAs,
    closeDocument,
    merge,
    rotatePage,
    rotateAll,
    deletePages,
    extractPages,
    insertBlankPage,
    movePageUp,
    movePageDown,
    deleteCurrentPage,
    sign,
    stamp,
    note,
    leavePlacement,
    highlight,
    underline,
    strikethrough,
    clearAnnotations,
    fillForm,
    extractText,
    exportText,
    exportImages,
    runOcr,
    makeSearchable,
    addWatermark,
    compress,
    protect,
    removePassword,
    certificates,
    zoomOut,
    zoomIn,
    fitWidth,
    fitPage,
    actualSize,
    toggleThumbnails,
    toggleBookmarks,
    addBookmark,
    toggleSidebar,
    goToPage,
    find,
    findNext,
    findPrevious,
    print,
    quit,
};
inline constexpr int editorCommandCount = int(EditorCommand::quit) + 1;

// What an action needs, besides its tool, to be enabled.
enum class ActionNeed {
    nothing,
    document, // an open document
    pageBefore, // an open document with a page before the current one
    pageAfter, // an open document with a page after the current one
    annotations, // an open document with at least one annotation
    undo, // DocumentController::canUndo
    redo, // DocumentController::canRedo
    history, // a version besides the current one
    encrypted, // an open document whose current version is encrypted
    placing, // a note, stamp or signature waiting for its click
};

// The outside tool an action needs; while it is missing the action is disabled and carries the
// hint "Needs {tool}".
enum class ActionTool { none, tesseract };

// One row of the action table: everything about one command in one place.
struct EditorActionRow
{
    EditorCommand id;
    const char *iconName; // a Material Icons name
    QString text;
    // The first one is spelt in the tooltip, as the platform spells it.
    QList<QKeySequence> keys {};
    ActionNeed needs = ActionNeed::document;
    ActionTool tool = ActionTool::none;
    bool checkable = false;
    // The object name of its toolbar button, for actions on the toolbar.
    const char *buttonName = nullptr;
    // The tooltip's words when they are not the text.
    QString tipText {};
    // Runs the command; empty for the actions the screen connects (zoom, panels, find, ...).
    std::function<void()> handler {};
};

// The toolbar, left to right, in groups; the page indicator stands before the last group.
QList<QList<EditorCommand>> editorToolbarGroups();

// A titled section of the tools sidebar.
struct EditorSidebarSection
{
    QString title;
    QList<EditorCommand> commands;
};
QList<EditorSidebarSection> editorSidebarSections();

// The command objects the actions lead to.
struct EditorCommandTargets
{
    DocumentController *document;
    EditRunner *runner;
    DocumentIO *documents;
    PageCommands *pages;
    PlacementCommands *placement;
    DocumentCommands *markup;
    ConversionCommands *conversion;
    SigningCommands *signing;
    OutlineCommands *outline;
    PdfViewerController *viewer;
};

// One QAction per row of the action table: icon (the Material Icons name in the property
// "iconName"), text, tooltip with the first key, keyboard shortcuts, checkable and enabled
// state. The toolbar, the tools sidebar and the keyboard share them. A disabled action whose
// command needs a missing tool carries the hint ("Needs tesseract") in the property
// "disabledHint".
//
// Enabled states follow each row's needs, from the document's, the runner's and the
// placement's change signals; the sign, stamp and note actions are checked while placing their
// item. A command that needs a tool follows the tools' status, read again whenever they are
// refreshed. The actions without a handler (zoom, panels, go-to-page, find, print) are connected by
// the screen.
class EditorActions : public QObject
{
    Q_OBJECT

public:
    // The shortcuts work anywhere in the window of core's host.
    explicit EditorActions(EditorCore &core);

    QAction *action(EditorCommand command) const { return _actions.at(int(command)); }
    // The object name of the command's toolbar button; empty for commands not on the toolbar.
    QString buttonName(EditorCommand command) const;
    QList<QAction *> actions(const QList<EditorCommand> &commands) const;
    // "Undo (Ctrl+Z)" on Linux and Windows, "Undo (⌘Z)" on macOS; text alone without keys.
    static QString toolTip(const QString &text, const QList<QKeySequence> &keys);

private:
    std::vector<EditorActionRow> _table() const;
    bool _isMet(ActionNeed need) const;
    void _updateStates();

    Tools &_tools;
    EditorCommandTargets _targets;
    std::vector<EditorActionRow> _rows;
    std::array<QAction *, editorCommandCount> _actions {};
};

} // namespace papyrion
