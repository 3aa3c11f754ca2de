#pragma once

#include "pdf/page_index.h"
#include "platform/app_view.h"
#include "platform/window_service.h"
#include "screens/editor_screen.h"
#include "services/tools.h"

#include <QCoroTask>
#include <QMainWindow>
#include <QStringList>
#include <QTest>

class QPushButton;

namespace papyrion::test {

// The editor as the host runs it: a main window holding the library's view, with the window
// service registered and the editor as the view's root, shown and started. File dialogs answer
// "cancelled" until a test puts its own answers in. The editor runs its tools through tools,
// made from the options given (the real environment by default), which outlive the window.
struct EditorHost
{
    Tools tools;
    QMainWindow window;
    AppView *view = new AppView;
    WindowService *service = new WindowService(&window);
    EditorScreen *editor = nullptr;

    // beforeEditor: called with the view before the editor is made, so a test can open the host's
    // end of a channel first, as the host does.
    explicit EditorHost(const std::function<void(AppView *)> &beforeEditor = {});
    explicit EditorHost(
        ToolsOptions toolsOptions, const std::function<void(AppView *)> &beforeEditor = {});
};

// The toasts shown in window, top to bottom, as screen readers name them: "Error. {message}".
QStringList toastsIn(const QWidget &window);
// The action button of the shown toast whose message is message; nullptr when there is none.
QPushButton *toastAction(const QWidget &window, const QString &message);

// The dialog of this type that a command opened over editor; waits for it to show. nullptr when
// none showed within a minute: a dialog may follow work by outside programs (OCR, rendering),
// which takes long on a busy machine, and the wait ends as soon as the dialog shows.
template<typename Dialog> Dialog *openedDialog(EditorScreen &editor)
{
    Dialog *dialog = nullptr;
    const bool opened = QTest::qWaitFor(
        [&] {
            dialog = editor.findChild<Dialog *>();
            return dialog && dialog->isVisible();
        },
        60'000);
    return opened ? dialog : nullptr;
}

// Clicks the button of that object name in dialog; stops the test program when there is none.
void press(QWidget *dialog, const char *button);

// Selects the first occurrence of text on a page of the editor's document, as the current match
// of a search selects it, for the markup commands; false when the page does not hold it.
bool selectText(EditorScreen &editor, const QString &text, PageIndex page);

// Runs the event loop until task ends; a failure it raises fails the check instead of hanging.
[[nodiscard]] bool awaitDone(QCoro::Task<> task);

} // namespace papyrion::test
