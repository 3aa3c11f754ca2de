// The conversion commands of the editor on real documents and the real tools: the names of what
// they export, the text dialog, the warnings for documents without text, the folder chooser,
// Cancel during the PNG export and during OCR, and the busy state each leaves behind.

#include "editor_host.h"
#include "markup_fixtures.h"
#include "pdf_fixtures.h"
#include "scan_fixtures.h"

#include "pdf/user_error.h"
#include "screens/conversion_commands.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "services/document_controller.h"
#include "services/tools.h"
#include "widgets/app_toast.h"
#include "widgets/ocr_dialog.h"
#include "widgets/text_view_dialog.h"
#include "widgets/theme.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// What the test's file dialogs answer, and what they were offered.
struct Choosers
{
    std::optional<QString> folder; // the folder chooser's answer
    bool folderFails = false;
    QString saveFolder; // the save dialog answers the suggested name in this folder
    QStringList suggested; // the names the save dialog was offered
    int folderAsked = 0;
};

FileDialogs answering(std::shared_ptr<Choosers> choosers)
{
    FileDialogs dialogs;
    dialogs.pickPdf
        = [](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    dialogs.pickSavePath = [choosers](QWidget *, QString suggestedName,
                               QString extension) -> QCoro::Task<std::optional<QString>> {
        choosers->suggested << suggestedName << extension;
        co_return choosers->saveFolder + "/" + suggestedName;
    };
    dialogs.pickDirectory = [choosers](QWidget *) -> QCoro::Task<std::optional<QString>> {
        ++choosers->folderAsked;
        if (choosers->folderFails)
            throw UserError(QStringLiteral("No display."));
        co_return choosers->folder;
    };
    return dialogs;
}

QStringList fileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// With PAPYRION_SCREENSHOTS set to a folder, saves what the screen shows (under a window system)
// or what window shows (offscreen) there as name; for looking at the commands, not a check.
void snapshot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("PAPYRION_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(150); // let the last repaint land
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPixmap shot = QGuiApplication::platformName() == QLatin1String("offscreen")
        ? window->grab()
        : screen->grabWindow(0);
    shot.save(folder + "/" + name);
}

bool haveTools(const QStringList &names)
{
    for (const QString &name : names) {
        if (QStandardPaths::findExecutable(name).isEmpty())
            return false;
    }
    return true;
}

} // namespace

class TestEditorConversion : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> files;
    std::shared_ptr<Choosers> choosers;
    QString out; // the folder the choosers answer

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
        return {files->filePath("nothing"), files->filePath("nothing"), {}, {}};
    }

    // Calls action once the busy message first reads message.
    static void onBusyMessage(
        EditorScreen &editor, const QString &message, std::function<void()> action)
    {
        auto done = std::make_shared<bool>(false);
        QObject::connect(&editor.runner(), &EditRunner::busyChanged, &editor.runner(),
            [&editor, message, action, done] {
                if (!*done && editor.runner().busyMessage() == message) {
                    *done = true;
                    action();
                }
            });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        // Screenshots show the application's look, style sheet included.
        if (!qEnvironmentVariableIsEmpty("PAPYRION_SCREENSHOTS"))
            theme::apply();
    }

    void init()
    {
        AppToast::dismissAll();
        files = std::make_unique<QTemporaryDir>();
        out = files->filePath("exports/scans");
        QDir().mkpath(out);
        choosers = std::make_shared<Choosers>();
        choosers->folder = out;
        choosers->saveFolder = out;
    }

    void cleanup() { AppToast::dismissAll(); }

    // ---- Names of exports ----

    void exportNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stem");
        QTest::newRow("extension in any case") << "Scan.Pdf"
                                               << "Scan";
        QTest::newRow("no name") << ""
                                 << "document";
        QTest::newRow("only the last extension") << "report.pdf.PDF"
                                                 << "report.pdf";
        QTest::newRow("no extension") << "notes"
                                      << "notes";
    }

    void exportNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, stem);
        if (!haveTools({"pdftoppm"}))
            QSKIP("poppler-utils is not installed");
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host,
            textDocument({{.lines = {"Quarterly totals are final"}}, {.lines = {"Second page"}}}),
            name);

        QVERIFY(awaitDone(editor.conversion().exportText()));
        QCOMPARE(choosers->suggested, (QStringList {stem + ".txt", "txt"}));
        QFile text(out + "/" + stem + ".txt");
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(text.readAll());
        QVERIFY2(written.contains("Quarterly totals are final") && written.contains("Second page"),
            qPrintable(written));
        const QString shortFolder = ".../exports/scans";
        QCOMPARE(toastsIn(host.window),
            QStringList {"Success. Text exported to .../scans/" + stem + ".txt"});
        AppToast::dismissAll();

        QVERIFY(awaitDone(editor.conversion().exportImages()));
        QCOMPARE(
            toastsIn(host.window), QStringList {"Success. 2 pages exported to " + shortFolder});
        if (name == "Scan.Pdf")
            snapshot(&host.window, "export_done.png");
        QCOMPARE(
            fileNames(out), (QStringList {stem + ".txt", stem + "_001.png", stem + "_002.png"}));
        QVERIFY(!editor.runner().isBusy());
        QCOMPARE(editor.document().versionCount(), 1);
    }

    // ---- Text ----

    void extractShowsTheTextOverTheBusyOverlay()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, textDocument({{.lines = {"two words"}}}), "a.pdf");

        QCoro::Task<> running = editor.conversion().extractText();
        auto *dialog = openedDialog<TextViewDialog>(editor);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), "Extracted text");
        QCOMPARE(dialog->findChild<QPlainTextEdit *>()->toPlainText().trimmed(), "two words");
        QVERIFY(editor.runner().isBusy());
        QCOMPARE(editor.runner().busyMessage(), "Extracting text...");
        press(dialog, "closeButton");
        QVERIFY(awaitDone(std::move(running)));
        QVERIFY(!editor.runner().isBusy());
        QCOMPARE(toastsIn(host.window), QStringList());
        QVERIFY(!editor.findChild<TextViewDialog *>());
    }

    void noSelectableText_data()
    {
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<QString>("toast");
        QTest::newRow("extract") << false
                                 << "Warning. No selectable text found. If this is a scan, use OCR "
                                    "instead.";
        QTest::newRow("export") << true << "Warning. There is no selectable text to export.";
    }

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

    // ---- Pages as PNG ----

    void exportImagesStopsEarly_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("chooser cancelled") << "cancelled" << QStringList();
        QTest::newRow("chooser fails")
            << "fails" << QStringList {"Error. The folder chooser is unavailable. No display."};
        QTest::newRow("no poppler") << "no tools"
                                    << QStringList {"Error. Exporting images needs poppler. "
                                           + Tools::installHint("poppler")};
    }

    void exportImagesStopsEarly()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, toasts);
        EditorHost host(situation == "no tools" ? hiddenTools() : ToolsOptions {});
        EditorScreen &editor = *host.editor;
        openDocument(host, makePdf(2), "a.pdf");
        choosers->folderFails = situation == "fails";
        if (situation == "cancelled")
            choosers->folder.reset();
        QVERIFY(awaitDone(editor.conversion().exportImages()));
        QCOMPARE(toastsIn(host.window), toasts);
        QCOMPARE(choosers->folderAsked, situation == "no tools" ? 0 : 1);
        QVERIFY(fileNames(out).isEmpty());
        QVERIFY(!editor.runner().isBusy());
    }

    // Cancel is honoured between pdftoppm runs: the run in progress is finished.
    void exportImagesCancelledBetweenRuns()
    {
        if (!haveTools({"pdftoppm"}))
            QSKIP("poppler-utils is not installed");
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, makePdf(5), "Scan.pdf");
        editor.conversion().setPagesPerRun(2);
        QList<std::optional<double>> progress;
        QObject::connect(&editor.runner(), &EditRunner::busyChanged, &editor.runner(),
            [&] { progress.append(editor.runner().progress()); });
        onBusyMessage(editor, "Writing page 1 of 5...", [&] {
            snapshot(&host.window, "export_progress.png");
            editor.runner().requestCancel();
        });

        QVERIFY(awaitDone(editor.conversion().exportImages()));
        QCOMPARE(toastsIn(host.window),
            QStringList {"Warning. Export cancelled: 2 of 5 pages written to .../exports/scans"});
        QCOMPARE(fileNames(out), (QStringList {"Scan_001.png", "Scan_002.png"}));
        QVERIFY(!editor.runner().cancelRequested());
        QVERIFY(!editor.runner().isBusy());
        QVERIFY(progress.contains(0.0));
        QVERIFY(progress.contains(0.4));
    }

    // ---- OCR ----

    void ocrThroughTheDialog()
    {
        if (!haveTools({"pdftoppm", "tesseract"}))
            QSKIP("poppler-utils or tesseract is not installed");
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, scannedPdf({"Harbour report", "Final summary"}), "scan.pdf");
        QStringList messages;
        QObject::connect(&editor.runner(), &EditRunner::busyChanged, &editor.runner(),
            [&] { messages.append(editor.runner().busyMessage()); });

        QCoro::Task<> running = editor.conversion().runOcr();
        auto *options = openedDialog<OcrDialog>(editor);
        QVERIFY(options);
        QCOMPARE(options->findChild<QComboBox *>()->currentText(), "English");
        snapshot(options, "ocr_dialog.png");
        QVERIFY(!editor.runner().isBusy());
        press(options, "recogniseButton");

        auto *dialog = openedDialog<TextViewDialog>(editor);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), "Recognised text (OCR)");
        QCOMPARE(dialog->findChild<QPlainTextEdit *>()->toPlainText(),
            "--- Page 1 ---\nHarbour report\n\n--- Page 2 ---\nFinal summary");
        QCOMPARE(dialog->findChild<QLabel *>("countsLine")->text(), "12 words · 59 characters");
        snapshot(dialog, "ocr_text.png");
        QVERIFY(editor.runner().isBusy());
        QVERIFY(messages.contains("Recognising text..."));
        QVERIFY(messages.contains("Reading page 2 of 2..."));
        QCOMPARE(editor.runner().progress(), 1.0);
        press(dialog, "closeButton");
        QVERIFY(awaitDone(std::move(running)));
        QVERIFY(!editor.runner().isBusy());
        QCOMPARE(toastsIn(host.window), QStringList());
        QCOMPARE(editor.document().versionCount(), 1);
    }

    void ocrDialogCancelled()
    {
        if (!haveTools({"pdftoppm", "tesseract"}))
            QSKIP("poppler-utils or tesseract is not installed");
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

    void ocrOutcomes_data()
    {
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QString>("cancelAt"); // the busy message at which Cancel is pressed
        QTest::addColumn<QString>("toast");
        QTest::newRow("cancelled after the first page")
            << QStringList {"Harbour report", "Final summary", "Last words"}
            << "Reading page 1 of 3..."
            << "Error. OCR cancelled.";
        QTest::newRow("cancelled while rendering")
            << QStringList {"Harbour report", "Final summary"} << "Recognising text..."
            << "Error. OCR cancelled.";
        QTest::newRow("nothing recognised") << QStringList {""} << ""
                                            << "Warning. No text was recognised in this document.";
    }

    void ocrOutcomes()
    {
        QFETCH(QStringList, pages);
        QFETCH(QString, cancelAt);
        QFETCH(QString, toast);
        if (!haveTools({"pdftoppm", "tesseract"}))
            QSKIP("poppler-utils or tesseract is not installed");
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, scannedPdf(pages), "scan.pdf");
        if (!cancelAt.isEmpty())
            onBusyMessage(editor, cancelAt, [&] { editor.runner().requestCancel(); });
        QCoro::Task<> running = editor.conversion().runOcr();
        auto *options = openedDialog<OcrDialog>(editor);
        QVERIFY(options);
        press(options, "recogniseButton");
        QVERIFY(awaitDone(std::move(running)));
        QCOMPARE(toastsIn(host.window), QStringList {toast});
        QVERIFY(!editor.findChild<TextViewDialog *>());
        QVERIFY(!editor.runner().isBusy());
        QVERIFY(!editor.runner().cancelRequested());
    }

    // The hint names the program that is missing: Tesseract first, else poppler's pdftoppm.
    void ocrNamesTheMissingTool_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("title");
        QTest::newRow("neither") << QStringList {} << "tesseract"
                                 << "Tesseract";
        QTest::newRow("tesseract only") << QStringList {"tesseract"} << "poppler"
                                        << "poppler";
    }

    void ocrNamesTheMissingTool()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, package);
        QFETCH(QString, title);
        const QString folder = files->filePath("tools");
        QVERIFY(QDir().mkpath(folder));
        for (const QString &name : installed) {
            QFile tool(folder + "/" + name);
            QVERIFY(tool.open(QIODevice::WriteOnly));
            tool.write("#!/bin/sh\nexit 0\n");
            tool.close();
            QVERIFY(tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        EditorHost host(ToolsOptions {folder, folder, {}, {}});
        EditorScreen &editor = *host.editor;
        openDocument(host, makePdf(1), "a.pdf");
        const QAction *ocr = editor.actions().action(EditorCommand::runOcr);
        QVERIFY(!ocr->isEnabled());
        QCOMPARE(ocr->property("disabledHint").toString(), "Needs " + package);
        QVERIFY(awaitDone(editor.conversion().runOcr()));
        QCOMPARE(toastsIn(host.window),
            QStringList {"Error. OCR needs " + title + ". " + Tools::installHint(package)});
        QVERIFY(!editor.findChild<OcrDialog *>());
    }
};

QTEST_MAIN(TestEditorConversion)
#include "tst_editor_conversion.moc"
