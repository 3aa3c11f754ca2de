// Password-protected documents in the editor: opening them (the file chooser's way, drops and
// merging on open), and keeping every version readable with its own password through protect,
// change password, undo, redo, the history, find, print and removing the password.

#include "editor_host.h"
#include "form_fixtures.h"
#include "markup_fixtures.h"
#include "pdf_fixtures.h"
#include "pdf_tool_checks.h"
#include "task_outcome.h"

#include "pdf/pdf_document.h"
#include "pdf/user_error.h"
#include "screens/document_commands.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "screens/find_commands.h"
#include "screens/page_commands.h"
#include "screens/print_commands.h"
#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "widgets/app_toast.h"
#include "widgets/password_dialog.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_view.h"
#include "widgets/unlock_dialog.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDFWriter.hh>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// A password with a non-ASCII character, held as UTF-8 bytes; the dialog receives it as text and
// the editor's stored password is compared with these same bytes, so the round trip through
// QString must not change them.
const QByteArray unicodePassword = QStringLiteral("Password\u5F33!").toUtf8();

// Returns an empty array when the file cannot be opened, so a missing printed or saved file
// surfaces as a failed comparison in the test rather than a crash.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Any failure to open or any short write stops the whole run with qFatal, since every later step
// would test the wrong file; the path is returned so the call can sit inside a declaration.
QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The label of the version the document currently points at, which after undo or a jump is not the
// newest one; it needs an open document.
QString lastLabel(const EditorScreen &editor)
{
    return editor.document().versions().at(editor.document().currentIndex()).label;
}

// Types password into the unlock dialog and submits it.
void enter(UnlockDialog *dialog, const QByteArray &password)
{
    // A failed QVERIFY here returns only from this helper, so the calling test goes on and fails
    // at its own next check.
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("passwordField"));
    QVERIFY(field);
    field->setText(QString::fromUtf8(password));
    press(dialog, "unlockButton");
}

// The unlock dialog whose message names name, once it shows.
UnlockDialog *unlockDialogFor(EditorScreen &editor, const QString &name)
{
    UnlockDialog *found = nullptr;
    // Polls every UnlockDialog under the editor until a visible one has a message containing name;
    // hidden dialogs from earlier prompts are skipped, which lets a test wait for the next prompt
    // of a drop while the previous one is closing. If several match, the last one found wins.
    const bool shown = QTest::qWaitFor([&] {
        for (UnlockDialog *dialog : editor.findChildren<UnlockDialog *>()) {
            const auto *message = dialog->findChild<QLabel *>(QStringLiteral("message"));
            if (dialog->isVisible() && message && message->text().contains(name))
                found = dialog;
        }
        return found != nullptr;
    });
    // Null when no dialog shows before qWaitFor times out; each caller checks with QVERIFY.
    return shown ? found : nullptr;
}

// A document with only an owner password (it opens without one) that does not allow printing.
QByteArray ownerOnly(const QByteArray &bytes, const QByteArray &ownerPassword)
{
    // Re-saves the bytes with R6 encryption and an empty user password, so the file opens without
    // a prompt; qpdf_r3p_none is the print setting that forbids printing, while the other
    // permission flags are true.
    auto document = PdfDocument::load(bytes);
    // Kept in a named string so that c_str() stays valid while save runs the lambda.
    const std::string owner = ownerPassword.toStdString();
    return document.save([&](QPDFWriter &writer) {
        writer.setR6EncryptionParameters(
            "", owner.c_str(), true, true, true, true, true, true, qpdf_r3p_none, true);
    });
}

} // namespace

class TestEditorProtectedDocuments : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> files;

    // Opens bytes that need no password as the file name in the temporary folder.
    void openPlain(EditorHost &host, const QByteArray &bytes, const QString &name = "a.pdf")
    {
        // The file path lies in this test's temporary folder, so a later save() writes to
        // files->filePath(name), which the save tests read back. The toasts from opening are
        // dismissed so each test's toast checks see only its own.
        QVERIFY(awaitDone(host.editor->documents().loadBytes(bytes, name, files->filePath(name))));
        QVERIFY(host.editor->document().hasDocument());
        AppToast::dismissAll();
    }

    // Protects the open document with password through the dialog.
    void protect(EditorScreen &editor, const QByteArray &password)
    {
        // The task is started before the dialog is looked for, because the dialog exists only
        // while protect() waits for it; both fields get the same text, and awaiting the task after
        // the press means the new version is committed before the helper returns.
        QCoro::Task<> protecting = editor.markup().protect();
        auto *dialog = openedDialog<PasswordDialog>(editor);
        QVERIFY(dialog);
        for (const char *field : {"passwordField", "repeatField"})
            dialog->findChild<QLineEdit *>(QLatin1String(field))
                ->setText(QString::fromUtf8(password));
        press(dialog, "protectButton");
        QVERIFY(awaitDone(std::move(protecting)));
    }

    // The viewer shows the current version with pageCount pages.
    void expectShown(EditorScreen &editor, int pageCount)
    {
        // QTRY_VERIFY waits because the viewer loads the current version asynchronously; the page
        // count is read only once it has loaded.
        QTRY_VERIFY(editor.viewer() && editor.viewer()->isLoaded());
        QCOMPARE(editor.viewer()->pageCount(), pageCount);
    }

private Q_SLOTS:
    // Keeps the application from quitting when a test's host window closes, so later tests still
    // run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        AppToast::dismissAll();
        // A fresh temporary folder for every test; replacing the pointer deletes the previous
        // folder and its files.
        files = std::make_unique<QTemporaryDir>();
    }

    void cleanup() { AppToast::dismissAll(); }

    // ---- Opening ----

    void openAsksForThePassword_data()
    {
        // Each row gives encrypted bytes, the password that opens them, and the page count
        // expected in the toast and in the viewer.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("pageCount");
        QTest::newRow("AES-256") << readSharedFixture("enc_aes256_r6_unicode_pw.pdf")
                                 << unicodePassword << 1;
        QTest::newRow("RC4") << readSharedFixture("enc_rc4_user_openpassword.pdf")
                             << QByteArray("openpassword") << 1;
        QTest::newRow("protected by the editor")
            << PdfService::protectWithPassword(makePdf(2), "s3cret!", true, true)
            << QByteArray("s3cret!") << 2;
    }

    void openAsksForThePassword()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, password);
        QFETCH(int, pageCount);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        const QString path = writeBytes(files->filePath("locked.pdf"), bytes);

        // The opening task is kept pending while the dialog is answered; the quotes around the
        // name in the search match the way the message quotes the file name.
        QCoro::Task<> opening = editor.documents().openPaths({path});
        UnlockDialog *dialog = unlockDialogFor(editor, "\"locked.pdf\"");
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("message"))->text(),
            QStringLiteral("\"locked.pdf\" is protected. Enter its password to open it."));
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("passwordField"))->echoMode(),
            QLineEdit::Password);

        // A wrong password says so and lets the user try again.
        enter(dialog, "not the password");
        // A wrong password leaves the dialog open with an error, and the same task then goes on
        // with the next entry.
        QTRY_COMPARE(dialog->error(), QStringLiteral("The password does not open this document."));
        QVERIFY(dialog->isVisible());
        enter(dialog, password);
        QVERIFY(awaitDone(std::move(opening)));

        QCOMPARE(editor.document().fileName(), QStringLiteral("locked.pdf"));
        QCOMPARE(editor.document().password(), password);
        // The page count is worded per count: 1 gives "1 page", 2 gives "2 pages".
        QVERIFY(
            toastsIn(host.window)
                .contains(QStringLiteral("Success. locked.pdf opened · %1")
                              .arg(pageCount == 1 ? QStringLiteral("1 page")
                                                  : QStringLiteral("%1 pages").arg(pageCount))));
        expectShown(editor, pageCount);

        // It edits as any document, and the edit keeps the protection.
        QVERIFY(awaitDone(editor.pages().rotateAll()));
        QCOMPARE(lastLabel(editor), QStringLiteral("Rotate all pages"));
        QCOMPARE(editor.document().password(), password);
        QVERIFY(qpdfCheckPasses(editor.document().bytes(), QString::fromUtf8(password)));
        QVERIFY(!qpdfCheckPasses(editor.document().bytes(), QString()));
        QCOMPARE(
            PdfService::inspect(editor.document().bytes(), password).pages.first().rotation, 90);
        expectShown(editor, pageCount);
    }

    void cancelKeepsThePreviousDocument()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openPlain(host, makePdf(3));
        const QString path = writeBytes(
            files->filePath("locked.pdf"), readSharedFixture("enc_rc4_user_openpassword.pdf"));

        QCoro::Task<> opening = editor.documents().openPaths({path});
        // Cancelling the prompt must leave the 3-page a.pdf from openPlain as it was: one version,
        // no password, still shown.
        UnlockDialog *dialog = unlockDialogFor(editor, "locked.pdf");
        QVERIFY(dialog);
        press(dialog, "cancelButton");
        QVERIFY(awaitDone(std::move(opening)));
        QCOMPARE(editor.document().fileName(), QStringLiteral("a.pdf"));
        QCOMPARE(editor.document().versionCount(), 1);
        QCOMPARE(editor.document().password(), QByteArray());
        expectShown(editor, 3);
    }

    // Dropped on an open document, the files are merged after it, each protected one asked for
    // in turn.
    void dropOfTwoProtectedFilesMergesAfterTwoPrompts()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openPlain(host, makePdf(1));
        const QString first = writeBytes(files->filePath("first.pdf"),
            PdfService::protectWithPassword(makePdf(2), "first pass", true, true));
        const QString second = writeBytes(
            files->filePath("second.pdf"), readSharedFixture("enc_aes256_r6_unicode_pw.pdf"));

        // Both files are opened one after the other, so the second prompt is awaited only after
        // the first is answered; the result is one merge of 1 + 2 + 1 = 4 pages, saved under the
        // merged name with no password.
        QCoro::Task<> dropping = editor.documents().onFilesDropped({first, second});
        UnlockDialog *dialog = unlockDialogFor(editor, "\"first.pdf\"");
        QVERIFY(dialog);
        enter(dialog, "first pass");
        QVERIFY((dialog = unlockDialogFor(editor, "\"second.pdf\"")));
        enter(dialog, unicodePassword);
        QVERIFY(awaitDone(std::move(dropping)));

        QCOMPARE(lastLabel(editor), QStringLiteral("Merge"));
        QCOMPARE(editor.document().fileName(), QStringLiteral("merged.pdf"));
        QCOMPARE(editor.document().password(), QByteArray());
        QCOMPARE(PdfService::inspect(editor.document().bytes()).pageCount, 4);
        expectShown(editor, 4);
    }

    // A file with only an owner password opens without a prompt and says what it forbids.
    void permissionsOnlyShowTheirRestrictions()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // With no user password nothing is asked, the stored password stays empty, and the
        // restriction is reported as an info toast.
        QVERIFY(awaitDone(editor.documents().loadBytes(
            readSharedFixture("enc_aes128_owner_only_noprint.pdf"), "noprint.pdf", std::nullopt)));
        QVERIFY(editor.findChildren<UnlockDialog *>().isEmpty());
        QVERIFY(toastsIn(host.window)
                    .contains(QStringLiteral("Info. This document does not allow printing.")));
        QCOMPARE(editor.document().password(), QByteArray());
    }

    // ---- Protecting, and every command on the protected versions ----

    // Undo below the protection and redo back: the encrypted version comes back with its
    // password, so it shows, finds and prints.
    void protectUndoRedoKeepsItReadable()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openPlain(host, makePdf(3));
        protect(editor, "s3cret!");
        // Undo goes back to the plain version 0, whose password is empty; redo brings the
        // protected version back together with its password.
        editor.runner().undo();
        QCOMPARE(editor.document().password(), QByteArray());
        expectShown(editor, 3);
        editor.runner().redo();
        QCOMPARE(lastLabel(editor), QStringLiteral("Protect with password"));
        QCOMPARE(editor.document().password(), QByteArray("s3cret!"));
        // An empty password must fail, which shows that the redone bytes are still encrypted.
        QVERIFY(!qpdfCheckPasses(editor.document().bytes(), QString()));
        expectShown(editor, 3);

        editor.find().search(QStringLiteral("page 2"));
        QTRY_VERIFY(!editor.find().isSearching());
        // PageIndex counts from zero, so PageIndex(1) is the second page.
        QCOMPARE(editor.find().matches().size(), 1);
        QCOMPARE(editor.find().matches().first().page, PageIndex(1));

        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(files->filePath("printed.pdf"));
        // The printed PDF is written without a password, so it can be inspected directly and must
        // have all 3 pages.
        QCOMPARE(awaitTask(editor.printing().printTo(printer)).value, true);
        QCOMPARE(PdfService::inspect(readBytes(files->filePath("printed.pdf"))).pageCount, 3);
    }

    // Protecting a protected version changes its password: only the second opens the file.
    void protectTwiceChangesThePassword()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openPlain(host, makePdf(2));
        protect(editor, "first pass");
        protect(editor, "second pass");
        // A second protect on an already protected version is labelled as a password change and
        // stores the new password.
        QCOMPARE(lastLabel(editor), QStringLiteral("Change password"));
        QCOMPARE(editor.document().password(), QByteArray("second pass"));
        expectShown(editor, 2);

        // save() writes to a.pdf in the temporary folder, the path openPlain gave; the old
        // password must no longer open the saved file.
        QVERIFY(awaitTask(editor.documents().save()).value.value_or(false));
        const QByteArray saved = readBytes(files->filePath("a.pdf"));
        QVERIFY(qpdfCheckPasses(saved, QStringLiteral("second pass")));
        QVERIFY(!qpdfCheckPasses(saved, QStringLiteral("first pass")));
        // Runs the qpdf command line on the saved bytes and returns its standard output.
        const auto shown = [&](const QString &password) {
            return runOnPdf("qpdf", {"--show-encryption", "--password=" + password, "{pdf}"}, saved)
                .out;
        };
        QVERIFY(shown("second pass").contains("User password = second pass"));
        QVERIFY(shown("first pass").contains("Incorrect password supplied"));
    }

    // Going back to a version from the history leaves the later ones, each with its password.
    void restoringAnOlderVersionKeepsTheRedoChain()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        DocumentController &document = editor.document();
        openPlain(host, makePdf(2));
        protect(editor, "s3cret!");
        QVERIFY(awaitDone(editor.pages().rotateAll()));
        // Versions: 0 opened, 1 protected, 2 rotated.
        QCOMPARE(document.versionCount(), 3);

        // Jumping back to version 0 keeps versions 1 and 2 for redo; each redo restores that
        // version's own password, and rotation is read with it.
        QVERIFY(document.jumpToVersion(0));
        QCOMPARE(document.password(), QByteArray());
        expectShown(editor, 2);
        editor.runner().redo();
        QCOMPARE(document.password(), QByteArray("s3cret!"));
        editor.runner().redo();
        QCOMPARE(lastLabel(editor), QStringLiteral("Rotate all pages"));
        QCOMPARE(document.password(), QByteArray("s3cret!"));
        QCOMPARE(PdfService::inspect(document.bytes(), "s3cret!").pages.first().rotation, 90);
        expectShown(editor, 2);
    }

    // Removing the password makes a plain version that keeps pages, fields and annotations.
    void removePasswordKeepsTheContent()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // A one-page form with three fields, whose fields and annotation count are compared after
        // the round trip.
        const QByteArray original = makeForm({FieldSpec::text("name", "Ada"),
            FieldSpec::checkBox("agree"), FieldSpec::combo("size", {"S", "M", "L"}, "M")});
        openPlain(host, original);
        protect(editor, "s3cret!");
        // The remove command is enabled only once the document is protected; QTRY waits for the
        // actions to update. The protect toast is then dismissed so that only the removal toast is
        // counted.
        QTRY_VERIFY(editor.actions().action(EditorCommand::removePassword)->isEnabled());
        AppToast::dismissAll();

        QVERIFY(awaitDone(editor.markup().removePassword()));
        QVERIFY(editor.findChildren<UnlockDialog *>().isEmpty()); // it holds the owner's
        QCOMPARE(lastLabel(editor), QStringLiteral("Remove password"));
        QCOMPARE(toastsIn(host.window), QStringList {"Success. Password removed — done"});
        QVERIFY(toastAction(host.window, "Password removed — done"));
        QCOMPARE(editor.document().password(), QByteArray());
        expectShown(editor, 1);
        // With the password gone, the command becomes disabled again.
        QTRY_VERIFY(!editor.actions().action(EditorCommand::removePassword)->isEnabled());

        QVERIFY(awaitTask(editor.documents().save()).value.value_or(false));
        const QByteArray saved = readBytes(files->filePath("a.pdf"));
        // The saved file opens with an empty password, and its fields, annotations and page count
        // match the original.
        QVERIFY(qpdfCheckPasses(saved, QString()));
        QCOMPARE(PdfService::describeFormFields(saved), PdfService::describeFormFields(original));
        QCOMPARE(PdfService::inspect(saved).annotationCount,
            PdfService::inspect(original).annotationCount);
        QCOMPARE(PdfService::inspect(saved).pageCount, 1);
    }

    // Only the owner may remove permissions: the password is asked for, a wrong one refused.
    void removePasswordOfPermissionsNeedsTheOwner()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // The document opens without a prompt yet still carries owner restrictions, so removal is
        // offered although the stored password is empty.
        openPlain(host, ownerOnly(makePdf(2), "the owner"));
        QTRY_VERIFY(editor.actions().action(EditorCommand::removePassword)->isEnabled());

        QCoro::Task<> removing = editor.markup().removePassword();
        // This time the password is asked for, and the dialog's message mentions the owner
        // password.
        UnlockDialog *dialog = unlockDialogFor(editor, "owner password");
        QVERIFY(dialog);
        enter(dialog, "not the owner");
        QTRY_COMPARE(dialog->error(), QStringLiteral("The password does not open this document."));
        enter(dialog, "the owner");
        QVERIFY(awaitDone(std::move(removing)));
        QCOMPARE(lastLabel(editor), QStringLiteral("Remove password"));
        // Only the right owner password leads to a committed version whose bytes are no longer
        // encrypted.
        QVERIFY(!PdfService::readProtection(editor.document().bytes()).encrypted);
    }
};

QTEST_MAIN(TestEditorProtectedDocuments)
#include "tst_editor_protected_documents.moc"
