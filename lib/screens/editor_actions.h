#pragma once

#include <QObject>

#include <array>

class QAction;
class QWidget;

namespace papyrion {

class ConversionCommands;
class DocumentCommands;
class DocumentController;
class DocumentIO;
class EditRunner;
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
    addWatermark,
    compress,
    protect,
    certificates,
    zoomOut,
    zoomIn,
    toggleThumbnails,
    toggleSidebar,
    goToPage,
    find,
    findNext,
    findPrevious,
    print,
};
inline constexpr int editorCommandCount = int(EditorCommand::print) + 1;

// The command objects the actions lead to. All outlive the actions.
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
};

// One QAction per command: icon (the Material Icons name in the property "iconName"), text,
// tooltip with the shortcut, keyboard shortcut and enabled state. The toolbar, the tools sidebar
// and the keyboard share them. A disabled action whose command needs a missing tool carries the
// hint ("Needs poppler") in the property "disabledHint".
//
// Enabled and checked states follow the document, the runner and the placement's change
// signals. The zoom, panel, go-to-page, find and print actions are only made here: the screen
// connects them.
class EditorActions : public QObject
{
    Q_OBJECT

public:
    // The shortcuts work anywhere in shortcutScope's window. The commands that need a tool
    // follow tools' status, read again whenever they are refreshed; tools outlive the actions.
    EditorActions(Tools &tools, const EditorCommandTargets &targets, QWidget *shortcutScope,
        QObject *parent = nullptr);

    QAction *action(EditorCommand command) const { return _actions.at(int(command)); }

private:
    QAction *make(EditorCommand command, const char *iconName, const QString &text,
        const QString &toolTip = {});
    void updateStates();

    Tools &_tools;
    EditorCommandTargets _targets;
    std::array<QAction *, editorCommandCount> _actions {};
};

} // namespace papyrion
