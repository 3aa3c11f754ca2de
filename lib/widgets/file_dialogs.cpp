/*
 * Builds Qt file dialogs for opening a PDF, choosing a save path and choosing a folder, and turns
 * the outcome of each into an optional path through one coroutine helper. Each picker creates its
 * dialog on the heap under the parent, sets its accept and file modes, and hands it to
 * runFileDialog, which awaits it and deletes it. platform() bundles the three pickers into a
 * FileDialogs.
 */
#include "widgets/file_dialogs.h"

#include "widgets/dialog_result.h"

#include <QFileDialog>
#include <QPointer>

namespace papyrion {

namespace {

// The one file the dialog was accepted with, or none; deletes the dialog.
QCoro::Task<std::optional<QString>> runFileDialog(QFileDialog *dialog)
{
    // The guard reads null if the dialog is destroyed while it is awaited, for instance along with
    // its parent, so the code below never touches a deleted dialog.
    QPointer<QFileDialog> guard(dialog);
    QCoro::Task<int> shown = awaitDialog(dialog);
    const int result = co_await shown;
    std::optional<QString> chosen;
    if (guard) {
        const QStringList files = guard->selectedFiles();
        // A rejected dialog or an empty selection gives no path; when several files are selected,
        // only the first one counts.
        if (result == QDialog::Accepted && !files.isEmpty())
            chosen = files.first();
        // The delete is deferred to the event loop; if the dialog was already gone, the guard
        // skipped this step.
        guard->deleteLater();
    }
    co_return chosen;
}

QCoro::Task<std::optional<QString>> pickPdfFile(QWidget *parent)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Open PDF"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("PDF documents (*.pdf *.PDF)"));
    QCoro::Task<std::optional<QString>> picking = runFileDialog(dialog);
    co_return co_await picking;
}

QCoro::Task<std::optional<QString>> pickSaveFile(
    QWidget *parent, QString suggestedName, QString extension)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Save as"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The default suffix is appended when the user types a name without one; for the extension
    // "pdf" the filter reads "PDF files (*.pdf)".
    dialog->setDefaultSuffix(extension);
    dialog->setNameFilter(
        QStringLiteral("%1 files (*.%2)").arg(extension.toUpper(), extension.toLower()));
    dialog->selectFile(suggestedName);
    QCoro::Task<std::optional<QString>> picking = runFileDialog(dialog);
    co_return co_await picking;
}

QCoro::Task<std::optional<QString>> pickFolder(QWidget *parent)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Choose a folder"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    QCoro::Task<std::optional<QString>> picking = runFileDialog(dialog);
    co_return co_await picking;
}

} // namespace

FileDialogs FileDialogs::platform()
{
    return FileDialogs {pickPdfFile, pickSaveFile, pickFolder};
}

} // namespace papyrion
