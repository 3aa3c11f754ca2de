// Saving, save as, closing the document and the window, and the unsaved-changes question.

#include "editor_host.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "task_outcome.h"

#include "pdf/user_error.h"
#include "screens/document_commands.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/page_commands.h"
#include "screens/placement_commands.h"
#include "services/document_controller.h"
#include "widgets/app_toast.h"
#include "widgets/unsaved_changes_dialog.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// Aborts the whole run with qFatal when the file cannot be opened or fewer bytes than given are
// written, so no test goes on with a partial fixture. It returns the path so a call can build the
// path inline.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

// Returns an empty array when the file cannot be opened, so a file that was never written fails a
// byte comparison instead of stopping the test.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The save dialog as a test answers it: records what it was offered, then answers.
struct SaveDialogAnswer
{
    std::optional<QString> path; // none = cancelled
    // When true, pickSavePath throws UserError synchronously after recording what it was offered,
    // so the failing call still adds its two entries to offered.
    bool fails = false;
    QStringList offered; // suggested name, extension; once per call
};

// pickPdf always answers as cancelled. pickSavePath reads path and fails from the shared answer at
// call time, so a test may change them after the dialogs are installed and the next call sees the
// new values.
FileDialogs answering(std::shared_ptr<SaveDialogAnswer> answer)
{
    FileDialogs dialogs;
    dialogs.pickPdf
        = [](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    dialogs.pickSavePath = [answer](QWidget *, QString suggestedName,
                               QString extension) -> QCoro::Task<std::optional<QString>> {
        answer->offered << suggestedName << extension;
        if (answer->fails)
            throw UserError(QStringLiteral("No display."));
        // The path is passed as a parameter of this immediately called coroutine rather than
        // captured. Parameters are copied into the coroutine frame, while captures would live in
        // the temporary lambda that dies before the task resumes.
        return [](std::optional<QString> path) -> QCoro::Task<std::optional<QString>> {
            co_return path;
        }(answer->path);
    };
    return dialogs;
}

// Polls with QTest::qWaitFor's default timeout until the editor owns a visible
// UnsavedChangesDialog. It returns nullptr if none appears in time, so callers QVERIFY the result.
UnsavedChangesDialog *waitForQuestion(EditorScreen &editor)
{
    UnsavedChangesDialog *dialog = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        dialog = editor.findChild<UnsavedChangesDialog *>();
        return dialog && dialog->isVisible();
    });
    return shown ? dialog : nullptr;
}

// Buttons are found by object name (cancelButton, discardButton, saveButton), not by their visible
// text.
void answer(UnsavedChangesDialog *dialog, const QString &button)
{
    dialog->findChild<QPushButton *>(button)->click();
}

} // namespace

// init gives each test a fresh temporary folder and a fresh save answer. A path set or a failure
// switched on in one test never reaches the next.
class TestEditorScreenSave : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> files;
    // Shared with the FileDialogs that openDocument installs. Changing path or fails here changes
    // what the next Save As dialog answers.
    std::shared_ptr<SaveDialogAnswer> saveDialog;

    // Opens a two-page a.pdf located at path (none: nowhere) and, when edited, deletes its second
    // page through the controller so the document is modified.
    void openDocument(EditorHost &host, bool edited, std::optional<QString> path)
    {
        // The path, if given, is only where Save will write: the bytes come from makePdf, and the
        // file at path need not exist (failedSaveKeepsTheEditsUnsaved uses a folder that does not
        // exist).
        QVERIFY(awaitDone(
            host.editor->documents().loadBytes(makePdf(2), QStringLiteral("a.pdf"), path)));
        // Committing the one-page bytes leaves the document modified, with a second version on top
        // of the loaded one.
        if (edited)
            host.editor->document().commit(makePdf(1), QStringLiteral("Delete page 2"));
        host.editor->documents().setFileDialogs(answering(saveDialog));
        // Toasts raised while loading are cleared, so toastsIn later sees only those from the
        // action under test.
        AppToast::dismissAll();
    }

private Q_SLOTS:
    // Several tests close the host window. Without this the application would quit when its last
    // window closes.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        AppToast::dismissAll();
        // Replacing the unique_ptr deletes the previous test's folder and its files.
        files = std::make_unique<QTemporaryDir>();
        saveDialog = std::make_shared<SaveDialogAnswer>();
    }

    void cleanup() { AppToast::dismissAll(); }

    // A path of at most three slash-separated parts, counting the empty part before a leading '/',
    // is kept whole. A longer one keeps its last two parts after ".../". For example
    // "/tmp/x/a.pdf" has four parts and becomes ".../x/a.pdf", while "/tmp/a.pdf" has three and
    // stays.
    void shortPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("deep") << "/Users/ann/Documents/a.pdf"
                              << ".../Documents/a.pdf";
        QTest::newRow("three parts") << "/tmp/a.pdf"
                                     << "/tmp/a.pdf";
        QTest::newRow("four parts") << "/tmp/x/a.pdf"
                                    << ".../x/a.pdf";
        QTest::newRow("relative") << "a.pdf"
                                  << "a.pdf";
    }

    void shortPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(DocumentIO::shortPath(path), expected);
    }

    void saveWritesTheFile()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        const QString path = writeFile(files->filePath(QStringLiteral("a.pdf")), makePdf(2));
        openDocument(host, true, path);
        // The " •" after the name marks unsaved edits. It must be gone once the save succeeds.
        QCOMPARE(host.window.windowTitle(), QStringLiteral("a.pdf • — Papyrion"));

        QCOMPARE(awaitTask(editor.documents().save()).value, true);
        QCOMPARE(readFile(path), editor.document().bytes());
        // An empty report from qpdfCheckProblems is expected for a well-formed file.
        QCOMPARE(qpdfCheckProblems(readFile(path)), QString());
        QVERIFY(!editor.document().isModified());
        QCOMPARE(host.window.windowTitle(), QStringLiteral("a.pdf — Papyrion"));
        QCOMPARE(toastsIn(host.window),
            QStringList {QStringLiteral("Success. Saved to ") + DocumentIO::shortPath(path)});
        // The document already has a path, so Save writes there without asking the dialog.
        QVERIFY(saveDialog->offered.isEmpty());
    }

    void failedSaveKeepsTheEditsUnsaved_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("modified") << true;
        QTest::newRow("unmodified") << false;
    }

    void failedSaveKeepsTheEditsUnsaved()
    {
        QFETCH(bool, edited);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // The folder "missing" is never created, so the write fails whether or not there are
        // edits.
        openDocument(host, edited, files->filePath(QStringLiteral("missing/a.pdf")));
        const int versions = editor.document().versionCount();

        QCOMPARE(awaitTask(editor.documents().save()).value, false);
        QCOMPARE(toastsIn(host.window),
            QStringList {
                QStringLiteral("Error. Could not save. The file could not be read or written.")});
        QCOMPARE(editor.document().isModified(), edited);
        // A failed save of an edited document adds one version labelled "Save failed". For
        // example, 2 versions become 3. An unmodified document gets no new version, though the
        // save is still tried and the error toast still shows.
        QCOMPARE(editor.document().versionCount(), versions + (edited ? 1 : 0));
        if (edited) {
            QCOMPARE(editor.document().versions().last().label, QStringLiteral("Save failed"));
            QCOMPARE(host.window.windowTitle(), QStringLiteral("a.pdf • — Papyrion"));
        }
    }

    void saveAsWritesThroughTheDialog()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, true, files->filePath(QStringLiteral("a.pdf")));
        // The third argument gives the document a new name. After it, Save asks for a path even
        // though the document was opened with one, and suggests that name.
        editor.document().commit(makePdf(3), QStringLiteral("Merge"), QStringLiteral("merged.pdf"));
        const QString target = files->filePath(QStringLiteral("out/merged.pdf"));
        QVERIFY(QDir(files->path()).mkdir(QStringLiteral("out")));

        // Cancelled: nothing written, nothing marked.
        QCOMPARE(awaitTask(editor.documents().save()).value, false);
        QCOMPARE(saveDialog->offered, QStringList({"merged.pdf", "pdf"}));
        QVERIFY(editor.document().isModified());
        QVERIFY(!QFile::exists(target));

        // Set only after the cancelled attempt. The installed dialog reads it through the shared
        // pointer on the next call.
        saveDialog->path = target;
        QCOMPARE(awaitTask(editor.documents().save()).value, true);
        QCOMPARE(readFile(target), editor.document().bytes());
        QCOMPARE(editor.document().filePath(), target);
        QVERIFY(!editor.document().isModified());
        QCOMPARE(host.window.windowTitle(), QStringLiteral("merged.pdf — Papyrion"));
        QCOMPARE(toastsIn(host.window),
            QStringList {QStringLiteral("Success. Saved to .../out/merged.pdf")});
    }

    // After Save As to another name, the document is that file: its name in the title and
    // header, and Save writes there.
    void saveAsTakesTheNewName()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, true, files->filePath(QStringLiteral("a.pdf")));
        const QString target = files->filePath(QStringLiteral("renamed.pdf"));
        saveDialog->path = target;
        QCOMPARE(awaitTask(editor.documents().saveAs()).value, true);
        QCOMPARE(editor.document().fileName(), QStringLiteral("renamed.pdf"));
        QCOMPARE(host.window.windowTitle(), QStringLiteral("renamed.pdf — Papyrion"));
        const auto *header = editor.findChild<QLabel *>(QStringLiteral("documentTitle"));
        QVERIFY(header);
        QCOMPARE(header->text(), QStringLiteral("renamed.pdf"));
        // With no path the dialog would cancel and Save would return false. A true result
        // therefore shows that Save wrote to the renamed file without asking again.
        saveDialog->path.reset();
        editor.document().commit(makePdf(2), QStringLiteral("Edit"));
        QCOMPARE(awaitTask(editor.documents().save()).value, true);
        QCOMPARE(readFile(target), editor.document().bytes());
    }

    // The toast says whether the dialog or the write failed.
    void saveAsSaysWhatFailed_data()
    {
        QTest::addColumn<bool>("dialogFails");
        QTest::addColumn<QString>("target"); // in the test's folder
        QTest::addColumn<QString>("toast");
        const QString unwritable
            = QStringLiteral("Error. Could not save. The file could not be read or written.");
        // When the dialog itself throws, the toast carries the UserError text after the fixed
        // prefix.
        QTest::newRow("dialog") << true << "b.pdf"
                                << "Error. The file chooser is unavailable. No display.";
        QTest::newRow("folder that does not exist") << false << "missing/b.pdf" << unwritable;
        // folder.pdf is created as a directory before saving, so writing a file to that path
        // fails.
        QTest::newRow("a folder chosen as the file") << false << "folder.pdf" << unwritable;
    }

    void saveAsSaysWhatFailed()
    {
        QFETCH(bool, dialogFails);
        QFETCH(QString, target);
        QFETCH(QString, toast);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // With no path, Save As suggests the name given to loadBytes, "a.pdf".
        openDocument(host, true, std::nullopt);
        // Created in every row, so the final folder listing can show that nothing besides it was
        // written.
        QVERIFY(QDir(files->path()).mkdir(QStringLiteral("folder.pdf")));
        saveDialog->fails = dialogFails;
        saveDialog->path = files->filePath(target);

        QCOMPARE(awaitTask(editor.documents().saveAs()).value, false);
        QCOMPARE(saveDialog->offered, QStringList({"a.pdf", "pdf"}));
        QCOMPARE(toastsIn(host.window), QStringList {toast});
        QVERIFY(editor.document().isModified());
        QCOMPARE(editor.document().filePath(), std::nullopt);
        // Only folder.pdf remains: no b.pdf was written and the "missing" folder was not created.
        QCOMPARE(QDir(files->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList {QStringLiteral("folder.pdf")});
    }

    void theQuestionReadsAsDesigned()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        QVERIFY(awaitDone(
            editor.documents().loadBytes(makePdf(1), QStringLiteral("a.pdf"), std::nullopt)));
        editor.document().commit(makePdf(2), QStringLiteral("Insert blank page"));

        // The task starts when created and waits on the question. It is kept unawaited so the test
        // can inspect the dialog before collecting the answer with awaitTask.
        QCoro::Task<bool> asking = editor.documents().confirmDiscard();
        UnsavedChangesDialog *dialog = waitForQuestion(editor);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Unsaved changes"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("message"))->text(),
            QStringLiteral("\"a.pdf\" has edits that have not been written to disk."));
        QStringList buttons;
        QList<QPushButton *> found = dialog->findChildren<QPushButton *>();
        // findChildren does not follow the layout, so the buttons are sorted by x to check their
        // left-to-right order.
        std::sort(found.begin(), found.end(),
            [](const QPushButton *a, const QPushButton *b) { return a->x() < b->x(); });
        for (const QPushButton *button : found)
            buttons.append(button->text());
        QCOMPARE(buttons, QStringList({"Cancel", "Discard", "Save"}));
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("saveButton"))->isDefault());

        // Dismissed without an answer: cancel.
        dialog->reject();
        QCOMPARE(awaitTask(std::move(asking)).value, false);
        QVERIFY(editor.document().isModified());
    }

    // Rows with located false have no path, so Save opens the dialog. saveDialog's path is unset,
    // so the dialog cancels. Rows with writable false use a path in a folder that does not exist.
    // An empty button means no question should appear.
    void closingTheWindow_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("located"); // the document has a file to save to
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("button"); // empty: no question expected
        QTest::addColumn<bool>("closes");
        QTest::newRow("unmodified") << false << true << true << "" << true;
        QTest::newRow("cancel") << true << true << true << "cancelButton" << false;
        QTest::newRow("discard") << true << true << true << "discardButton" << true;
        QTest::newRow("save") << true << true << true << "saveButton" << true;
        QTest::newRow("save fails") << true << true << false << "saveButton" << false;
        QTest::newRow("save as cancelled") << true << false << true << "saveButton" << false;
    }

    void closingTheWindow()
    {
        QFETCH(bool, edited);
        QFETCH(bool, located);
        QFETCH(bool, writable);
        QFETCH(QString, button);
        QFETCH(bool, closes);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // The path is built even when located is false. It is then unused, and the dialog supplies
        // none.
        const QString path = files->filePath(writable ? "a.pdf" : "missing/a.pdf");
        openDocument(host, edited, located ? std::optional(path) : std::nullopt);
        const int versions = editor.document().versionCount();

        // Started before the question is answered, because the coroutine waits on the dialog that
        // waitForQuestion then finds.
        QCoro::Task<> closing = editor.onWindowClose();
        if (!button.isEmpty()) {
            UnsavedChangesDialog *dialog = waitForQuestion(editor);
            QVERIFY(dialog);
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("message"))->text(),
                QStringLiteral("\"a.pdf\" has edits that have not been written to disk."));
            answer(dialog, button);
        }
        // Every row must finish, including those that keep the window open.
        QVERIFY(awaitDone(std::move(closing)));

        QCOMPARE(host.window.isVisible(), !closes);
        // The file is read only in the row where saving could actually write it.
        if (button == QLatin1String("saveButton") && writable && located)
            QCOMPARE(readFile(path), editor.document().bytes());
        // Only the "save fails" row has writable false. The failed save adds its "Save failed"
        // version and keeps the unsaved marker, and the window stays open.
        if (!writable) {
            QCOMPARE(editor.document().versionCount(), versions + 1);
            QCOMPARE(editor.document().versions().last().label, QStringLiteral("Save failed"));
            QCOMPARE(host.window.windowTitle(), QStringLiteral("a.pdf • — Papyrion"));
        }
        // The unlocated row reached the dialog through Save As, which suggested the loaded name.
        if (!located)
            QCOMPARE(saveDialog->offered, QStringList({"a.pdf", "pdf"}));
    }

    void theCloseButtonAsks()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, true, files->filePath(QStringLiteral("a.pdf")));
        // isPreventClose being true while edits are unsaved is what makes the window's own close
        // ask first.
        QVERIFY(host.service->isPreventClose());

        // close() returns false because the close is refused at once. The question then appears,
        // and the window is closed only after the answer.
        QVERIFY(!host.window.close());
        UnsavedChangesDialog *dialog = waitForQuestion(editor);
        QVERIFY(dialog);
        QVERIFY(host.window.isVisible());
        answer(dialog, QStringLiteral("discardButton"));
        // Discarding closes the window after the dialog returns, so the check polls with QTRY.
        QTRY_VERIFY(!host.window.isVisible());
    }

    void closeDocument()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, true, files->filePath(QStringLiteral("a.pdf")));
        // What belongs to the open document: its passwords, the chosen pages and text.
        editor.document().commit(
            editor.document().bytes(), QStringLiteral("Protect"), std::nullopt, "secret");
        editor.pages().setSelectedPages({PageIndex(0)});
        editor.markup().setTextSelection({PageText {PageIndex(0), QStringLiteral("Page 1"), {}}});
        // Counts placement changes. A cancelled close must emit none, and a discarded one must
        // leave placement mode.
        QSignalSpy placementChanged(&editor.placement(), &PlacementCommands::changed);

        QCoro::Task<> closing = editor.documents().closeDocument();
        answer(waitForQuestion(editor), QStringLiteral("cancelButton"));
        QVERIFY(awaitDone(std::move(closing)));
        QVERIFY(editor.document().hasDocument());
        QCOMPARE(editor.document().password(), QByteArray("secret"));
        QCOMPARE(editor.pages().selectedPages(), QSet<PageIndex> {PageIndex(0)});
        QCOMPARE(editor.markup().selectedText(), QStringLiteral("Page 1"));
        QCOMPARE(placementChanged.size(), 0);

        // The moved-from task variable is reused for the second close.
        closing = editor.documents().closeDocument();
        answer(waitForQuestion(editor), QStringLiteral("discardButton"));
        QVERIFY(awaitDone(std::move(closing)));
        QVERIFY(!editor.document().hasDocument());
        QCOMPARE(editor.runner().info(), std::nullopt);
        QCOMPARE(editor.document().password(), QByteArray());
        QCOMPARE(editor.pages().selectedPages(), QSet<PageIndex>());
        QCOMPARE(editor.markup().selectedText(), std::nullopt);
        QCOMPARE(editor.markup().selectedTextPage(), std::nullopt);
        // Placement is left (nothing can be placed on a closed document).
        QVERIFY(placementChanged.size() >= 1);
        QCOMPARE(editor.placement().mode(), PlacementMode::none);
        QCOMPARE(host.window.windowTitle(), QStringLiteral("Papyrion"));
        // Closing the document empties the editor but leaves the window open, unlike
        // onWindowClose.
        QVERIFY(host.window.isVisible());
    }
};

QTEST_MAIN(TestEditorScreenSave)
#include "tst_editor_screen_save.moc"
