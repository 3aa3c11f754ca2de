// Commands that need an outside tool follow the tools as they come and go while the editor runs:
// they are looked for again whenever the window becomes active.

#include "editor_host.h"
#include "pdf_fixtures.h"

#include "screens/document_io.h"
#include "screens/editor_actions.h"
#include "services/document_controller.h"
#include "services/native_pdf_service.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

class TestEditorTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void cleanup()
    {
        NativePdfService::setSearchPathForTesting(std::nullopt);
        NativePdfService::setExecutableFolderForTesting(std::nullopt);
        NativePdfService::clearToolCacheForTesting();
    }

    void toolInstalledWhileRunningShowsWhenTheWindowIsActivated()
    {
        QTemporaryDir bin;
        QTemporaryDir bundle;
        QVERIFY(bin.isValid() && bundle.isValid());
        NativePdfService::setSearchPathForTesting(bin.path());
        NativePdfService::setExecutableFolderForTesting(bundle.path());
        NativePdfService::clearToolCacheForTesting();

        EditorHost host;
        EditorScreen &editor = *host.editor;
        QVERIFY(awaitDone(editor.documents().loadBytes(makePdf(2), "two.pdf", std::nullopt)));
        QAction *exportImages = editor.actions().action(EditorCommand::exportImages);
        QVERIFY(editor.document().hasDocument());
        QVERIFY(!exportImages->isEnabled());

        // Installing poppler while the editor runs.
        for (const char *tool : {"pdftoppm", "pdfunite", "pdfseparate"}) {
            const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
            QVERIFY2(!real.isEmpty(), tool);
            QVERIFY(QFile::link(real, bin.filePath(QString::fromLatin1(tool))));
        }
        QVERIFY(!exportImages->isEnabled()); // nothing looked yet

        // The user comes back to the window.
        host.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        QEvent activation(QEvent::ActivationChange);
        QApplication::sendEvent(&editor, &activation);
        QTRY_VERIFY(exportImages->isEnabled());

        // Removing it again.
        QVERIFY(QFile::remove(bin.filePath(QStringLiteral("pdftoppm"))));
        QApplication::sendEvent(&editor, &activation);
        QVERIFY(!exportImages->isEnabled());
    }
};

QTEST_MAIN(TestEditorTools)
#include "tst_editor_tools.moc"
