// The editor and its outside tools: commands that need a tool follow it as it comes and goes
// while the editor runs (looked for again whenever the window becomes active), and a tool that
// hangs never leaves the editor busy for good.

#include "editor_host.h"
#include "pdf_fixtures.h"

#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "services/document_controller.h"
#include "services/tools.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace papyrion;
using namespace papyrion::test;
using namespace std::chrono_literals;

namespace {

// A stand-in tool that writes its process id to pid.txt beside itself and then hangs.
QString hangingTool(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("hanging-tool"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid.txt\"\nexec sleep 30\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

bool processIsGone(const QTemporaryDir &folder)
{
    QFile file(folder.filePath(QStringLiteral("pid.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const int pid = file.readAll().trimmed().toInt();
    return pid > 0 && ::kill(pid, 0) != 0;
}

} // namespace

class TestEditorTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void toolInstalledWhileRunningShowsWhenTheWindowIsActivated()
    {
        QTemporaryDir bin;
        QTemporaryDir bundle;
        QVERIFY(bin.isValid() && bundle.isValid());

        EditorHost host(ToolsOptions {bin.path(), bundle.path(), {}, {}});
        EditorScreen &editor = *host.editor;
        QVERIFY(awaitDone(editor.documents().loadBytes(makePdf(2), "two.pdf", std::nullopt)));
        QAction *ocr = editor.actions().action(EditorCommand::runOcr);
        QVERIFY(editor.document().hasDocument());
        QVERIFY(!ocr->isEnabled());
        // Pages are exported in-process, with no tool at all.
        QVERIFY(editor.actions().action(EditorCommand::exportImages)->isEnabled());

        // Installing tesseract while the editor runs: OCR needs no other tool.
        QFile tesseract(bin.filePath(QStringLiteral("tesseract")));
        QVERIFY(tesseract.open(QIODevice::WriteOnly));
        tesseract.write("#!/bin/sh\nexit 0\n");
        tesseract.close();
        QVERIFY(tesseract.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(!ocr->isEnabled()); // nothing looked yet

        // The user comes back to the window.
        host.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        QEvent activation(QEvent::ActivationChange);
        QApplication::sendEvent(&editor, &activation);
        QTRY_VERIFY(ocr->isEnabled());

        // Removing it again.
        QVERIFY(QFile::remove(bin.filePath(QStringLiteral("tesseract"))));
        QApplication::sendEvent(&editor, &activation);
        QVERIFY(!ocr->isEnabled());
    }

    // An edit whose tool hangs ends with a sentence, by the tool's time limit or by Cancel; the
    // tool is stopped, the editor is free again and the document keeps its version.
    void hangingToolIsStopped_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("message");
        QTest::newRow("time limit")
            << false << "Error. hanging-tool stopped responding and was stopped after 1 second.";
        QTest::newRow("cancel") << true << "Error. Cancelled.";
    }

    void hangingToolIsStopped()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString tool = hangingTool(folder);
        QVERIFY(!tool.isEmpty());

        ToolsOptions options;
        options.limits = ToolLimits {.idle = cancel ? 60s : 1s, .cancelGrace = 300ms};
        EditorHost host(std::move(options));
        Tools &tools = host.tools;
        EditorScreen &editor = *host.editor;
        QVERIFY(awaitDone(editor.documents().loadBytes(makePdf(2), "two.pdf", std::nullopt)));
        EditRunner &runner = editor.runner();
        const CancelToken token = runner.cancelToken();
        bool finished = false;
        bool committed = true;
        // The task is made before it is awaited: GCC 12 destroys temporaries made inside a
        // co_await expression twice.
        const EditRunner::Operation hang
            = [&tools, tool, token](QByteArray) -> QCoro::Task<QByteArray> {
            ToolRunOptions options;
            options.cancel = token;
            QCoro::Task<ToolRun> running = tools.run(tool, {}, options);
            co_await running;
            co_return QByteArray();
        };
        auto edit = [&]() -> QCoro::Task<> {
            QCoro::Task<bool> applying = runner.apply(hang, QStringLiteral("Hang"));
            committed = co_await applying;
            finished = true;
        };
        QCoro::Task<> running = edit();
        QTRY_VERIFY(QFile::exists(folder.filePath(QStringLiteral("pid.txt"))));
        QVERIFY(runner.isBusy());
        if (cancel)
            runner.requestCancel();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
        QVERIFY(!committed);
        QVERIFY(!runner.isBusy());
        QCOMPARE(editor.document().versionCount(), 1);
        QVERIFY(toastsIn(host.window).contains(message));
        QTRY_VERIFY(processIsGone(folder));
    }
};

QTEST_MAIN(TestEditorTools)
#include "tst_editor_tools.moc"
