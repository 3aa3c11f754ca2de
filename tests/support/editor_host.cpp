/*
 * Sets up the editor the way the host runs it and gives tests small helpers around it. The
 * constructor points the config home at a static temporary folder, builds the window, runs the
 * test's hook on the view before the editor exists, then installs file dialogs that answer with no
 * path. The toast helpers read the visible toast cards from the window, ordered top to bottom, and
 * match them by accessible name. awaitDone drives a coroutine to its end on the event loop and
 * turns a std::exception it raises into a warning and false.
 */
#include "editor_host.h"

#include "pdf/text_search.h"
#include "screens/document_commands.h"
#include "screens/document_io.h"
#include "services/document_controller.h"

#include "widgets/toast_layer.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace papyrion::test {

namespace {

QCoro::Task<std::optional<QString>> cancelledPick(QWidget *)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> cancelledSave(QWidget *, QString, QString)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> cancelledFolder(QWidget *)
{
    co_return std::nullopt;
}

// Hidden cards are skipped; sorting by y gives the top-to-bottom order that toastsIn and
// toastAction both report.
QList<ToastCard *> cardsIn(const QWidget &window)
{
    QList<ToastCard *> cards;
    for (ToastCard *card : window.findChildren<ToastCard *>()) {
        if (card->isVisible())
            cards.append(card);
    }
    std::sort(cards.begin(), cards.end(),
        [](const ToastCard *a, const ToastCard *b) { return a->y() < b->y(); });
    return cards;
}

// Only std::exception is caught, so waitFor gets false and a warning instead of the error;
// exceptions of other types still leave the coroutine.
QCoro::Task<bool> finishes(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
        co_return true;
    } catch (const std::exception &error) {
        qWarning("The task failed: %s", error.what());
        co_return false;
    }
}

} // namespace

EditorHost::EditorHost(const std::function<void(AppView *)> &beforeEditor)
    : EditorHost(ToolsOptions {}, beforeEditor)
{ }

EditorHost::EditorHost(
    ToolsOptions toolsOptions, const std::function<void(AppView *)> &beforeEditor)
    : tools(std::move(toolsOptions))
{
    // What the editor remembers between runs goes to a folder of this test program's own, made
    // fresh for it: one test's zoom or window never reaches another test, nor the user's own.
    static QTemporaryDir settings;
    // Set before the editor is created below, so the editor sees this config home from its start.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    window.setCentralWidget(view);
    window.resize(1280, 860);
    window.setWindowTitle(QStringLiteral("Papyrion"));
    if (beforeEditor)
        beforeEditor(view);
    // The hook has already run, so whatever it set up on the view exists before the editor is
    // built and made the view's root.
    editor = new EditorScreen(tools);
    editor->documents().setFileDialogs({cancelledPick, cancelledSave, cancelledFolder});
    view->setRoot(editor);
    window.show();
}

bool selectText(EditorScreen &editor, const QString &text, PageIndex page)
{
    const QList<TextMatch> matches
        = findText(textLines(editor.document().bytes(), page.value), text, Qt::CaseInsensitive);
    if (matches.isEmpty())
        return false;
    editor.markup().setTextSelection(
        {PageText {page, matches.first().text, matches.first().pieces}});
    return true;
}

QStringList toastsIn(const QWidget &window)
{
    QStringList labels;
    for (const ToastCard *card : cardsIn(window))
        labels.append(card->accessibleName());
    return labels;
}

QPushButton *toastAction(const QWidget &window, const QString &message)
{
    for (const ToastCard *card : cardsIn(window)) {
        // Matches the end of the accessible name, after the ". " that follows the toast's kind, so
        // the message must be given whole.
        if (!card->accessibleName().endsWith(QStringLiteral(". ") + message))
            continue;
        if (auto *button = card->findChild<QPushButton *>())
            return button;
    }
    return nullptr;
}

bool awaitDone(QCoro::Task<> task)
{
    return QCoro::waitFor(finishes(std::move(task)));
}

void press(QWidget *dialog, const char *button)
{
    // Searches the dialog's children by object name; qFatal ends the whole test program, not only
    // the current test.
    auto *found = dialog->findChild<QPushButton *>(QLatin1String(button));
    if (!found)
        qFatal("no button %s", button);
    found->click();
}

} // namespace papyrion::test
