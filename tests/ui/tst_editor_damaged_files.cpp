// Documents the engine cannot read but the renderer shows: opened for reading with one notice,
// the commands that would change them off with the notice as their tooltip, found by find and
// printed with their pages; a password is asked only when the renderer needs one.

#include "editor_host.h"
#include "odd_fixtures.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "task_outcome.h"

#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "screens/find_commands.h"
#include "screens/page_commands.h"
#include "screens/print_commands.h"
#include "services/document_controller.h"
#include "widgets/app_toast.h"
#include "widgets/find_bar.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/toolbar_button.h"
#include "widgets/unlock_dialog.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

Q_DECLARE_METATYPE(papyrion::test::OddFile)

class TestEditorDamagedFiles : public QObject
{
    Q_OBJECT

    QString notice() const { return EditRunner::readOnlySentence(); }

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void cleanup() { AppToast::dismissAll(); }

    void opensForReading_data()
    {
        QTest::addColumn<OddFile>("kind");
        QTest::newRow("encrypted attachment only") << OddFile::encryptedAttachment;
        QTest::newRow("RC4, empty user password") << OddFile::emptyPasswordRc4;
        QTest::newRow("page tree loop") << OddFile::pageTreeLoop;
        QTest::newRow("trailer cut off") << OddFile::cutTrailer;
    }

    void opensForReading()
    {
        QFETCH(OddFile, kind);
        EditorHost host;
        EditorScreen &editor = *host.editor;
        QVERIFY(awaitDone(
            editor.documents().loadBytes(makeOddPdf(kind), QStringLiteral("odd.pdf"), {})));
        QTRY_COMPARE(editor.viewerController().pageCount(), 1);
        QVERIFY(editor.runner().isReadOnly());
        QCOMPARE(host.window.windowTitle(), QStringLiteral("odd.pdf (read only) — Papyrion"));
        QVERIFY(toastsIn(host.window).contains(QStringLiteral("Warning. ") + notice()));

        // What would change it is off and says why; reading, finding, printing and saving a
        // copy stay on.
        EditorActions &actions = editor.actions();
        for (EditorCommand command : {EditorCommand::rotatePage, EditorCommand::save,
                 EditorCommand::highlight, EditorCommand::fillForm, EditorCommand::addBookmark}) {
            QVERIFY(!actions.action(command)->isEnabled());
            QCOMPARE(actions.action(command)->toolTip(), notice());
        }
        auto *rotate = editor.findChild<ToolbarButton *>(QStringLiteral("rotateButton"));
        QVERIFY(rotate);
        QCOMPARE(rotate->toolTip(), notice());
        for (EditorCommand command : {EditorCommand::find, EditorCommand::print,
                 EditorCommand::saveAs, EditorCommand::exportText, EditorCommand::zoomIn})
            QVERIFY(actions.action(command)->isEnabled());

        // An edit that arrives another way (a dropped page, a key) is refused the same way.
        AppToast::dismissAll();
        QVERIFY(awaitDone(editor.pages().rotatePage()));
        QCOMPARE(editor.document().versionCount(), 1);
        QVERIFY(toastsIn(host.window).contains(QStringLiteral("Warning. ") + notice()));

        QTest::keyClick(&host.window, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(editor.findBar()->field()->hasFocus());
        QTest::keyClicks(editor.findBar()->field(), QStringLiteral("though damaged"));
        QTRY_VERIFY(!editor.find().isSearching());
        QTRY_COMPARE(editor.find().matches().size(), 1);

        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        printer.setResolution(100);
        const TaskOutcome<bool> printed = awaitTask(editor.printing().printTo(printer));
        QVERIFY2(!printed.failed(), qPrintable(printed.error));
        QFile out(printer.outputFileName());
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(pageTexts(out.readAll()).size(), 1);

        // A sound document opened next edits as any.
        QVERIFY(awaitDone(editor.documents().loadBytes(makePdf(2), "sound.pdf", {})));
        QTRY_COMPARE(editor.viewerController().pageCount(), 2);
        QVERIFY(!editor.runner().isReadOnly());
        QCOMPARE(host.window.windowTitle(), QStringLiteral("sound.pdf — Papyrion"));
        QVERIFY(actions.action(EditorCommand::rotatePage)->isEnabled());
        QCOMPARE(rotate->toolTip(), QStringLiteral("Rotate current page"));
    }

    // A damaged file that needs a password asks for it; given, the document opens for reading.
    void asksWhenTheRendererNeedsAPassword()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        QCoro::Task<> opening = editor.documents().loadBytes(
            makeOddPdf(OddFile::passwordRc4), QStringLiteral("locked.pdf"), {});
        auto *dialog = openedDialog<UnlockDialog>(editor);
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>(QStringLiteral("passwordField"))
            ->setText(QString::fromUtf8(oddPassword()));
        press(dialog, "unlockButton");
        QVERIFY(awaitDone(std::move(opening)));
        QTRY_COMPARE(editor.viewerController().pageCount(), 1);
        QVERIFY(editor.runner().isReadOnly());
        QVERIFY(!editor.actions().action(EditorCommand::rotatePage)->isEnabled());
    }
};

QTEST_MAIN(TestEditorDamagedFiles)
#include "tst_editor_damaged_files.moc"
