// The markup and document commands of the editor on real documents: what they ask, which version
// they add under which name, what they report, and how a protected document stays viewable.

#include "editor_host.h"
#include "form_fixtures.h"
#include "markup_fixtures.h"
#include "pdf_fixtures.h"
#include "pdf_tool_checks.h"
#include "task_outcome.h"
#include "test_paths.h"

#include "pdf/page_painter.h"
#include "pdf/pdf_document.h"
#include "screens/document_commands.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "widgets/app_toast.h"
#include "widgets/form_dialog.h"
#include "widgets/password_dialog.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_view.h"
#include "widgets/watermark_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// Reads a whole file; a missing or unreadable file gives an empty array, which the callers check
// with isEmpty or compare against.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uses the label of the version currently shown, not the last one in the list, so after an undo it
// names the version the editor is on.
QString lastLabel(const EditorScreen &editor)
{
    return editor.document().versions().at(editor.document().currentIndex()).label;
}

} // namespace

// Each test builds its own EditorHost; files is replaced in init so every test saves into a fresh
// temporary folder.
class TestEditorDocumentCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> files;

    // Opens bytes as the file name in the temporary folder, so Save writes there.
    void openDocument(
        EditorHost &host, const QByteArray &bytes, const QString &name = QStringLiteral("a.pdf"))
    {
        // The third argument is a path in the temporary folder, so a later save writes there and
        // the test can read the file back by name.
        QVERIFY(awaitDone(host.editor->documents().loadBytes(bytes, name, files->filePath(name))));
        QVERIFY(host.editor->document().hasDocument());
        // Clears the toasts raised by the load, so each test compares only the toasts of its own
        // command.
        AppToast::dismissAll();
    }

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        AppToast::dismissAll();
        // Replacing the pointer destroys the previous test's QTemporaryDir, which removes its
        // folder.
        files = std::make_unique<QTemporaryDir>();
    }

    void cleanup() { AppToast::dismissAll(); }

    // ---- Markup ----

    void markSelection_data()
    {
        // The kind travels as an int and is cast back with MarkupKind(kind) in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::newRow("highlight") << int(MarkupKind::highlight) << "Highlight";
        QTest::newRow("underline") << int(MarkupKind::underline) << "Underline";
        QTest::newRow("strike through") << int(MarkupKind::strikethrough) << "Strike through";
    }

    void markSelection()
    {
        QFETCH(int, kind);
        QFETCH(QString, label);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host,
            textDocument({{.lines = {QStringLiteral("Quarterly totals are final")}},
                {.lines = {QStringLiteral("Nothing to see here")}}}));

        // Selects the words on page index 0; the second page holds none of them, so the mark can
        // only land on the first.
        QVERIFY(selectText(editor, QStringLiteral("Quarterly totals"), PageIndex(0)));
        // The label given is used both in the "— done" toast and as the name of the new version.
        QVERIFY(awaitDone(editor.markup().markSelection(MarkupKind(kind), label)));
        QCOMPARE(
            toastsIn(host.window), QStringList {QStringLiteral("Success. %1 — done").arg(label)});
        QCOMPARE(editor.document().versionCount(), 2);
        // Exactly one annotation across the whole document, so one selection makes one mark.
        QCOMPARE(PdfService::inspect(editor.document().bytes()).annotationCount, 1);
        QCOMPARE(lastLabel(editor), label);
        // The selection stays for another mark.
        QCOMPARE(editor.markup().selectedText(), QStringLiteral("Quarterly totals"));
    }

    // Text dragged over on a page below the current one is marked where it was selected.
    void markTheSelectedPage()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        host.window.resize(1000, 900);
        host.window.show();
        const QString words = QStringLiteral("Second page words");
        openDocument(host,
            textDocument({{.lines = {QStringLiteral("First page words")}}, {.lines = {words}}}));
        // The viewer is made after the load finishes, and mouse events need it loaded and exposed.
        QTRY_VERIFY(editor.viewer() && editor.viewer()->isLoaded());
        PdfViewerView &view = *editor.viewer();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Both pages wholly in view, the first one current.
        editor.viewerController().setZoomLevel(0.5);
        // Page number 1 is index 0, so the current page is the first while the text is dragged
        // over the second; marking has to follow the selection's page, not the current one.
        editor.viewerController().jumpToPage(PageIndex::fromNumber(1));
        QCOMPARE(editor.viewerController().currentPage(), std::optional(PageIndex::fromNumber(1)));
        // The second page's bottom lies above the viewport's height, so every drag point falls on
        // that page.
        QVERIFY(view.pageRect(PageIndex::fromNumber(2)).bottom() < view.viewport()->height());

        // The line's baseline is at 40 points, from x = 40, on a 612-point-wide page.
        const QRect second = view.pageRect(PageIndex::fromNumber(2));
        // Turns page points into viewport pixels with the scale page width over 612; a
        // 306-pixel-wide page gives 0.5, so the point (40, 36) lands 20 pixels right of and 18
        // pixels below the page's top-left corner.
        const auto at = [&second](double x, double y) {
            const double scale = second.width() / 612.0;
            return (QPointF(second.topLeft()) + QPointF(x, y) * scale).toPoint();
        };
        // The drag ends 3 points past the measured width of the words in Helvetica 12 and starts
        // at x = 36, 4 points before the text, so every glyph is covered.
        const double end = 40 + PagePainter::textWidth(words, PdfFont::helvetica, 12) + 3;
        // y = 36 is 4 points above the baseline at 40, inside the height of the 12-point glyphs.
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at(36, 36));
        // Moves in four equal steps between press and release, so the viewer receives a drag
        // across the line and not a single jump.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(view.viewport(), at(36 + (end - 36) * step / 4, 36));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at(end, 36));
        // The selection is read after the events are processed, so it is polled until it holds the
        // words.
        QTRY_COMPARE(editor.markup().selectedText(), std::optional(words));
        QCOMPARE(editor.markup().selectedTextPage(), std::optional(PageIndex(1)));

        // Triggering the action runs the highlight without waiting for it, so the version count
        // and the idle runner are polled for.
        editor.actions().action(EditorCommand::highlight)->trigger();
        QTRY_COMPARE(editor.document().versionCount(), 2);
        QTRY_VERIFY(!editor.runner().isBusy());
        QCOMPARE(lastLabel(editor), QStringLiteral("Highlight"));
        PdfDocument marked = PdfDocument::load(editor.document().bytes());
        QCOMPARE(marked.annotationCount(0), 0);
        // The highlight sits on index 1, where the text was selected, and page index 0 has none.
        QCOMPARE(marked.annotationCount(1), 1);
    }

    void markingNeedsASelection()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, textDocument({{.lines = {QStringLiteral("Quarterly totals")}}}));
        // Blank text is no selection.
        editor.markup().setTextSelection(
            {PageText {PageIndex(0), QStringLiteral(" \n "), {LinePiece {QRectF(40, 30, 9, 12)}}}});
        // A selection made only of spaces and a newline counts as none: a warning toast and no new
        // version.
        QVERIFY(awaitDone(
            editor.markup().markSelection(MarkupKind::highlight, QStringLiteral("Highlight"))));
        QCOMPARE(toastsIn(host.window),
            QStringList {QStringLiteral("Warning. Select some text in the document first.")});
        QCOMPARE(editor.document().versionCount(), 1);
    }

    // The sidebar's entries run these commands, not a placeholder.
    void sidebarEntriesRunTheCommands_data()
    {
        // The command travels as an int and is cast back with EditorCommand(command).
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("toast");
        QTest::newRow("highlight")
            << int(EditorCommand::highlight) << "Warning. Select some text in the document first.";
        QTest::newRow("underline")
            << int(EditorCommand::underline) << "Warning. Select some text in the document first.";
        QTest::newRow("strike through") << int(EditorCommand::strikethrough)
                                        << "Warning. Select some text in the document first.";
        QTest::newRow("fill form")
            << int(EditorCommand::fillForm) << "Warning. This PDF has no fillable form fields.";
        // Compress needs no selection, so on a plain one-page PDF it succeeds, while the markup
        // rows only warn and fill form finds no fields.
        QTest::newRow("compress") << int(EditorCommand::compress) << "Success. Compress — done";
    }

    void sidebarEntriesRunTheCommands()
    {
        QFETCH(int, command);
        QFETCH(QString, toast);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, makePdf(1));
        editor.actions().action(EditorCommand(command))->trigger();
        QTRY_VERIFY(!toastsIn(host.window).isEmpty());
        // Only the first toast is compared, because compress also adds an info toast with its
        // report.
        QCOMPARE(toastsIn(host.window).first(), toast);
    }

    void clearAnnotations()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // Two annotations on the first page and one on the second make 3, which the runner's info
        // reports once it has read the loaded document.
        openDocument(host, makePdf(QList<FixturePage> {{.annotations = 2}, {.annotations = 1}}));
        QTRY_COMPARE(editor.runner().info()->annotationCount, 3);
        // All annotations on every page are removed in a single version with one label.
        QVERIFY(awaitDone(editor.markup().clearAnnotations()));
        QCOMPARE(lastLabel(editor), QStringLiteral("Remove annotations"));
        QCOMPARE(PdfService::inspect(editor.document().bytes()).annotationCount, 0);
        // The runner's info is read again after the commit, so it is polled until it shows 0.
        QTRY_COMPARE(editor.runner().info()->annotationCount, 0);

        // Once more: nothing is left to remove.
        AppToast::dismissAll();
        // With nothing left, the command reports an error and adds no version, so the count stays
        // 2.
        QVERIFY(awaitDone(editor.markup().clearAnnotations()));
        QCOMPARE(toastsIn(host.window),
            QStringList {QStringLiteral("Error. There are no annotations to remove.")});
        QCOMPARE(editor.document().versionCount(), 2);
    }

    // ---- Compress ----

    void compressionReport_data()
    {
        QTest::addColumn<qint64>("before");
        QTest::addColumn<qint64>("after");
        QTest::addColumn<QString>("report");

        // Sizes count in units of 1024: 2,000,000 bytes show as 1.9 MB and 1,500,000 as 1.4 MB,
        // and 500,000 saved of 2,000,000 is 25%.
        QTest::newRow("a quarter") << qint64(2'000'000) << qint64(1'500'000)
                                   << "Compressed: 1.9 MB → 1.4 MB (25% smaller)";
        // 30,000 / 1024 ≈ 29.3 gives 29 KB and 20,000 / 1024 ≈ 19.5 gives 20 KB; 10,000 saved of
        // 30,000 is 33.3%, shown as 33.
        QTest::newRow("kilobytes, rounded percent")
            << qint64(30'000) << qint64(20'000) << "Compressed: 29 KB → 20 KB (33% smaller)";
        // Below 1024 the size stays in B; 1 byte saved of 900 is about 0.1%, which rounds to 0%
        // but is still reported as a saving.
        QTest::newRow("one byte saved")
            << qint64(900) << qint64(899) << "Compressed: 900 B → 899 B (0% smaller)";
        // No saving gives the same sentence as growth, and no sizes are shown.
        QTest::newRow("same size")
            << qint64(4096) << qint64(4096) << "Already compressed as far as it goes.";
        QTest::newRow("larger") << qint64(4096) << qint64(5000)
                                << "Already compressed as far as it goes.";
    }

    void compressionReport()
    {
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        QFETCH(QString, report);
        // The report is built from the two sizes alone, so it is tested here without an editor.
        QCOMPARE(DocumentCommands::compressionReport(before, after), report);
    }

    void compressReportsTheSizes()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // The report is checked against the same function fed the loaded size and the new
        // version's size, so the test does not depend on how much compression saves.
        const QByteArray original = makePdf(6);
        openDocument(host, original);
        QVERIFY(awaitDone(editor.markup().compress()));
        const qint64 after = editor.document().bytes().size();
        QCOMPARE(lastLabel(editor), QStringLiteral("Compress"));
        // Two toasts in this order: the success message, then the report as info.
        QCOMPARE(toastsIn(host.window),
            (QStringList {QStringLiteral("Success. Compress — done"),
                QStringLiteral("Info. ")
                    + DocumentCommands::compressionReport(original.size(), after)}));

        // Compressing the compressed version again: a version that can be undone either way.
        AppToast::dismissAll();
        QVERIFY(awaitDone(editor.markup().compress()));
        // A second compress on the already compressed version still adds version 3, whatever its
        // report says.
        QCOMPARE(editor.document().versionCount(), 3);
        QCOMPARE(toastsIn(host.window).last(),
            QStringLiteral("Info. ")
                + DocumentCommands::compressionReport(after, editor.document().bytes().size()));
        // Undo goes back to the first compressed version, so the size is the one recorded after
        // the first run.
        editor.runner().undo();
        QCOMPARE(editor.document().bytes().size(), after);
    }

    void compressRefusedWhileBusyReportsNothing()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, makePdf(2));
        {
            // While the claim is held the runner is busy, and compress returns with no toast and
            // no version; the claim ends with the block.
            BusyClaim busy = editor.runner().claimBusy(QStringLiteral("Working..."));
            QVERIFY(awaitDone(editor.markup().compress()));
        }
        QCOMPARE(toastsIn(host.window), QStringList());
        QCOMPARE(editor.document().versionCount(), 1);
    }

    // ---- Watermark ----

    void addWatermark()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, makePdf(2));

        // The task waits on the watermark dialog, so it is started first, the dialog is found and
        // pressed, and only then is the task awaited.
        QCoro::Task<> adding = editor.markup().addWatermark();
        auto *dialog = openedDialog<WatermarkDialog>(editor);
        QVERIFY(dialog);
        // Cancelling finishes the task without adding a version.
        press(dialog, "cancelButton");
        QVERIFY(awaitDone(std::move(adding)));
        QCOMPARE(editor.document().versionCount(), 1);

        adding = editor.markup().addWatermark();
        QVERIFY((dialog = openedDialog<WatermarkDialog>(editor)));
        // Text with spaces around it is still accepted and applied as a watermark.
        dialog->findChild<QLineEdit *>()->setText(QStringLiteral("  draft "));
        press(dialog, "applyButton");
        QVERIFY(awaitDone(std::move(adding)));
        QCOMPARE(lastLabel(editor), QStringLiteral("Add watermark"));
        // Drawn across the middle of every page.
        const QByteArray original = editor.document().versions().first().bytes;
        for (int page : {0, 1}) {
            const QImage before = renderPage(original, page);
            const QImage after = renderPage(editor.document().bytes(), page);
            QVERIFY(!before.isNull() && !after.isNull());
            // The pixels that changed between the two renders must include the centre of the page.
            QVERIFY(changedArea(before, after, 5).contains(before.rect().center()));
        }
    }

    // ---- Protect ----

    void protectKeepsTheDocumentViewable()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, makePdf(3));
        QTRY_COMPARE(editor.viewerController().pageCount(), 3);

        // The same pattern as the watermark: start the task, fill both fields alike in the dialog,
        // press, then await.
        QCoro::Task<> protecting = editor.markup().protect();
        auto *dialog = openedDialog<PasswordDialog>(editor);
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("passwordField"))
            ->setText(QStringLiteral("s3cret!"));
        dialog->findChild<QLineEdit *>(QStringLiteral("repeatField"))
            ->setText(QStringLiteral("s3cret!"));
        press(dialog, "protectButton");
        QVERIFY(awaitDone(std::move(protecting)));

        QCOMPARE(lastLabel(editor), QStringLiteral("Protect with password"));
        QCOMPARE(toastsIn(host.window),
            QStringList {
                QStringLiteral("Success. Protected. Save the file to keep the encryption.")});
        // Checked with qpdf: the bytes pass with the password and fail without one, so the new
        // version is encrypted.
        QVERIFY(qpdfCheckPasses(editor.document().bytes(), QStringLiteral("s3cret!")));
        QVERIFY(!qpdfCheckPasses(editor.document().bytes(), QString()));
        // The controller keeps the password, and the viewer built for the encrypted version uses
        // it to open that version.
        QCOMPARE(editor.document().password(), QByteArray("s3cret!"));
        // The viewer made for the encrypted version opens it with the password (without it,
        // it would fail to load and say so in an error toast).
        QTRY_VERIFY(editor.viewer() && editor.viewer()->isLoaded());
        QCOMPARE(editor.viewer()->pageCount(), 3);
        QCOMPARE(editor.viewerController().pageCount(), 3);

        // Back to the plain version: no password, and it shows without one.
        AppToast::dismissAll();
        // The pointer is kept only for comparison: undo must replace the viewer, not reuse the
        // encrypted one.
        const PdfViewerView *encryptedView = editor.viewer();
        editor.runner().undo();
        // Undo drops the password along with the encrypted version.
        QCOMPARE(editor.document().password(), QByteArray());
        QVERIFY(editor.viewer() != encryptedView);
        QTRY_VERIFY(editor.viewer() && editor.viewer()->isLoaded());
        QCOMPARE(editor.viewer()->pageCount(), 3);
        // The only toast is the undo notice; the plain version loads without any error.
        QCOMPARE(toastsIn(host.window),
            QStringList {QStringLiteral("Info. Undone: Protect with password")});
    }

    void protectCancelledOrFailedLeavesNoPassword()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, makePdf(1));

        QCoro::Task<> protecting = editor.markup().protect();
        auto *dialog = openedDialog<PasswordDialog>(editor);
        QVERIFY(dialog);
        // Cancelling leaves neither a version nor a stored password.
        press(dialog, "cancelButton");
        QVERIFY(awaitDone(std::move(protecting)));
        QCOMPARE(editor.document().versionCount(), 1);
        QCOMPARE(editor.document().password(), QByteArray());

        // A document the worker cannot read: the protection fails and takes the password along.
        editor.document().commit(QByteArray("%PDF-1.7\nnot really"), QStringLiteral("Damage"));
        protecting = editor.markup().protect();
        QVERIFY((dialog = openedDialog<PasswordDialog>(editor)));
        dialog->findChild<QLineEdit *>(QStringLiteral("passwordField"))
            ->setText(QStringLiteral("secret"));
        dialog->findChild<QLineEdit *>(QStringLiteral("repeatField"))
            ->setText(QStringLiteral("secret"));
        press(dialog, "protectButton");
        QVERIFY(awaitDone(std::move(protecting)));
        QCOMPARE(editor.document().versionCount(), 2);
        QVERIFY(toastsIn(host.window).last().startsWith(QLatin1String("Error. ")));
        // After the failure no password is kept, even though one was typed.
        QCOMPARE(editor.document().password(), QByteArray());
    }

    // ---- Forms ----

    void formWithoutFillableFields_data()
    {
        QTest::addColumn<QList<FieldSpec>>("fields");
        // Signature and push-button fields cannot be filled, so a form made of only these gets the
        // same warning as a PDF with no form at all.
        QTest::newRow("signature and push button")
            << QList<FieldSpec> {FieldSpec::signature(QStringLiteral("sig")),
                   FieldSpec::pushButton(QStringLiteral("send"))};
        QTest::newRow("no form") << QList<FieldSpec> {};
    }

    void formWithoutFillableFields()
    {
        QFETCH(QList<FieldSpec>, fields);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // An empty row stands for a plain PDF with no form.
        openDocument(host, fields.isEmpty() ? makePdf(1) : makeForm(fields));
        QVERIFY(awaitDone(editor.markup().fillForm()));
        QCOMPARE(toastsIn(host.window),
            QStringList {QStringLiteral("Warning. This PDF has no fillable form fields.")});
        // No dialog is made, the runner is not left busy and no version is added.
        QVERIFY(!editor.findChild<FormDialog *>());
        QVERIFY(!editor.runner().isBusy());
        QCOMPARE(editor.document().versionCount(), 1);
    }

    // An XFA form is named when it opens and instead of the form dialog; a form that calculates
    // with scripts says so with its first fill only.
    void formScriptsAreNamed()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        const QString xfa = QStringLiteral("This form needs a reader that supports XFA forms; its "
                                           "fields cannot be filled here.");
        // Loaded with no save path, since this document is never saved.
        QVERIFY(awaitDone(editor.documents().loadBytes(
            withFormScripts(makePdf(1), {.xfa = true}), QStringLiteral("dynamic.pdf"), {})));
        // The XFA notice comes as info when the document opens and as a warning when filling is
        // tried; no dialog is shown.
        QTRY_VERIFY(toastsIn(host.window).contains(QStringLiteral("Info. ") + xfa));
        AppToast::dismissAll();
        QVERIFY(awaitDone(editor.markup().fillForm()));
        QCOMPARE(toastsIn(host.window), QStringList {QStringLiteral("Warning. ") + xfa});

        // openDocument replaces the XFA document in the same host with a form that has a
        // calculation order.
        openDocument(host,
            withFormScripts(makeForm({FieldSpec::text(QStringLiteral("price"), "4")}),
                {.calculationOrder = true}));
        // Two fills in a row: only the first toast adds the note about scripted fields, and the
        // second gives the plain done message.
        for (const QString &said :
            {QStringLiteral("Success. Fill form — done. Fields this form calculates with its "
                            "scripts are not updated here."),
                QStringLiteral("Success. Fill form — done")}) {
            AppToast::dismissAll();
            QCoro::Task<> filling = editor.markup().fillForm();
            auto *dialog = openedDialog<FormDialog>(editor);
            QVERIFY(dialog);
            press(dialog, "applyButton");
            QVERIFY(awaitDone(std::move(filling)));
            // The toast comes after the task ends, so the last one is polled for.
            QTRY_COMPARE(toastsIn(host.window).last(), said);
        }
    }

    // Ticked check marks drawn with /ZaDb that no resource names (as LibreOffice writes them)
    // show ticked on open, with nothing to undo, and a save writes them so.
    void bareCheckMarksShowTicked()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // A ticked check box drawn with /ZaDb that no resource names.
        const QByteArray form = makeForm(
            {FieldSpec::checkBox(QStringLiteral("agree"), true)}, {.bareDingbats = true});
        openDocument(host, form);
        QCOMPARE(editor.document().versionCount(), 1);
        // The tick is repaired on open without adding a version or marking the document modified.
        QVERIFY(!editor.document().isModified());
        const QByteArray shown = editor.document().bytes();
        // The held bytes render differently at 72 dpi from the bytes that were loaded, so the
        // repair shows on the page.
        QVERIFY(!changedArea(renderPage(form, 0, 72), renderPage(shown, 0, 72)).isNull());
        QCOMPARE(awaitTask(editor.documents().save()).value, true);
        // Saving writes exactly the bytes shown, and they still describe the box as checked.
        QCOMPARE(readBytes(files->filePath(QStringLiteral("a.pdf"))), shown);
        QCOMPARE(PdfService::describeFormFields(shown).first().checked, true);
    }

    void formReadFailureIsReported()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, makePdf(1));
        // Damaged bytes are committed as a new version; the viewer reports first that it cannot
        // show them, and that toast is waited for and cleared.
        editor.document().commit(QByteArray("%PDF-1.7\nnot really"), QStringLiteral("Damage"));
        // The viewer says first that it cannot show it.
        QTRY_COMPARE(toastsIn(host.window).size(), 1);
        AppToast::dismissAll();
        // The form read fails with one error toast and leaves the runner idle.
        QVERIFY(awaitDone(editor.markup().fillForm()));
        QCOMPARE(toastsIn(host.window).size(), 1);
        QVERIFY(toastsIn(host.window).first().startsWith(QLatin1String("Error. ")));
        QVERIFY(!editor.runner().isBusy());
    }

    void formDialogAppliedOrCancelled()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host,
            makeForm({FieldSpec::text(QStringLiteral("name"), QStringLiteral("Alice")),
                FieldSpec::checkBox(QStringLiteral("agree")), FieldSpec::radio("shift"),
                FieldSpec::pushButton(QStringLiteral("send"))}));

        // The fields are read under the busy overlay, which is gone once the dialog shows.
        QStringList busyMessages;
        // Records the runner's message each time it turns busy; reading the fields must show
        // exactly one message.
        connect(&editor.runner(), &EditRunner::busyChanged, this, [&] {
            if (editor.runner().isBusy())
                busyMessages.append(editor.runner().busyMessage());
        });
        QCoro::Task<> filling = editor.markup().fillForm();
        auto *dialog = openedDialog<FormDialog>(editor);
        QVERIFY(dialog);
        QCOMPARE(busyMessages, QStringList {QStringLiteral("Reading form fields...")});
        QVERIFY(!editor.runner().isBusy());
        // The push button is not offered.
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Fill form (3 fields)"));
        press(dialog, "cancelButton");
        QVERIFY(awaitDone(std::move(filling)));
        QCOMPARE(editor.document().versionCount(), 1);

        // Applied without a change, it still makes a version.
        filling = editor.markup().fillForm();
        QVERIFY((dialog = openedDialog<FormDialog>(editor)));
        press(dialog, "applyButton");
        QVERIFY(awaitDone(std::move(filling)));
        QCOMPARE(editor.document().versionCount(), 2);
        QCOMPARE(lastLabel(editor), QStringLiteral("Fill form"));
        QCOMPARE(toastsIn(host.window).last(), QStringLiteral("Success. Fill form — done"));

        // A radio button chosen in the dialog is the group's value in the new version.
        filling = editor.markup().fillForm();
        QVERIFY((dialog = openedDialog<FormDialog>(editor)));
        // The radio group offers two buttons; clicking the second makes the group's value choice2.
        const QList<QRadioButton *> buttons = dialog->findChildren<QRadioButton *>();
        QCOMPARE(buttons.size(), 2);
        buttons.at(1)->click();
        press(dialog, "applyButton");
        QVERIFY(awaitDone(std::move(filling)));
        const QList<FormFieldInfo> fields
            = PdfService::describeFormFields(editor.document().bytes());
        // The third described field is the radio group, in the order the form was built.
        QCOMPARE(fields.at(2).key, QStringLiteral("shift"));
        QCOMPARE(fields.at(2).text, QStringLiteral("choice2"));
    }

    // A real-world form (LibreOffice): two text fields filled, a box ticked, flattened, saved.
    // The saved file shows the values as page text and the tick as drawn pixels.
    void fillAndFlattenARealForm()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        const QByteArray original
            = readBytes(realWorldFixture(QStringLiteral("form_lo_text_radio_check_combo.pdf")));
        QVERIFY(!original.isEmpty());
        openDocument(host, original, QStringLiteral("form.pdf"));

        QCoro::Task<> filling = editor.markup().fillForm();
        auto *dialog = openedDialog<FormDialog>(editor);
        QVERIFY(dialog);
        // The dialog's widgets take their object names from the field names.
        auto *lastName = dialog->findChild<QLineEdit *>(QStringLiteral("Last Name"));
        auto *birthday = dialog->findChild<QLineEdit *>(QStringLiteral("Birthday"));
        auto *gdpr = dialog->findChild<QCheckBox *>(QStringLiteral("gdpr"));
        QVERIFY(lastName && birthday && gdpr);
        QTest::keyClicks(lastName, QStringLiteral("Kowalski"));
        QTest::keyClicks(birthday, QStringLiteral("1984-02-29"));
        gdpr->click();
        // Turning on flatten changes the version's label to "Fill and flatten form" and removes
        // the fields.
        dialog->findChild<QCheckBox *>(QStringLiteral("flattenSwitch"))->click();
        // Screenshots are saved only when the variable names a folder.
        if (!qEnvironmentVariableIsEmpty("PAPYRION_SCREENSHOTS"))
            dialog->grab().save(
                qEnvironmentVariable("PAPYRION_SCREENSHOTS") + QStringLiteral("/form_dialog.png"));
        press(dialog, "applyButton");
        QVERIFY(awaitDone(std::move(filling)));
        QCOMPARE(lastLabel(editor), QStringLiteral("Fill and flatten form"));

        QTRY_VERIFY(editor.viewer() && editor.viewer()->isLoaded());
        if (!qEnvironmentVariableIsEmpty("PAPYRION_SCREENSHOTS")) {
            QTest::qWait(1500); // the page renders off the interface thread
            host.window.grab().save(qEnvironmentVariable("PAPYRION_SCREENSHOTS")
                + QStringLiteral("/editor_after_fill.png"));
        }
        // The save result is optional; value_or(false) makes an empty result fail the test.
        QVERIFY(awaitTask(editor.documents().save()).value.value_or(false));
        const QByteArray saved = readBytes(files->filePath(QStringLiteral("form.pdf")));
        QCOMPARE(saved, editor.document().bytes());

        // The typed values appear as page text in the saved file, and the prefilled text value is
        // kept.
        const QString text = pdftotext(saved);
        QVERIFY2(text.contains(QStringLiteral("Kowalski")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("1984-02-29")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Alice")), qPrintable(text)); // kept as it was
        QCOMPARE(PdfService::describeFormFields(saved).size(), 0); // flattened

        // The tick is drawn where the check box was.
        const QRect box = widgetPixels(original, QStringLiteral("gdpr"), 144);
        QVERIFY(!box.isEmpty());
        const QImage before = renderPage(original, 0, 144);
        const QImage after = renderPage(saved, 0, 144);
        if (!qEnvironmentVariableIsEmpty("PAPYRION_SCREENSHOTS"))
            after.save(
                qEnvironmentVariable("PAPYRION_SCREENSHOTS") + QStringLiteral("/saved_page.png"));
        // The box must gain more than 20 dark pixels; the message prints both counts when it
        // fails.
        QVERIFY2(darkPixels(after, box) > darkPixels(before, box) + 20,
            qPrintable(QStringLiteral("%1 dark pixels before, %2 after")
                           .arg(darkPixels(before, box))
                           .arg(darkPixels(after, box))));
    }
};

// QTEST_MAIN builds the application and runs every slot; the moc include serves the Q_OBJECT class
// declared in this file.
QTEST_MAIN(TestEditorDocumentCommands)
#include "tst_editor_document_commands.moc"
