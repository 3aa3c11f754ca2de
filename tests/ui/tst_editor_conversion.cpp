// The conversion commands of the editor on real documents and the real tools: the names of what
// they export, the text dialog, the warnings for documents without text, the folder chooser,
// Cancel during the PNG export and during OCR, the busy state each leaves behind, a
// password-protected version read by the previews, the PNG export and OCR, and the searchable
// version "Make text searchable" makes.

#include "complex_page_fixtures.h"
#include "editor_host.h"
#include "markup_fixtures.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "pdf_tool_checks.h"
#include "scan_fixtures.h"

#include "pdf/page_gate.h"
#include "pdf/page_images.h"
#include "pdf/poppler_file.h"
#include "pdf/user_error.h"
#include "screens/conversion_commands.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/find_commands.h"
#include "screens/thumbnail_commands.h"
#include "services/document_controller.h"
#include "services/page_previews.h"
#include "services/pdf_service.h"
#include "services/tools.h"
#include "widgets/app_toast.h"
#include "widgets/find_bar.h"
#include "widgets/ocr_dialog.h"
#include "widgets/page_thumbnails_panel.h"
#include "widgets/text_view_dialog.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <poppler-qt6.h>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// What the test's file dialogs answer, and what they were offered.
struct Choosers
{
    // Resetting it to nullopt stands for a cancelled chooser; init points it at out, so by default
    // the PNG export writes into the same folder as the text export.
    std::optional<QString> folder; // the folder chooser's answer
    // When set, pickDirectory throws a UserError instead of answering, and the export shows it as
    // the "folder chooser is unavailable" error toast followed by the error's text.
    bool folderFails = false;
    QString saveFolder; // the save dialog answers the suggested name in this folder
    // Each save request appends two entries, the name and then the extension, so one text export
    // of "Scan.Pdf" leaves {"Scan.txt", "txt"}.
    QStringList suggested; // the names the save dialog was offered
    // Counted before a failure is thrown, so a chooser that fails still counts as asked once.
    int folderAsked = 0;
};

// Builds dialogs whose callbacks all hold the same Choosers through a shared_ptr, so the test can
// change the answers after the dialogs are installed and can read back what they were offered.
FileDialogs answering(std::shared_ptr<Choosers> choosers)
{
    FileDialogs dialogs;
    // Opening a file through a dialog is always answered with no file.
    dialogs.pickPdf
        = [](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    // The save dialog never cancels: it always answers saveFolder plus the suggested name, so the
    // written file's name is exactly what the command suggested.
    dialogs.pickSavePath = [choosers](QWidget *, QString suggestedName,
                               QString extension) -> QCoro::Task<std::optional<QString>> {
        choosers->suggested << suggestedName << extension;
        co_return choosers->saveFolder + "/" + suggestedName;
    };
    // An answer of nullopt lets a test see how the command handles a cancelled chooser.
    dialogs.pickDirectory = [choosers](QWidget *) -> QCoro::Task<std::optional<QString>> {
        ++choosers->folderAsked;
        if (choosers->folderFails)
            throw UserError(QStringLiteral("No display."));
        co_return choosers->folder;
    };
    return dialogs;
}

// Only files, sorted by name, so a result can be compared with an ordered list such as
// {"Scan.txt", "Scan_001.png", "Scan_002.png"}.
QStringList fileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// With PAPYRION_SCREENSHOTS set to a folder, saves what the screen shows (under a window system)
// or what window shows (offscreen) there as name; for looking at the commands, not a check.
void snapshot(QWidget *window, const QString &name)
{
    // Unset and empty both turn the snapshot off, so ordinary runs write nothing.
    const QString folder = qEnvironmentVariable("PAPYRION_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(150); // let the last repaint land
    QScreen *screen = QGuiApplication::primaryScreen();
    // The offscreen platform has no real screen to capture, so the widget paints itself; under a
    // window system the whole screen is grabbed, dialogs and toasts included.
    const QPixmap shot = QGuiApplication::platformName() == QLatin1String("offscreen")
        ? window->grab()
        : screen->grabWindow(0);
    // The image format comes from the name's extension; a failed save is not reported, since the
    // picture is not a check.
    shot.save(folder + "/" + name);
}

// The command lines of every process running now, as /proc shows them.
QList<QByteArray> commandLines()
{
    // Processes that end between the listing and the read, and entries of /proc that are not
    // processes, fail to open and are skipped.
    QList<QByteArray> lines;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // cmdline holds the arguments separated by NUL bytes, so a search in it finds a value
        // passed as an argument of its own or inside one.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly))
            lines.append(cmdline.readAll());
    }
    return lines;
}

// True for an empty list; false as soon as one name is not found on PATH.
bool haveTools(const QStringList &names)
{
    for (const QString &name : names) {
        if (QStandardPaths::findExecutable(name).isEmpty())
            return false;
    }
    return true;
}

// Answers the recognition options with their defaults and waits for the command to end.
bool recogniseWithDefaults(EditorScreen &editor, QCoro::Task<> running)
{
    // If the dialog never opens, false is returned without waiting for the command.
    auto *options = openedDialog<OcrDialog>(editor);
    if (!options)
        return false;
    // The dialog's fields are left as they open, so recognition runs with its defaults.
    press(options, "recogniseButton");
    return awaitDone(std::move(running));
}

} // namespace

// Each test builds its own EditorHost, so the editor state and toasts of one test do not reach the
// next; only the choosers and the folders are set up in init.
class TestEditorConversion : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> files;
    // Created fresh in init and handed to every document the test opens, so its counters and
    // offered names start empty for each test.
    std::shared_ptr<Choosers> choosers;
    QString out; // the folder the choosers answer

    // The file dialogs are installed before loading, so every later export in the test asks the
    // choosers; the toast of the load is dismissed so toastsIn sees only what the command under
    // test shows.
    void openDocument(EditorHost &host, const QByteArray &bytes, const QString &name)
    {
        host.editor->documents().setFileDialogs(answering(choosers));
        QVERIFY(awaitDone(host.editor->documents().loadBytes(bytes, name, std::nullopt)));
        QVERIFY(host.editor->document().hasDocument());
        AppToast::dismissAll();
    }

    // Tools that are nowhere to be found.
    ToolsOptions hiddenTools() const
    {
        // The first two entries name a file that is never created in the test's temporary folder,
        // and the rest are left empty; ocrNeedsTesseract uses this to reach the missing-tool
        // error.
        return {files->filePath("nothing"), files->filePath("nothing"), {}, {}};
    }

    // Calls action once the busy message first reads message.
    static void onBusyMessage(
        EditorScreen &editor, const QString &message, std::function<void()> action)
    {
        // The flag lives in a shared_ptr because the lambda is copied into a connection that
        // outlives this function; it makes the action run once even if the same message comes back
        // later.
        auto done = std::make_shared<bool>(false);
        // The runner is the context object, so the connection ends when the runner is destroyed
        // together with its editor.
        QObject::connect(&editor.runner(), &EditRunner::busyChanged, &editor.runner(),
            [&editor, message, action, done] {
                if (!*done && editor.runner().busyMessage() == message) {
                    *done = true;
                    action();
                }
            });
    }

private Q_SLOTS:
    // Dialogs opened and closed during the tests must not end the application when they are the
    // last window.
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        // Screenshots show the application's look, style sheet included.
        if (!qEnvironmentVariableIsEmpty("PAPYRION_SCREENSHOTS"))
            theme::apply();
    }

    // Each test gets a new temporary folder, so exported files from an earlier test never show up
    // in fileNames(out).
    void init()
    {
        AppToast::dismissAll();
        files = std::make_unique<QTemporaryDir>();
        // Two levels deep so the toasts' shortened paths can be checked: the folder shows as
        // ".../exports/scans" and a written file as ".../scans/Scan.txt".
        out = files->filePath("exports/scans");
        // Created up front because the choosers answer it as a folder that already exists.
        QDir().mkpath(out);
        choosers = std::make_shared<Choosers>();
        choosers->folder = out;
        choosers->saveFolder = out;
    }

    void cleanup() { AppToast::dismissAll(); }

    // ---- Names of exports ----

    void exportNames_data()
    {
        // Each row maps the document's name to the stem of the exported files' names.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stem");
        QTest::newRow("extension in any case") << "Scan.Pdf"
                                               << "Scan";
        QTest::newRow("no name") << ""
                                 << "document";
        // Only the last extension is removed, whatever its case: "report.pdf.PDF" gives
        // "report.pdf", and so "report.pdf.txt" and "report.pdf_001.png".
        QTest::newRow("only the last extension") << "report.pdf.PDF"
                                                 << "report.pdf";
        QTest::newRow("no extension") << "notes"
                                      << "notes";
    }

    // Exports the text and then every page as PNG from one two-page document, checking the
    // suggested names, the written files and the toasts for each stem.
    void exportNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, stem);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host,
            textDocument({{.lines = {"Quarterly totals are final"}}, {.lines = {"Second page"}}}),
            name);

        QVERIFY(awaitDone(editor.conversion().exportText()));
        // The save dialog is asked once, with the stem plus ".txt" and the bare extension.
        QCOMPARE(choosers->suggested, (QStringList {stem + ".txt", "txt"}));
        QFile text(out + "/" + stem + ".txt");
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(text.readAll());
        QVERIFY2(written.contains("Quarterly totals are final") && written.contains("Second page"),
            qPrintable(written));
        // The image export names the folder by its last two parts, while the text export's toast
        // shows the last folder and the file name.
        const QString shortFolder = ".../exports/scans";
        QCOMPARE(toastsIn(host.window),
            QStringList {"Success. Text exported to .../scans/" + stem + ".txt"});
        AppToast::dismissAll();

        QVERIFY(awaitDone(editor.conversion().exportImages()));
        // Two pages give two files numbered from 1 with three digits: stem_001.png and
        // stem_002.png.
        QCOMPARE(
            toastsIn(host.window), QStringList {"Success. 2 pages exported to " + shortFolder});
        // Only one row takes the screenshot, so the rows do not overwrite one file.
        if (name == "Scan.Pdf")
            snapshot(&host.window, "export_done.png");
        QCOMPARE(
            fileNames(out), (QStringList {stem + ".txt", stem + "_001.png", stem + "_002.png"}));
        // Both exports leave the document as loaded: no busy state and no new version beyond the
        // loaded one.
        QVERIFY(!editor.runner().isBusy());
        QCOMPARE(editor.document().versionCount(), 1);
    }

    // ---- Text ----

    void extractShowsTheTextOverTheBusyOverlay()
    {
        // The dialog opens while the command is still running, so the busy state and message are
        // checked under it.
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, textDocument({{.lines = {"two words"}}}), "a.pdf");

        // The task is started but not awaited yet, so it runs up to the open dialog and the test
        // can look at the dialog and the busy state.
        QCoro::Task<> running = editor.conversion().extractText();
        auto *dialog = openedDialog<TextViewDialog>(editor);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), "Extracted text");
        QCOMPARE(dialog->findChild<QPlainTextEdit *>()->toPlainText().trimmed(), "two words");
        // The command stays busy while its dialog is open and only ends after Close.
        QVERIFY(editor.runner().isBusy());
        QCOMPARE(editor.runner().busyMessage(), "Extracting text...");
        press(dialog, "closeButton");
        QVERIFY(awaitDone(std::move(running)));
        QVERIFY(!editor.runner().isBusy());
        // A successful extraction shows its result in the dialog and no toast.
        QCOMPARE(toastsIn(host.window), QStringList());
        QVERIFY(!editor.findChild<TextViewDialog *>());
    }

    // The two commands meet a document without a text layer with different warnings.
    void noSelectableText_data()
    {
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<QString>("toast");
        QTest::newRow("extract") << false
                                 << "Warning. No selectable text found. If this is a scan, use OCR "
                                    "instead.";
        QTest::newRow("export") << true << "Warning. There is no selectable text to export.";
    }

    // A scanned page holds only a picture, so both commands stop with a warning before asking for
    // a save path: nothing is offered to the save dialog and no dialog opens.
    void noSelectableText()
    {
        QFETCH(bool, exporting);
        QFETCH(QString, toast);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, scannedPdf({"Harbour report"}), "scan.pdf");
        QVERIFY(awaitDone(
            exporting ? editor.conversion().exportText() : editor.conversion().extractText()));
        QCOMPARE(toastsIn(host.window), QStringList {toast});
        QVERIFY(choosers->suggested.isEmpty());
        QVERIFY(!editor.findChild<TextViewDialog *>());
        QVERIFY(!editor.runner().isBusy());
    }

    // A page too complex to read is left out of the exported text and named once.
    void exportTextSkipsATooComplexPage()
    {
        // The second page is left out, while the first and third are written in order.
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, makeLaughsPdf(), "laughs.pdf");
        QVERIFY(awaitDone(editor.conversion().exportText()));
        QFile text(out + "/laughs.txt");
        QVERIFY(text.open(QIODevice::ReadOnly));
        // Pages are separated by form feeds, so three pages give three parts even when the middle
        // one is empty.
        const QStringList pages = QString::fromUtf8(text.readAll()).split('\f');
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages[0].trimmed(), "Page 1");
        QCOMPARE(pages[1].trimmed(), QString());
        QCOMPARE(pages[2].trimmed(), "Page 3");
        // The warning about the skipped page comes before the success toast.
        QCOMPARE(toastsIn(host.window),
            (QStringList {"Warning. Page 2 is too complex to read in full and was skipped.",
                "Success. Text exported to .../scans/laughs.txt"}));
    }

    // ---- Pages as PNG ----

    void exportImagesStopsEarly_data()
    {
        // Rows where the folder chooser gives no folder, so no page is written.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("toasts");
        // A cancelled chooser ends the export without any toast.
        QTest::newRow("chooser cancelled") << "cancelled" << QStringList();
        QTest::newRow("chooser fails")
            << "fails" << QStringList {"Error. The folder chooser is unavailable. No display."};
    }

    // Whether cancelled or failing, the chooser is asked exactly once, with no retry, and the
    // export leaves the folder empty and the runner idle.
    void exportImagesStopsEarly()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, toasts);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, makePdf(2), "a.pdf");
        choosers->folderFails = situation == "fails";
        if (situation == "cancelled")
            choosers->folder.reset();
        QVERIFY(awaitDone(editor.conversion().exportImages()));
        QCOMPARE(toastsIn(host.window), toasts);
        QCOMPARE(choosers->folderAsked, 1);
        QVERIFY(fileNames(out).isEmpty());
        QVERIFY(!editor.runner().isBusy());
    }

    // Cancel is honoured between pages: the pages written before it stay.
    void exportImagesCancelledBetweenPages()
    {
        // Cancel arrives while the export is paused after its second page, so the result is known
        // exactly: two files kept, and a warning naming 2 of 5.
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, makePdf(5), "Scan.pdf");
        // The export waits after two pages until the test has cancelled.
        const auto gate = std::make_shared<PageGate>(2);
        // The conversion holds the gate as a shared_ptr, so the test can open it from its
        // callback.
        editor.conversion().setExportGate(gate);
        QList<std::optional<double>> progress;
        // Every change of the busy state records the progress, so the fractions reached can be
        // checked afterwards.
        QObject::connect(&editor.runner(), &EditRunner::busyChanged, &editor.runner(),
            [&] { progress.append(editor.runner().progress()); });
        // Cancel is requested before the gate opens, so it is already set when the export resumes
        // and checks it between pages; a third page is never started.
        onBusyMessage(editor, "Writing page 2 of 5...", [&] {
            snapshot(&host.window, "export_progress.png");
            editor.runner().requestCancel();
            gate->open();
        });

        QVERIFY(awaitDone(editor.conversion().exportImages()));
        QCOMPARE(toastsIn(host.window),
            QStringList {"Warning. Export cancelled: 2 of 5 pages written to .../exports/scans"});
        QCOMPARE(fileNames(out), (QStringList {"Scan_001.png", "Scan_002.png"}));
        // The cancel request is cleared when the command ends, so the next command does not start
        // cancelled.
        QVERIFY(!editor.runner().cancelRequested());
        QVERIFY(!editor.runner().isBusy());
        // Progress starts at 0.0 and after two of five pages reads 2 / 5 = 0.4.
        QVERIFY(progress.contains(0.0));
        QVERIFY(progress.contains(0.4));
    }

    // ---- OCR ----

    void ocrThroughTheDialog()
    {
        // These tests run the real Tesseract and are skipped where it is not on PATH.
        if (!haveTools({"tesseract"}))
            QSKIP("tesseract is not installed");
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, scannedPdf({"Harbour report", "Final summary"}), "scan.pdf");
        // Every busy message is recorded, so the page-by-page messages can be checked after they
        // are gone.
        QStringList messages;
        QObject::connect(&editor.runner(), &EditRunner::busyChanged, &editor.runner(),
            [&] { messages.append(editor.runner().busyMessage()); });

        QCoro::Task<> running = editor.conversion().runOcr();
        auto *options = openedDialog<OcrDialog>(editor);
        QVERIFY(options);
        QCOMPARE(options->findChild<QComboBox *>()->currentText(), "English");
        snapshot(options, "ocr_dialog.png");
        // The options dialog comes before any work, so the runner is not yet busy while it is
        // open.
        QVERIFY(!editor.runner().isBusy());
        press(options, "recogniseButton");

        auto *dialog = openedDialog<TextViewDialog>(editor);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), "Recognised text (OCR)");
        // Each page's text follows a "--- Page N ---" header, and pages are separated by a blank
        // line.
        QCOMPARE(dialog->findChild<QPlainTextEdit *>()->toPlainText(),
            "--- Page 1 ---\nHarbour report\n\n--- Page 2 ---\nFinal summary");
        // The counts are of the shown text with its headers: 12 whitespace-separated words, and 59
        // characters, the 3 newlines included (14 + 1 + 14 + 2 + 14 + 1 + 13).
        QCOMPARE(dialog->findChild<QLabel *>("countsLine")->text(), "12 words · 59 characters");
        snapshot(dialog, "ocr_text.png");
        QVERIFY(editor.runner().isBusy());
        QVERIFY(messages.contains("Recognising text..."));
        QVERIFY(messages.contains("Reading page 2 of 2..."));
        // While the result is shown, the command is still busy, with its progress at the end, 1.0.
        QCOMPARE(editor.runner().progress(), 1.0);
        press(dialog, "closeButton");
        QVERIFY(awaitDone(std::move(running)));
        QVERIFY(!editor.runner().isBusy());
        QCOMPARE(toastsIn(host.window), QStringList());
        // Recognition only shows text: the document keeps its single version.
        QCOMPARE(editor.document().versionCount(), 1);
    }

    // Cancel in the options dialog ends the command at once, with no toast, no busy state and no
    // dialog left open.
    void ocrDialogCancelled()
    {
        if (!haveTools({"tesseract"}))
            QSKIP("tesseract is not installed");
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, scannedPdf({"Harbour report"}), "scan.pdf");
        QCoro::Task<> running = editor.conversion().runOcr();
        auto *options = openedDialog<OcrDialog>(editor);
        QVERIFY(options);
        press(options, "cancelButton");
        QVERIFY(awaitDone(std::move(running)));
        QVERIFY(!editor.runner().isBusy());
        QCOMPARE(toastsIn(host.window), QStringList());
        QVERIFY(!editor.findChild<OcrDialog *>());
    }

    // Rows where recognition ends without showing any text.
    void ocrOutcomes_data()
    {
        QTest::addColumn<QStringList>("pages");
        // An empty cancelAt means Cancel is never pressed.
        QTest::addColumn<QString>("cancelAt"); // the busy message at which Cancel is pressed
        QTest::addColumn<QString>("toast");
        QTest::newRow("cancelled after the first page")
            << QStringList {"Harbour report", "Final summary", "Last words"}
            << "Reading page 1 of 3..."
            << "Error. OCR cancelled.";
        // Cancel before the first page is read also ends in the same error toast.
        QTest::newRow("cancelled while rendering")
            << QStringList {"Harbour report", "Final summary"} << "Recognising text..."
            << "Error. OCR cancelled.";
        // One page with no words: recognition runs in full and finds nothing.
        QTest::newRow("nothing recognised") << QStringList {""} << ""
                                            << "Warning. No text was recognised in this document.";
    }

    // Each row ends in a single toast, with no text dialog, no busy state and no cancel request
    // left.
    void ocrOutcomes()
    {
        QFETCH(QStringList, pages);
        QFETCH(QString, cancelAt);
        QFETCH(QString, toast);
        if (!haveTools({"tesseract"}))
            QSKIP("tesseract is not installed");
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, scannedPdf(pages), "scan.pdf");
        // Cancel is pressed on the first busy change that shows the row's message.
        if (!cancelAt.isEmpty())
            onBusyMessage(editor, cancelAt, [&] { editor.runner().requestCancel(); });
        QVERIFY(recogniseWithDefaults(editor, editor.conversion().runOcr()));
        QCOMPARE(toastsIn(host.window), QStringList {toast});
        QVERIFY(!editor.findChild<TextViewDialog *>());
        QVERIFY(!editor.runner().isBusy());
        QVERIFY(!editor.runner().cancelRequested());
    }

    // A protected version is previewed, exported and recognised with the password it carries,
    // which never shows on a command line; no copy of its pages is left in the temporary folder.
    void toolsReadAProtectedVersion()
    {
        // Exercises the previews, the PNG export and OCR on a version encrypted with a password.
        if (!haveTools({"tesseract"}))
            QSKIP("tesseract is not installed");
        const QByteArray password = "Quayside-4711";
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, scannedPdf({"Harbour report", "Final summary"}), "scan.pdf");
        // A temporary folder of the test's own: other tests running at the same time leave
        // theirs in the shared one.
        const QTemporaryDir temporary;
        // Whether TMPDIR was set is kept apart from its value, so the guard can restore an unset
        // variable as unset rather than as empty.
        const std::optional<QByteArray> sharedTemporary
            = qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
        // Set after the QTemporaryDir is made, so that folder sits in the shared one while the
        // work's temporary files land inside it and can be counted.
        qputenv("TMPDIR", temporary.path().toUtf8());
        // The guard also runs when a QVERIFY fails and returns early, so later tests see the
        // original TMPDIR.
        const auto restore = qScopeGuard([&] {
            if (sharedTemporary)
                qputenv("TMPDIR", *sharedTemporary);
            else
                qunsetenv("TMPDIR");
        });
        // The encrypted bytes become a new version that carries its password, which the later
        // tools have to use to read the pages.
        editor.document().commit(
            PdfService::protectWithPassword(editor.document().bytes(), password, true, true),
            QStringLiteral("Protect"), std::nullopt, password);
        QVERIFY(PdfService::readProtection(editor.document().bytes(), password).encrypted);

        // Every process's command line is read while the work runs.
        bool passwordSeen = false;
        // samples shows the timer actually fired; without it, an unseen password would prove
        // nothing.
        int samples = 0;
        QTimer sampler;
        // The timer only fires while the event loop runs, which happens during the awaitDone and
        // openedDialog waits below.
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            ++samples;
            for (const QByteArray &line : commandLines())
                passwordSeen = passwordSeen || line.contains(password);
        });
        // Every 2 ms, so short-lived tool processes are likely to be caught while they run.
        sampler.start(2);

        // The panel previews the protected version: a drawn page, not a blank one.
        QVERIFY(awaitDone(editor.runner().refreshInfo(editor.document().bytes())));
        // The preview needs the panel's picture box for page 0, so the panel must exist.
        auto *panel = editor.findChild<PageThumbnailsPanel *>();
        QVERIFY(panel);
        PagePreviews &previews = editor.thumbnails().previews();
        std::optional<QImage> preview;
        // The preview is nullopt until it has been drawn, so it is polled until it is there.
        QVERIFY(QTest::qWaitFor([&] {
            preview = previews.preview(PageIndex(0), panel->list()->pictureBox(0));
            return preview.has_value();
        }));
        QVERIFY(!previews.failure());
        // A pixel darker than gray 100 shows that the scanned text was drawn; a page that could
        // not be read would stay light.
        bool dark = false;
        for (int y = 0; y < preview->height() && !dark; ++y)
            for (int x = 0; x < preview->width() && !dark; ++x)
                dark = qGray(preview->pixel(x, y)) < 100;
        QVERIFY(dark);

        // The export must read the protected version too: both pages are written and the second
        // one loads as an image.
        QVERIFY(awaitDone(editor.conversion().exportImages()));
        QCOMPARE(fileNames(out), (QStringList {"scan_001.png", "scan_002.png"}));
        QVERIFY(!QImage(out + "/scan_002.png").isNull());
        AppToast::dismissAll();

        QCoro::Task<> running = editor.conversion().runOcr();
        auto *options = openedDialog<OcrDialog>(editor);
        QVERIFY(options);
        press(options, "recogniseButton");
        auto *dialog = openedDialog<TextViewDialog>(editor);
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QPlainTextEdit *>()->toPlainText(),
            "--- Page 1 ---\nHarbour report\n\n--- Page 2 ---\nFinal summary");
        press(dialog, "closeButton");
        QVERIFY(awaitDone(std::move(running)));
        sampler.stop();

        // No command line held the password while any of the three commands ran.
        QVERIFY(samples > 0);
        QVERIFY(!passwordSeen);
        // Hidden entries are listed too, so no leftover copy of the pages escapes the check.
        QCOMPARE(QDir(temporary.path())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
        QCOMPARE(toastsIn(host.window), QStringList());
    }

    // ---- Make text searchable ----

    // One new version with the words under the scanned pages, the page with text left alone, the
    // toast with Undo; "Extract text" then shows what was recognised; a protected version stays
    // protected with its password.
    void makeSearchable_data()
    {
        QTest::addColumn<QByteArray>("password"); // empty = none
        QTest::newRow("plain") << QByteArray();
        QTest::newRow("protected") << QByteArray("Quayside-4711");
    }

    // The merged document has a scanned page, a page with text and another scanned page, so two
    // pages are made searchable and one is left as it is.
    void makeSearchable()
    {
        QFETCH(QByteArray, password);
        if (!haveTools({"tesseract"}))
            QSKIP("tesseract is not installed");
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host,
            PdfService::mergeDocuments(
                {scannedPdf({"Harbour report"}), makePdf(1), scannedPdf({"Final summary"})}),
            "scan.pdf");
        // Protecting adds a version of its own, so the count is taken after it.
        if (!password.isEmpty())
            editor.document().commit(
                PdfService::protectWithPassword(editor.document().bytes(), password, true, true),
                QStringLiteral("Protect"), std::nullopt, password);
        const int versions = editor.document().versionCount();
        QStringList messages;
        QObject::connect(&editor.runner(), &EditRunner::busyChanged, &editor.runner(),
            [&] { messages.append(editor.runner().busyMessage()); });

        QCoro::Task<> running = editor.conversion().makeSearchable();
        auto *options = openedDialog<OcrDialog>(editor);
        QVERIFY(options);
        QCOMPARE(options->windowTitle(), "Make text searchable");
        press(options, "recogniseButton");
        QVERIFY(awaitDone(std::move(running)));
        // Only the two scanned pages are counted as made searchable; the page with text is counted
        // as already having text.
        QCOMPARE(toastsIn(host.window),
            QStringList {"Success. Made 2 pages searchable · 1 page already had text — done"});
        QVERIFY(messages.contains("Reading page 3 of 3..."));
        // All pages change in one new version, so a single undo takes the whole recognition back.
        QCOMPARE(editor.document().versionCount(), versions + 1);
        QCOMPARE(editor.document().password(), password);
        const QByteArray plain = PdfService::decrypt(editor.document().bytes(), password);
        // The middle page's text reads "Page 1" because it came from a one-page document; the
        // scanned pages now carry the recognised words.
        QCOMPARE(pageTexts(plain), (QStringList {"Harbour report", "Page 1", "Final summary"}));
        if (!password.isEmpty())
            QVERIFY(PdfService::readProtection(editor.document().bytes(), password).encrypted);
        AppToast::dismissAll();

        // Extraction now reads the recognised words as text, with the middle page's own text
        // between them.
        QCoro::Task<> extracting = editor.conversion().extractText();
        auto *dialog = openedDialog<TextViewDialog>(editor);
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QPlainTextEdit *>()->toPlainText(),
            "--- Page 1 ---\nHarbour report\n\n--- Page 2 ---\nPage 1\n\n--- Page 3 ---\nFinal "
            "summary");
        press(dialog, "closeButton");
        QVERIFY(awaitDone(std::move(extracting)));

        // Undo returns to the version before recognition but keeps the newer one, so the count
        // does not drop, and the scanned pages have no text again.
        editor.runner().undo();
        QCOMPARE(editor.document().versionCount(), versions + 1);
        QCOMPARE(pageTexts(PdfService::decrypt(editor.document().bytes(), password)),
            (QStringList {"", "Page 1", ""}));
    }

    // Ctrl+F on the searchable version finds a word of the scan, and the match's rectangle sits
    // on the word's ink in the picture: its left and right thirds both hold ink; boxes of the same
    // size 2 points right of it and under it, where the page is blank, none.
    void findOnASearchableScan()
    {
        // Checks that the words placed under the picture line up with the ink, not merely that
        // they can be found.
        if (!haveTools({"tesseract"}))
            QSKIP("tesseract is not installed");
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, scannedPdf({"Harbour report", "Final summary"}), "scan.pdf");
        // Makes the two-page scan searchable with the default options, adding one version.
        QVERIFY(recogniseWithDefaults(editor, editor.conversion().makeSearchable()));
        QCOMPARE(editor.document().versionCount(), 2);

        // The OCR dialog had the focus: the window takes it back, as after a click.
        host.window.activateWindow();
        QTRY_VERIFY(host.window.isActiveWindow());
        QTest::keyClick(&host.window, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(editor.findBar()->field()->hasFocus());
        QTest::keyClicks(editor.findBar()->field(), "summary");
        // The search runs in the background, so both a current match and the end of the search are
        // waited for.
        QTRY_VERIFY(editor.find().currentMatch().has_value());
        QTRY_VERIFY(!editor.find().isSearching());
        const FindMatch match = *editor.find().currentMatch();
        // PageIndex counts from 0, so the match is on the second page, which says "Final summary".
        QCOMPARE(match.page, PageIndex(1));
        QCOMPARE(match.rects().size(), 1);

        // Points are 1/72 inch, so at 144 dpi every point is 2 pixels: a box 30 points wide
        // becomes 60 pixels.
        constexpr double dpi = 144;
        PopplerFile file = openPopplerFile({editor.document().bytes(), 1, {}});
        const QImage page = renderPageImage(*file.document, 1, dpi);
        const auto pixels = [&](const QRectF &points) {
            const QRectF scaled(points.topLeft() * dpi / 72, points.size() * dpi / 72);
            return darkPixels(page, scaled.toAlignedRect());
        };
        const QRectF box = match.rects().first();
        // Checking both outer thirds catches a box that covers only part of the word or is shifted
        // along it.
        const double third = box.width() / 3;
        QVERIFY(pixels(QRectF(box.left(), box.top(), third, box.height())) > 100);
        QVERIFY(pixels(QRectF(box.right() - third, box.top(), third, box.height())) > 100);
        // Boxes of the same size shifted 2 points past the right edge and past the bottom edge
        // must find no ink, so the match is not larger than the word or placed beside it.
        QCOMPARE(pixels(box.translated(box.width() + 2, 0)), 0);
        QCOMPARE(pixels(box.translated(0, box.height() + 2)), 0);
    }

    // Cancel while the pages are read leaves the document as it was; a document whose every
    // page has text makes no version.
    void makeSearchableOutcomes_data()
    {
        // Rows where making the text searchable leaves the document as it was.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("cancelAt"); // the busy message at which Cancel is pressed
        QTest::addColumn<QString>("toast");
        QTest::newRow("cancelled after the first page")
            << scannedPdf({"Harbour report", "Final summary", "Last words"})
            << "Reading page 1 of 3..."
            << "Error. OCR cancelled.";
        // A document whose pages already have text gets an info toast and no new version.
        QTest::newRow("every page has text")
            << makePdf(2) << ""
            << "Info. Nothing to make searchable · 2 pages already had text";
    }

    // The bytes are kept to prove the document is unchanged after a cancel or when there is
    // nothing to do.
    void makeSearchableOutcomes()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, cancelAt);
        QFETCH(QString, toast);
        if (!haveTools({"tesseract"}))
            QSKIP("tesseract is not installed");
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, document, "scan.pdf");
        const QByteArray before = editor.document().bytes();
        // Cancel is pressed on the first busy change that shows the row's message; an empty
        // message means no cancel.
        if (!cancelAt.isEmpty())
            onBusyMessage(editor, cancelAt, [&] { editor.runner().requestCancel(); });
        QVERIFY(recogniseWithDefaults(editor, editor.conversion().makeSearchable()));
        QCOMPARE(toastsIn(host.window), QStringList {toast});
        QCOMPARE(editor.document().versionCount(), 1);
        QCOMPARE(editor.document().bytes(), before);
        QVERIFY(!editor.runner().isBusy());
    }

    // With the tools made unfindable, OCR stops before its options dialog and names the missing
    // tool with its install hint.
    void ocrNeedsTesseract()
    {
        EditorHost host(hiddenTools());
        EditorScreen &editor = *host.editor;
        openDocument(host, makePdf(1), "a.pdf");
        QVERIFY(awaitDone(editor.conversion().runOcr()));
        QCOMPARE(toastsIn(host.window),
            QStringList {"Error. OCR needs Tesseract. " + Tools::installHint("tesseract")});
        QVERIFY(!editor.findChild<OcrDialog *>());
    }
};

// QTEST_MAIN creates the application and runs every private slot with init and cleanup around
// each; the moc include supplies the meta-object for the class defined in this file.
QTEST_MAIN(TestEditorConversion)
#include "tst_editor_conversion.moc"
