// The editor's runner, undo and redo, and the roads by which documents come in.

#include "editor_host.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "task_outcome.h"
#include "test_paths.h"

#include "pdf/user_error.h"
#include "platform/method_channel.h"
#include "platform/open_file_channel.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "services/tools.h"
#include "widgets/app_toast.h"
#include "widgets/unlock_dialog.h"
#include "widgets/unsaved_changes_dialog.h"
#include "widgets/version_history_sheet.h"

#include <QApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

using namespace papyrion;
using namespace papyrion::test;
using namespace std::chrono_literals;

namespace {

// Sets delivered only after the future yields, which happens once the test has called finish();
// until then the edit counts as running.
QCoro::Task<QByteArray> awaitFuture(QFuture<QByteArray> future, std::shared_ptr<bool> delivered)
{
    QByteArray bytes = co_await future;
    *delivered = true;
    co_return bytes;
}

// An edit that runs until the test finishes it.
struct HeldEdit
{
    // Started in the constructor so the future is running; finish() adds exactly one result and
    // then ends it.
    QPromise<QByteArray> promise;
    // The runner has the edit's bytes (or failure) and decides what to do with them.
    std::shared_ptr<bool> delivered = std::make_shared<bool>(false);

    HeldEdit() { promise.start(); }

    // The operation ignores the bytes the runner passes in and only waits for the future. The
    // future and the shared flag are copied into the lambda, so the flag stays readable through
    // the HeldEdit even after the runner drops the operation.
    EditRunner::Operation operation()
    {
        QFuture<QByteArray> future = promise.future();
        return
            [future, delivered = delivered](QByteArray) { return awaitFuture(future, delivered); };
    }

    // Resumes awaitFuture, and so the runner's edit, with these bytes.
    void finish(const QByteArray &bytes)
    {
        promise.addResult(bytes);
        promise.finish();
    }
};

// Captures the document's bytes when the operation is built, not when the runner calls it, and
// ignores the runner's argument; index counts from zero, so 1 is page 2.
EditRunner::Operation rotatePage(const EditorScreen &editor, int index)
{
    return [bytes = editor.document().bytes(), index](QByteArray) {
        return PdfWorker::run(PdfService::rotatePage, bytes, PageIndex(index));
    };
}

// One page per string, each showing its text; for example, {"A1", "A2"} gives two pages that
// pageTexts reads back in the same order.
QByteArray pdfReading(const QStringList &pageTexts)
{
    QList<FixturePage> pages;
    for (const QString &text : pageTexts)
        pages.append(FixturePage {.text = text});
    return makePdf(pages);
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

// Waits up to 30 seconds for the runner to stop being busy, so a test does not end while an open
// or an edit is still running.
void waitForIdle(const EditorScreen &editor)
{
    QTRY_VERIFY_WITH_TIMEOUT(!editor.runner().isBusy(), 30000);
}

} // namespace

class TestEditorScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> files;

    // Opens a document of pageCount pages from a file named name.
    void openDocument(EditorHost &host, const QString &name, int pageCount)
    {
        // Goes through openPaths, so the document records the file's path and name; the open toast
        // is dismissed so that later toast checks see only the test's own.
        const QString path = writeFile(*files, name, makePdf(pageCount));
        QVERIFY(awaitDone(host.editor->documents().openPaths({path})));
        QCOMPARE(host.editor->document().fileName(), name);
        AppToast::dismissAll();
    }

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        AppToast::dismissAll();
        files = std::make_unique<QTemporaryDir>();
    }

    void cleanup() { AppToast::dismissAll(); }

    // ---- The runner ----

    void runnerCommitsReportsAndUndoes()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, QStringLiteral("a.pdf"), 3);
        QCOMPARE(host.window.windowTitle(), QStringLiteral("a.pdf — Papyrion"));

        // Rotating page index 1 with a restore page of number 2: the runner commits a second
        // version, marks it modified, stores the restore page and arms it as pending.
        const auto applied = awaitTask(editor.runner().apply(rotatePage(editor, 1),
            QStringLiteral("Rotate page 2"), {.restorePage = PageIndex::fromNumber(2)}));
        QCOMPARE(applied.value, true);
        QCOMPARE(editor.document().versionCount(), 2);
        QCOMPARE(editor.document().versions().last().label, QStringLiteral("Rotate page 2"));
        QVERIFY(editor.document().isModified());
        QCOMPARE(editor.document().storedRestorePage(), PageIndex::fromNumber(2));
        QCOMPARE(editor.runner().pendingRestorePage(), std::optional(PageIndex::fromNumber(2)));
        QVERIFY(!editor.runner().isBusy());
        // A modified document adds the " •" mark to the window title.
        QCOMPARE(host.window.windowTitle(), QStringLiteral("a.pdf • — Papyrion"));
        QCOMPARE(
            toastsIn(host.window), QStringList {QStringLiteral("Success. Rotate page 2 — done")});
        // The runner's info updates after the commit, so QTRY waits for page index 1 to show a
        // rotation of 90.
        QTRY_COMPARE(editor.runner().info()->pages.value(1).rotation, 90);

        // The toast's Undo undoes the newest version and names the one undone.
        QPushButton *undo = toastAction(host.window, QStringLiteral("Rotate page 2 — done"));
        QVERIFY(undo);
        QCOMPARE(undo->text(), QStringLiteral("Undo"));
        // Undo from the toast returns to version 0, which is the opened version, so the document
        // counts as unmodified and the mark leaves the title.
        undo->click();
        QCOMPARE(editor.document().currentIndex(), 0);
        QVERIFY(!editor.document().isModified());
        QCOMPARE(host.window.windowTitle(), QStringLiteral("a.pdf — Papyrion"));
        QCOMPARE(
            toastsIn(host.window), QStringList {QStringLiteral("Info. Undone: Rotate page 2")});
        QTRY_COMPARE(editor.runner().info()->pages.value(1).rotation, 0);

        editor.runner().redo();
        QCOMPARE(editor.document().currentIndex(), 1);
        QVERIFY(toastsIn(host.window).contains(QStringLiteral("Info. Redone: Rotate page 2")));
        QTRY_COMPARE(editor.runner().info()->pages.value(1).rotation, 90);

        // Nothing left to redo, then nothing left to undo: no toast.
        AppToast::dismissAll();
        // Redo at the newest version does nothing, and the undo after it goes back to 0; after the
        // toasts are dismissed, a final undo at version 0 must show nothing.
        editor.runner().redo();
        editor.runner().undo();
        AppToast::dismissAll();
        editor.runner().undo();
        QCOMPARE(editor.document().currentIndex(), 0);
        QCOMPARE(toastsIn(host.window), QStringList());
        waitForIdle(editor);
    }

    void runnerRefusesWhileBusyOrWithoutDocument()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // With no document, apply returns false at once without becoming busy, so the
        // never-finished temporary HeldEdit is not waited on.
        const auto withoutDocument
            = awaitTask(editor.runner().apply(HeldEdit().operation(), QStringLiteral("Compress")));
        QCOMPARE(withoutDocument.value, false);
        QVERIFY(!editor.runner().isBusy());

        openDocument(host, QStringLiteral("a.pdf"), 2);
        HeldEdit held;
        QCoro::Task<bool> first
            = editor.runner().apply(held.operation(), QStringLiteral("Compress"));
        // The held edit keeps the runner busy; the busy message is the label followed by "...",
        // and no progress is reported.
        QVERIFY(editor.runner().isBusy());
        QCOMPARE(editor.runner().busyMessage(), QStringLiteral("Compress..."));
        QCOMPARE(editor.runner().progress(), std::nullopt);

        // A second edit while busy is refused with false and no toast, and the first keeps
        // running.
        const auto second = awaitTask(
            editor.runner().apply(rotatePage(editor, 0), QStringLiteral("Rotate page 1")));
        QCOMPARE(second.value, false);
        QCOMPARE(toastsIn(host.window), QStringList());
        QVERIFY(editor.runner().isBusy());

        // Finishing with a 1-page result commits it as the second version.
        held.finish(makePdf(1));
        QCOMPARE(awaitTask(std::move(first)).value, true);
        QVERIFY(!editor.runner().isBusy());
        QCOMPARE(editor.document().versionCount(), 2);
        QCOMPARE(editor.document().versions().last().label, QStringLiteral("Compress"));
        QTRY_COMPARE(editor.document().pageCount(), 1);
    }

    void failedEditLeavesTheVersion_data()
    {
        // 0 makes the worker refuse an empty page list with its own sentence, 1 throws a plain
        // runtime_error whose text is shown as it is, and 2 throws a filesystem error that is
        // reported with the generic read or write sentence.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("the worker's sentence")
            << 0 << QStringLiteral("Select at least one page to extract.");
        QTest::newRow("another failure") << 1 << QStringLiteral("qpdf: unexpected end of file");
        QTest::newRow("file system")
            << 2 << QStringLiteral("The file could not be read or written.");
    }

    void failedEditLeavesTheVersion()
    {
        QFETCH(int, failure);
        QFETCH(QString, message);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, QStringLiteral("a.pdf"), 2);
        const QByteArray before = editor.document().bytes();

        // The lambda is not a coroutine, so cases 1 and 2 throw from the call itself, before any
        // task exists; the runner has to turn that into a failed edit as well.
        const EditRunner::Operation operation
            = [failure, before](QByteArray) -> QCoro::Task<QByteArray> {
            if (failure == 0)
                return PdfWorker::run(PdfService::extractPages, before, QList<PageIndex>());
            if (failure == 1)
                throw std::runtime_error("qpdf: unexpected end of file");
            throw std::filesystem::filesystem_error(
                "cannot read", std::make_error_code(std::errc::permission_denied));
        };
        // The failed edit leaves everything as it was: one version, the same bytes, unmodified and
        // idle, with exactly one error toast.
        QCOMPARE(awaitTask(editor.runner().apply(operation, QStringLiteral("Extract pages"))).value,
            false);
        QCOMPARE(editor.document().versionCount(), 1);
        QCOMPARE(editor.document().bytes(), before);
        QVERIFY(!editor.document().isModified());
        QVERIFY(!editor.runner().isBusy());
        QCOMPARE(toastsIn(host.window), QStringList {QStringLiteral("Error. ") + message});
    }

    void editOfAReplacedDocumentIsDropped()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, QStringLiteral("a.pdf"), 2);
        HeldEdit held;
        QCoro::Task<bool> compressing
            = editor.runner().apply(held.operation(), QStringLiteral("Compress"));

        // b.pdf replaces a.pdf while the edit is still held.
        QVERIFY(awaitDone(
            editor.documents().loadBytes(makePdf(4), QStringLiteral("b.pdf"), std::nullopt)));
        AppToast::dismissAll();
        // The edit ends after its document was replaced, so apply returns false, b.pdf stays with
        // one version and 4 pages, and no toast appears; the open toast was dismissed just before.
        held.finish(makePdf(1));
        QCOMPARE(awaitTask(std::move(compressing)).value, false);
        QCOMPARE(editor.document().fileName(), QStringLiteral("b.pdf"));
        QCOMPARE(editor.document().versionCount(), 1);
        QCOMPARE(editor.document().pageCount(), 4);
        QCOMPARE(toastsIn(host.window), QStringList());
    }

    void busyLastsUntilTheOpenAndTheEditAreOver_data()
    {
        QTest::addColumn<bool>("editEndsFirst");
        QTest::newRow("the open ends first") << false;
        QTest::newRow("the edit ends while the document opens") << true;
    }

    // A document opened while an edit runs: the editor stays busy, and takes no other edit,
    // until both are over, whichever ends first. An edit that ends after the open belongs to no
    // document; the edits after both run one at a time on the new document.
    void busyLastsUntilTheOpenAndTheEditAreOver()
    {
        QFETCH(bool, editEndsFirst);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        EditRunner &runner = editor.runner();
        openDocument(host, QStringLiteral("a.pdf"), 2);
        // Where the open and the edit were each time the editor stopped being busy.
        QStringList idleAt;
        HeldEdit compress;
        // Records the state at every change to not busy; the final check expects exactly one
        // entry, so the runner never went idle between the open ending and the edit ending.
        connect(&runner, &EditRunner::busyChanged, &editor, [&] {
            if (!runner.isBusy())
                idleAt.append(QStringLiteral("%1, edit %2")
                                  .arg(editor.document().fileName().value_or(QString()),
                                      QLatin1String(*compress.delivered ? "over" : "running")));
        });
        // Returns whether a rotation of page 1 is accepted, which works as a probe of whether the
        // runner is busy.
        const auto tryRotate = [&] {
            return awaitTask(runner.apply(rotatePage(editor, 0), QStringLiteral("Rotate page 1")))
                .value;
        };

        QCoro::Task<bool> compressing
            = runner.apply(compress.operation(), QStringLiteral("Compress"));
        // Delivered at the open's first wait, unless the open's background steps are done before
        // it even waits: the two may end in either order.
        if (editEndsFirst)
            compress.finish(makePdf(1));
        QCoro::Task<> opening
            = editor.documents().loadBytes(makePdf(4), QStringLiteral("b.pdf"), std::nullopt);
        // The open has begun, so the runner is busy and refuses the rotation at once.
        QVERIFY(runner.isBusy());
        QCOMPARE(tryRotate(), false);
        QVERIFY(awaitDone(std::move(opening)));
        QCOMPARE(editor.document().fileName(), QStringLiteral("b.pdf"));
        if (!editEndsFirst) {
            // The open is over; the edit still holds the editor busy, under its own message.
            QVERIFY(runner.isBusy());
            QCOMPARE(runner.busyMessage(), QStringLiteral("Compress..."));
            QCOMPARE(tryRotate(), false);
            compress.finish(makePdf(1));
            // Its document was replaced: the result is dropped.
            QCOMPARE(awaitTask(std::move(compressing)).value, false);
        } else {
            // Committed to a.pdf if it ended before b.pdf came, else dropped.
            QVERIFY(!awaitTask(std::move(compressing)).failed());
        }
        QVERIFY(!runner.isBusy());
        QCOMPARE(idleAt, QStringList {QStringLiteral("b.pdf, edit over")});
        // b.pdf has only its opened version, so no compress result reached it, and its 4 pages
        // show once the info updates.
        QCOMPARE(editor.document().versionCount(), 1);
        QTRY_COMPARE(runner.info()->pageCount, 4);
        AppToast::dismissAll();

        // Two edits at once on the new document: the second is refused while the first runs.
        HeldEdit deleting;
        // A held deletion keeps the runner busy, so the rotation is refused until the deletion
        // finishes; after that the rotation is accepted, giving three versions and two success
        // toasts.
        QCoro::Task<bool> first
            = runner.apply(deleting.operation(), QStringLiteral("Delete page 4"));
        QCOMPARE(tryRotate(), false);
        deleting.finish(makePdf(3));
        QCOMPARE(awaitTask(std::move(first)).value, true);
        QCOMPARE(tryRotate(), true);
        QStringList labels;
        for (const DocumentVersion &version : editor.document().versions())
            labels.append(version.label);
        QCOMPARE(labels,
            QStringList({QStringLiteral("Document opened"), QStringLiteral("Delete page 4"),
                QStringLiteral("Rotate page 1")}));
        QCOMPARE(editor.document().currentIndex(), 2);
        QCOMPARE(editor.document().fileName(), QStringLiteral("b.pdf"));
        QCOMPARE(toastsIn(host.window),
            QStringList({QStringLiteral("Success. Delete page 4 — done"),
                QStringLiteral("Success. Rotate page 1 — done")}));
        // The new version has 3 pages, and page index 0 turns by 90.
        QTRY_COMPARE(runner.info()->pages.value(0).rotation, 90);
        QCOMPARE(runner.info()->pageCount, 3);
        waitForIdle(editor);
    }

    void pageRestoreLastsItsDelay()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // A short delay keeps the wait for the armed page to clear brief.
        editor.runner().setPageRestoreDelay(20ms);
        openDocument(host, QStringLiteral("a.pdf"), 5);
        // Without a page of its own, the edit arms the page the user is on, not clamped.
        editor.document().setRestorePage(PageIndex::fromNumber(7));
        // Read as the version is committed: the new viewer may load and drop it soon after.
        std::optional<PageIndex> armed;
        // Reads the pending page as soon as the second version is committed, and only once.
        QObject::connect(&editor.document(), &DocumentController::changed, &editor, [&] {
            if (editor.document().versionCount() == 2 && !armed)
                armed = editor.runner().pendingRestorePage();
        });
        QVERIFY(
            awaitTask(editor.runner().apply(rotatePage(editor, 0), QStringLiteral("Rotate page 1")))
                .value.value_or(false));
        // The armed page is 7 on a 5-page document, so it is taken from the page the user is on as
        // it is, without being limited to 5; after the delay it clears to nullopt.
        QCOMPARE(armed, std::optional(PageIndex::fromNumber(7)));
        QTRY_COMPARE(editor.runner().pendingRestorePage(), std::nullopt);
        waitForIdle(editor);
    }

    // ---- Documents in ----

    void oneFileOpens()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        const QString path = writeFile(*files, QStringLiteral("a.pdf"), makePdf(2));
        QVERIFY(awaitDone(editor.documents().openPaths({path})));
        QCOMPARE(editor.document().fileName(), QStringLiteral("a.pdf"));
        // Opened from disk, so the path is recorded, the document is unmodified, and both the
        // document and the runner's info count 2 pages.
        QCOMPARE(editor.document().filePath(), path);
        QVERIFY(!editor.document().isModified());
        QCOMPARE(editor.document().pageCount(), 2);
        QCOMPARE(editor.runner().info()->pageCount, 2);
        QVERIFY(!editor.runner().isBusy());
        QCOMPARE(host.window.windowTitle(), QStringLiteral("a.pdf — Papyrion"));
        QCOMPARE(
            toastsIn(host.window), QStringList {QStringLiteral("Success. a.pdf opened · 2 pages")});
        const auto *title = editor.findChild<QLabel *>(QStringLiteral("documentTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("a.pdf"));
    }

    void severalFilesOpenTheFirstOrMerge()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        const QString a = writeFile(*files, QStringLiteral("a.pdf"), pdfReading({"A1", "A2"}));
        const QString b = writeFile(*files, QStringLiteral("b.pdf"), pdfReading({"B1"}));

        // Nothing open: only the first is opened.
        QVERIFY(awaitDone(editor.documents().openPaths({a, b})));
        QCOMPARE(editor.document().fileName(), QStringLiteral("a.pdf"));
        QCOMPARE(editor.document().versionCount(), 1);
        AppToast::dismissAll();

        // A document open: all of them, the open one first, into "merged.pdf".
        QVERIFY(awaitDone(editor.documents().openPaths({b, a})));
        QCOMPARE(editor.document().fileName(), QStringLiteral("merged.pdf"));
        QCOMPARE(editor.document().filePath(), std::nullopt);
        QVERIFY(editor.document().isModified());
        QCOMPARE(editor.document().versions().last().label, QStringLiteral("Merge"));
        QCOMPARE(pageTexts(editor.document().bytes()), QStringList({"A1", "A2", "B1", "A1", "A2"}));
        QCOMPARE(host.window.windowTitle(), QStringLiteral("merged.pdf • — Papyrion"));
        QCOMPARE(toastsIn(host.window), QStringList {QStringLiteral("Success. Merge — done")});
        QTRY_COMPARE(editor.runner().info()->pageCount, 5);
    }

    // Merging copies the pages with qpdf: no poppler needed, no warning, annotations kept.
    void mergeWithoutPopplerKeepsAnnotations()
    {
        // The second entry of ToolsOptions points to a path in the temporary folder that is never
        // created.
        EditorHost host(ToolsOptions {QString(), files->filePath(QStringLiteral("none")), {}, {}});
        EditorScreen &editor = *host.editor;
        openDocument(host, QStringLiteral("a.pdf"), 1);
        const QString b = writeFile(
            *files, QStringLiteral("b.pdf"), makePdf(QList<FixturePage> {{.annotations = 2}}));

        QString busyMessage; // as shown while the merge runs
        // Keeps the message shown while busy, since the merge ends busy before the check runs.
        connect(&editor.runner(), &EditRunner::busyChanged, &editor, [&] {
            if (editor.runner().isBusy())
                busyMessage = editor.runner().busyMessage();
        });
        QVERIFY(awaitDone(editor.documents().mergeWithPaths({b})));
        // The count covers the open document and b.pdf; b's 2 annotations survive the merge.
        QCOMPARE(busyMessage, QStringLiteral("Merging 2 documents..."));
        QCOMPARE(editor.document().fileName(), QStringLiteral("merged.pdf"));
        QCOMPARE(toastsIn(host.window), QStringList({QStringLiteral("Success. Merge — done")}));
        QCOMPARE(PdfService::inspect(editor.document().bytes()).annotationCount, 2);
    }

    void filesThatCannotBeOpened_data()
    {
        // Each road tries to bring in a file that cannot be opened while current.pdf is open; the
        // four unreadable cases share one message.
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("expected");
        const QString unreadable = QStringLiteral(
            "Error. Could not open the file. The file could not be read or written.");
        QTest::newRow("missing file") << "missing" << unreadable;
        QTest::newRow("folder") << "folder" << unreadable;
        QTest::newRow("merge with a missing file") << "merge missing" << unreadable;
        QTest::newRow("picked file missing") << "picked missing" << unreadable;
        QTest::newRow("not a PDF")
            << "text" << QStringLiteral("Error. Could not open \"notes.pdf\". ");
    }

    void filesThatCannotBeOpened()
    {
        QFETCH(QString, road);
        QFETCH(QString, expected);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, QStringLiteral("current.pdf"), 2);
        const QByteArray current = editor.document().bytes();
        // This path is never written, so it stays missing; folder.pdf is made as a directory with
        // a PDF name.
        const QString missing = files->filePath(QStringLiteral("gone.pdf"));
        QVERIFY(QDir(files->path()).mkdir(QStringLiteral("folder.pdf")));

        if (road == QLatin1String("missing")) {
            QVERIFY(awaitDone(editor.documents().openPaths({missing})));
        } else if (road == QLatin1String("folder")) {
            QVERIFY(awaitDone(
                editor.documents().openPaths({files->filePath(QStringLiteral("folder.pdf"))})));
        } else if (road == QLatin1String("merge missing")) {
            const QString b = writeFile(*files, QStringLiteral("b.pdf"), makePdf(1));
            QVERIFY(awaitDone(editor.documents().openPaths({b, missing})));
        } else if (road == QLatin1String("picked missing")) {
            // The first dialog returns the missing path, as if the user had picked it; the second
            // is left empty.
            editor.documents().setFileDialogs(
                {[missing](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return missing; },
                    {}});
            QVERIFY(awaitDone(editor.documents().openFile()));
        } else {
            const QString notes
                = writeFile(*files, QStringLiteral("notes.pdf"), "These are notes, not a PDF.\n");
            QVERIFY(awaitDone(editor.documents().openPaths({notes})));
        }

        // Exactly one toast, and current.pdf is left as it was: same bytes, one version, idle.
        const QStringList toasts = toastsIn(host.window);
        QCOMPARE(toasts.size(), 1);
        QVERIFY2(toasts.first().startsWith(expected), qPrintable(toasts.first()));
        QCOMPARE(editor.document().fileName(), QStringLiteral("current.pdf"));
        QCOMPARE(editor.document().bytes(), current);
        QCOMPARE(editor.document().versionCount(), 1);
        QVERIFY(!editor.runner().isBusy());
    }

    // A protected file is opened only with its password: cancelling the question opens nothing
    // and says nothing.
    void passwordProtectedFileAsksFirst()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        const QString name = QStringLiteral("enc_rc4_user_openpassword.pdf");
        QCoro::Task<> opening = editor.documents().openPaths({realWorldFixture(name)});
        auto *dialog = openedDialog<UnlockDialog>(editor);
        QVERIFY(dialog);
        // Cancelling opens nothing, shows no toast, and leaves the title bare.
        press(dialog, "cancelButton");
        QVERIFY(awaitDone(std::move(opening)));
        QCOMPARE(toastsIn(host.window), QStringList());
        QVERIFY(!editor.document().hasDocument());
        QCOMPARE(host.window.windowTitle(), QStringLiteral("Papyrion"));
    }

    void dropsOpenOnlyPdfs()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        const QString upper = writeFile(*files, QStringLiteral("A.PDF"), makePdf(1));
        const QString text = writeFile(*files, QStringLiteral("notes.txt"), "notes\n");

        // A dropped text file alone opens nothing and warns.
        QVERIFY(awaitDone(editor.documents().onFilesDropped({text})));
        QCOMPARE(toastsIn(host.window),
            QStringList {QStringLiteral("Warning. Only PDF files can be opened here.")});
        QVERIFY(!editor.document().hasDocument());

        // A real drop of both: the drop overlay state comes and goes, the PDF opens.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(upper), QUrl::fromLocalFile(text)});
        // A real drag with the upper-case A.PDF and the text file; entering sets the hover state
        // and dropping clears it.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&editor, &enter);
        QVERIFY(editor.isDragHovering());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&editor, &drop);
        QVERIFY(!editor.isDragHovering());
        // The PDF opens even though its extension is upper case and the text file is skipped; the
        // open runs in the background, so QTRY waits for it.
        QTRY_COMPARE(editor.document().fileName(), QStringLiteral("A.PDF"));
        waitForIdle(editor);
    }

    void openRequestsArriveOverTheChannel_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("open sent before the editor listened") << "held open";
        QTest::newRow("answer to ready") << "ready";
        QTest::newRow("open while listening") << "open";
    }

    void openRequestsArriveOverTheChannel()
    {
        QFETCH(QString, road);
        const QString a = writeFile(*files, QStringLiteral("a.pdf"), makePdf(2));
        std::unique_ptr<MethodChannel> hostEnd;
        bool readyCalled = false;
        // The host end is made while the host is built and answers every call; readyCalled ends up
        // true when the last call was the ready method. Only in the "ready" row does the answer
        // carry a.pdf, and in the "held open" row the open call is sent before the editor listens.
        EditorHost host([&](AppView *view) {
            hostEnd = std::make_unique<MethodChannel>(
                view->messenger(), QLatin1String(openFileChannel::name), ChannelEnd::host);
            hostEnd->setHandler(
                [&](const QString &method, const QVariant &, const MethodChannel::Reply &reply) {
                    readyCalled = method == QLatin1String(openFileChannel::readyMethod);
                    reply(MethodReply::ofValue(
                        road == QLatin1String("ready") ? QStringList {a} : QStringList {}));
                });
            if (road == QLatin1String("held open"))
                hostEnd->invoke(QLatin1String(openFileChannel::openMethod), QStringList {a});
        });
        QTRY_VERIFY(readyCalled);
        if (road == QLatin1String("open"))
            hostEnd->invoke(QLatin1String(openFileChannel::openMethod), QStringList {a});
        QTRY_COMPARE(host.editor->document().fileName(), QStringLiteral("a.pdf"));
        waitForIdle(*host.editor);
        QCOMPARE(host.window.windowTitle(), QStringLiteral("a.pdf — Papyrion"));

        // Another file asked for later replaces the unmodified document in the same window.
        const QString b = writeFile(*files, QStringLiteral("b.pdf"), makePdf(1));
        // A later open replaces the unmodified a.pdf in the same window without asking.
        hostEnd->invoke(QLatin1String(openFileChannel::openMethod), QStringList {b});
        QTRY_COMPARE(host.editor->document().fileName(), QStringLiteral("b.pdf"));
        waitForIdle(*host.editor);

        // Calls other than "open" are not the editor's.
        std::optional<MethodReply> answer;
        // The editor answers methods it does not handle as not implemented.
        hostEnd->invoke(QStringLiteral("close"), {}, [&](MethodReply reply) { answer = reply; });
        QTRY_VERIFY(answer);
        QVERIFY(answer->isNotImplemented());
    }

    void replacingUnsavedEditsAsksFirst()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, QStringLiteral("a.pdf"), 2);
        // The direct commit makes the document modified, so each open first asks about unsaved
        // changes.
        editor.document().commit(makePdf(1), QStringLiteral("Delete page 2"));
        const QString b = writeFile(*files, QStringLiteral("b.pdf"), makePdf(3));

        // Cancel keeps a.pdf; discard then opens b.pdf with its 3 pages. A new dialog is awaited
        // on each pass, and none remains afterwards.
        for (const char *answer : {"cancelButton", "discardButton"}) {
            QCoro::Task<> opening = editor.documents().openPaths({b});
            UnsavedChangesDialog *dialog = nullptr;
            QTRY_VERIFY(dialog = editor.findChild<UnsavedChangesDialog *>());
            QVERIFY(dialog->isVisible());
            dialog->findChild<QPushButton *>(QLatin1String(answer))->click();
            QVERIFY(awaitDone(std::move(opening)));
        }
        QCOMPARE(editor.document().fileName(), QStringLiteral("b.pdf"));
        QCOMPARE(editor.document().pageCount(), 3);
        QVERIFY(!editor.findChild<UnsavedChangesDialog *>());
    }

    void versionHistoryRestores()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, QStringLiteral("a.pdf"), 3);
        // Deleting page index 0 takes the document from 3 pages to 2.
        QVERIFY(awaitTask(editor.runner().apply(
                              [bytes = editor.document().bytes()](QByteArray) {
                                  return PdfWorker::run(PdfService::deletePages, bytes,
                                      QList<PageIndex> {PageIndex(0)});
                              },
                              QStringLiteral("Delete page 1")))
                    .value.value_or(false));
        QTRY_COMPARE(editor.runner().info()->pageCount, 2);
        AppToast::dismissAll();

        editor.runner().showVersionHistory();
        auto *sheet = editor.findChild<VersionHistorySheet *>();
        QVERIFY(sheet);
        auto *list = sheet->findChild<QListWidget *>(QStringLiteral("versionList"));
        // Clicking the first row restores version 0, "Document opened", with an info toast, and
        // the 3 pages come back.
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QCOMPARE(editor.document().currentIndex(), 0);
        QCOMPARE(
            toastsIn(host.window), QStringList {QStringLiteral("Info. Restored: Document opened")});
        QTRY_COMPARE(editor.runner().info()->pageCount, 3);
    }

    void describeNamesEveryFailure()
    {
        // A UserError shows its own text, an I/O failure the generic read or write sentence, and
        // any other exception its what() text.
        QCOMPARE(EditRunner::describe(std::make_exception_ptr(UserError(QStringLiteral("Nope.")))),
            QStringLiteral("Nope."));
        QCOMPARE(EditRunner::describe(std::make_exception_ptr(std::ios_base::failure("eof"))),
            QStringLiteral("The file could not be read or written."));
        QCOMPARE(EditRunner::describe(std::make_exception_ptr(std::logic_error("bad index"))),
            QStringLiteral("bad index"));
    }
};

QTEST_MAIN(TestEditorScreen)
#include "tst_editor_screen.moc"
