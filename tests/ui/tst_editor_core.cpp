// The editor's core without the editor screen: a plain widget hosts it, and its command families
// work on a real document.

#include "editor_host.h"
#include "pdf_fixtures.h"

#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "screens/editor_core.h"
#include "screens/page_commands.h"
#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "services/tools.h"
#include "widgets/app_toast.h"

#include <QAction>
#include <QApplication>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

class TestEditorCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Stops the application from quitting when the last window closes, so a host widget closing at
    // the end of one test does not end the whole run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // Toasts are cleared after every test so that toastsIn in the next test sees only the toasts
    // that test raised.
    void cleanup() { AppToast::dismissAll(); }

    // Rotating and deleting pages make new versions with undo, as in the editor.
    void pageCommandsMakeNewVersions()
    {
        Tools tools;
        QWidget host;
        host.resize(800, 600);
        host.show();
        // The core is built against a plain shown widget, and the rotate action stays off until a
        // document is loaded.
        EditorCore core(tools, &host);
        QVERIFY(!core.actions().action(EditorCommand::rotatePage)->isEnabled());

        QVERIFY(awaitDone(
            core.documents().loadBytes(makePdf(3), QStringLiteral("a.pdf"), std::nullopt)));
        QCOMPARE(core.document().pageCount(), 3);
        QVERIFY(core.actions().action(EditorCommand::rotatePage)->isEnabled());

        // Index 1 is page 2, which is why the label reads "Rotate page 2" and only that page turns
        // to 90; the true flag picks the direction that gives 90 rather than 270.
        QVERIFY(awaitDone(core.pages().rotateSelection({PageIndex(1)}, true)));
        QCOMPARE(core.document().versionCount(), 2);
        QCOMPARE(core.document().versions().last().label, QStringLiteral("Rotate page 2"));
        const DocumentInfo rotated = PdfService::inspect(core.document().bytes());
        QCOMPARE(rotated.pages.at(0).rotation, 0);
        QCOMPARE(rotated.pages.at(1).rotation, 90);

        // Deleting index 0 removes the unrotated first page, so the rotated page moves to index 0
        // and keeps its 90.
        QVERIFY(awaitDone(core.pages().deleteSelection({PageIndex(0)})));
        QCOMPARE(core.document().versionCount(), 3);
        const DocumentInfo deleted = PdfService::inspect(core.document().bytes());
        QCOMPARE(deleted.pageCount, 2);
        QCOMPARE(deleted.pages.at(0).rotation, 90);

        QVERIFY(core.actions().action(EditorCommand::undo)->isEnabled());
        // Undo through the action steps back one version, to the 3-page rotated document, and
        // makes redo available.
        core.actions().action(EditorCommand::undo)->trigger();
        QCOMPARE(PdfService::inspect(core.document().bytes()).pageCount, 3);
        QVERIFY(core.actions().action(EditorCommand::redo)->isEnabled());
    }

    // A failure of the work shows one error toast over the host, in the caller's words.
    void failuresBecomeOneToastOverTheHost()
    {
        Tools tools;
        QWidget host;
        host.resize(800, 600);
        host.show();
        EditorCore core(tools, &host);
        // Bytes that are not a PDF still let the load task finish; the failure shows up as a
        // toast, the document stays empty and the runner is left idle.
        QVERIFY(awaitDone(
            core.documents().loadBytes("not a PDF", QStringLiteral("b.pdf"), std::nullopt)));
        const QStringList toasts = toastsIn(host);
        QCOMPARE(toasts.size(), 1);
        QVERIFY2(toasts.first().startsWith(QStringLiteral("Error. Could not open \"b.pdf\". ")),
            qPrintable(toasts.first()));
        QVERIFY(!core.document().hasDocument());
        QVERIFY(!core.runner().isBusy());
    }
};

// QTEST_MAIN builds the application and runs every private slot in turn; the moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestEditorCore)
#include "tst_editor_core.moc"
