#include "services/tools.h"

#include "services/tool_process.h"

#include "pdf/user_error.h"
#include "task_outcome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <string>

#include <cerrno>
#include <signal.h>

using namespace papyrion;
using papyrion::test::awaitTask;

namespace {

// Writes an executable shell script: a stand-in for a tool.
void writeScript(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QString realTool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

// Records every run, then runs it for real.
struct RecordedRun
{
    QString program;
    QStringList arguments;
    QString workFolder;
};

ToolsOptions::Runner recordingRunner(QList<RecordedRun> *runs)
{
    return [runs](QString program, QStringList arguments,
               ToolRunOptions options) -> QCoro::Task<ToolRun> {
        runs->append({program, arguments, options.workFolder});
        QCoro::Task<ToolRun> running = runToolProcess(program, arguments, options, ToolLimits {});
        co_return co_await running;
    };
}

// What a stand-in that never ends wrote before it went to sleep: its process id and the folder
// of its last argument (the work folder).
struct HangingRun
{
    qint64 pid = 0;
    QString folder;
};

// A stand-in tool that records itself in record, then sleeps as the same process, so killing
// it leaves nothing behind.
QByteArray hangingScript(const QString &record)
{
    return "for last; do :; done\n"
           "echo \"$$ $(dirname \"$last\")\" > '"
        + record.toUtf8() + "'\nexec sleep 30\n";
}

HangingRun readHangingRun(const QString &record)
{
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString line = QString::fromUtf8(file.readAll()).trimmed();
    return {line.section(' ', 0, 0).toLongLong(), line.section(' ', 1)};
}

bool processExists(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

ToolLimits limits(int idleMs, int cancelGraceMs)
{
    ToolLimits limits;
    limits.idle = std::chrono::milliseconds(idleMs);
    limits.cancelGrace = std::chrono::milliseconds(cancelGraceMs);
    return limits;
}

// The test process's resident memory in KiB, from /proc/self/status: the current size (VmRSS)
// or the peak so far (VmHWM); 0 where the system does not say.
qint64 residentKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return 0;
}

// An operation built as the tool operations are: a work folder of its own holding the input,
// one run of program with the input and the output path as its arguments, the run checked.
// The folder goes with the operation, through WorkFolder's destructor, however it ends.
QCoro::Task<ToolRun> runInWorkFolder(Tools &tools, QString program, CancelToken cancel = {})
{
    const WorkFolder folder(QStringLiteral("papyrion_test_"));
    const QStringList arguments {folder.write(QStringLiteral("input.pdf"), "%PDF-1.4\n"),
        folder.filePath(QStringLiteral("output.pdf"))};
    // The task is made before it is awaited: GCC 12 destroys temporaries made inside a co_await
    // expression twice.
    QCoro::Task<ToolRun> running = tools.run(program, arguments, {{}, folder.path(), cancel, {}});
    const ToolRun run = co_await running;
    checkRun(QFileInfo(program).fileName(), run);
    co_return run;
}

} // namespace

class TestTools : public QObject
{
    Q_OBJECT

#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed blocks in its quarantine (256 MB) before reusing them.
    static constexpr qint64 maxGrowthKiB = (64 + 256) * 1024;
#else
    static constexpr qint64 maxGrowthKiB = 64 * 1024;
#endif

private:
    // Every test starts with tools of its own: no bundle folder and PATH = one empty folder of
    // its own, which it fills with stand-ins or links to the real tools. A test may change the
    // options before its first call of tools().
    std::unique_ptr<QTemporaryDir> _dir;
    QString _bin;
    ToolsOptions _options;
    std::unique_ptr<Tools> _tools;

    Tools &tools()
    {
        if (!_tools)
            _tools = std::make_unique<Tools>(_options);
        return *_tools;
    }

    void useRealTesseract()
    {
        const QString path = realTool("tesseract");
        if (path.isEmpty())
            QSKIP("tesseract is not installed");
        QVERIFY(QFile::link(path, _bin + "/tesseract"));
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _bin = _dir->filePath("bin");
        QDir().mkpath(_bin);
        _options = ToolsOptions {_bin, QString(), {}, {}};
    }

    void cleanup()
    {
        _tools.reset();
        _dir.reset();
    }

    void lookupOrder_data()
    {
        QTest::addColumn<QStringList>("places"); // where a file named "tool" is put
        QTest::addColumn<QString>("expected"); // the place it must resolve to, or empty
        QTest::newRow("Helpers first")
            << QStringList {"Helpers", "MacOS", "bin", "path"} << "Helpers";
        QTest::newRow("MacOS before Resources/bin")
            << QStringList {"MacOS", "bin", "path"} << "MacOS";
        QTest::newRow("bundle before PATH") << QStringList {"bin", "path"} << "bin";
        QTest::newRow("PATH last") << QStringList {"path"} << "path";
        QTest::newRow("nowhere") << QStringList {} << "";
        QTest::newRow("a folder is no tool") << QStringList {"Helpers/", "bin"} << "bin";
        QTest::newRow("link on PATH") << QStringList {"path->"} << "path";
        QTest::newRow("dangling link") << QStringList {"path->missing"} << "";
    }

    void lookupOrder()
    {
        QFETCH(QStringList, places);
        QFETCH(QString, expected);

        const QString contents = _dir->filePath("App/Contents");
        const QString macos = contents + "/MacOS";
        QDir().mkpath(macos);
        const QString pathFolder = _dir->filePath("on path");
        QDir().mkpath(pathFolder);
        const QString target = _dir->filePath("real-tool");
        writeScript(target, "exit 0\n");

        const QHash<QString, QString> folders {{"Helpers", contents + "/Helpers"}, {"MacOS", macos},
            {"bin", contents + "/Resources/bin"}, {"path", pathFolder}};
        for (const QString &place : places) {
            if (place.endsWith('/')) {
                QDir().mkpath(folders[place.chopped(1)] + "/tool");
            } else if (place == "path->") {
                QVERIFY(QFile::link(target, pathFolder + "/tool"));
            } else if (place == "path->missing") {
                QVERIFY(QFile::link(_dir->filePath("nothing-here"), pathFolder + "/tool"));
            } else {
                writeScript(folders[place] + "/tool", "exit 0\n");
            }
        }
        _options.executableFolder = macos;
        // Empty pieces and a folder that does not exist are passed over.
        _options.searchPath = "::" + _dir->filePath("absent") + ":" + pathFolder;

        // The candidate as built, ".." left in.
        const QHash<QString, QString> built {{"Helpers", macos + "/../Helpers/tool"},
            {"MacOS", macos + "/tool"}, {"bin", macos + "/../Resources/bin/tool"},
            {"path", pathFolder + "/tool"}};
        const auto found = tools().path("tool");
        if (expected.isEmpty())
            QVERIFY(!found);
        else
            QCOMPARE(found.value_or("none"), built[expected]);
    }

    // With PATH absent or made of empty pieces only the bundle is searched; an empty piece is
    // not the current folder.
    void emptySearchPath_data()
    {
        QTest::addColumn<bool>("absent");
        QTest::addColumn<QString>("path");
        QTest::newRow("absent") << true << QString();
        QTest::newRow("empty") << false << QString();
        QTest::newRow("only separators") << false << QString("::");
    }

    void emptySearchPath()
    {
        QFETCH(bool, absent);
        QFETCH(QString, path);

        const QString macos = _dir->filePath("App/Contents/MacOS");
        writeScript(macos + "/inbundle", "exit 0\n");
        writeScript(_dir->filePath("cwd/elsewhere"), "exit 0\n");
        const QString oldCurrent = QDir::currentPath();
        const QByteArray oldPath = qgetenv("PATH");
        QDir::setCurrent(_dir->filePath("cwd"));
        _options.executableFolder = macos;
        if (absent) {
            qunsetenv("PATH");
            _options.searchPath.reset();
        } else {
            _options.searchPath = path;
        }

        const auto inBundle = tools().path("inbundle");
        const auto elsewhere = tools().path("elsewhere");
        const auto shell = tools().path("sh");
        QDir::setCurrent(oldCurrent);
        qputenv("PATH", oldPath);

        QCOMPARE(inBundle.value_or("none"), macos + "/inbundle");
        QVERIFY(!elsewhere);
        QVERIFY(!shell);
    }

    void lookupsAreKeptUntilRefreshed()
    {
        QVERIFY(!tools().path("tesseract"));
        writeScript(_bin + "/tesseract", "exit 0\n");
        QVERIFY2(!tools().path("tesseract"), "installed later: still missing");

        writeScript(_bin + "/pdftoppm", "exit 0\n");
        QCOMPARE(tools().path("pdftoppm").value_or("none"), _bin + "/pdftoppm");
        QFile::remove(_bin + "/pdftoppm");
        QCOMPARE(tools().path("pdftoppm").value_or("none"), _bin + "/pdftoppm");

        tools().refresh();
        QCOMPARE(tools().path("tesseract").value_or("none"), _bin + "/tesseract");
        QVERIFY2(!tools().path("pdftoppm"), "removed: gone after the refresh");
    }

    // The real tesseract, installed and removed while the process runs, counts once refreshed;
    // the refresh says whether the status changed.
    void refreshNoticesToolsInstalledAndRemoved()
    {
        const ToolStatus none {false};
        QCOMPARE(tools().status(), none);
        QVERIFY(!tools().refresh());

        useRealTesseract();
        QCOMPARE(tools().status(), none);
        QVERIFY(tools().refresh());
        QCOMPARE(tools().status(), (ToolStatus {true}));
        QVERIFY(!tools().refresh());

        QVERIFY(QFile::remove(_bin + "/tesseract"));
        QVERIFY(tools().refresh());
        QCOMPARE(tools().status(), none);
    }

    // OCR needs tesseract alone: pages are rendered in-process, and page operations copy pages
    // with qpdf, so poppler's pdftoppm, pdfunite and pdfseparate count for nothing.
    void statusFollowsTheTools_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<bool>("ocrAvailable");
        QTest::newRow("none") << QStringList {} << false;
        QTest::newRow("poppler's tools")
            << QStringList {"pdftoppm", "pdfunite", "pdfseparate"} << false;
        QTest::newRow("tesseract") << QStringList {"tesseract"} << true;
        QTest::newRow("tesseract and pdftoppm") << QStringList {"tesseract", "pdftoppm"} << true;
    }

    void statusFollowsTheTools()
    {
        QFETCH(QStringList, installed);
        QFETCH(bool, ocrAvailable);
        for (const QString &name : installed)
            writeScript(_bin + "/" + name, "exit 0\n");
        QCOMPARE(tools().isOcrAvailable(), ocrAvailable);
        QCOMPARE(tools().status(), (ToolStatus {ocrAvailable}));
    }

    // A lookup is remembered: tesseract installed after it counts only once refreshed.
    void lookupsAreRememberedUntilRefreshed()
    {
        QVERIFY(!tools().isOcrAvailable());
        writeScript(_bin + "/tesseract", "exit 0\n");
        QVERIFY(!tools().isOcrAvailable());
        QVERIFY(tools().refresh());
        QCOMPARE(tools().status(), (ToolStatus {true}));
    }

    void installHint_data()
    {
        QTest::addColumn<QString>("packages");
        QTest::addColumn<HintPlatform>("platform");
        QTest::addColumn<QString>("expected");
        QTest::newRow("brew poppler")
            << "poppler" << HintPlatform::macOS << "Install it with: brew install poppler";
        QTest::newRow("brew two") << "tesseract poppler" << HintPlatform::macOS
                                  << "Install it with: brew install tesseract poppler";
        QTest::newRow("apt poppler") << "poppler" << HintPlatform::gnuLinux
                                     << "Install it with: sudo apt install poppler-utils";
        QTest::newRow("apt two in order")
            << "poppler tesseract" << HintPlatform::gnuLinux
            << "Install it with: sudo apt install poppler-utils tesseract-ocr";
        QTest::newRow("apt ocr") << "tesseract poppler" << HintPlatform::gnuLinux
                                 << "Install it with: sudo apt install tesseract-ocr poppler-utils";
        QTest::newRow("apt other name")
            << "openssl" << HintPlatform::gnuLinux << "Install it with: sudo apt install openssl";
    }

    void installHint()
    {
        QFETCH(QString, packages);
        QFETCH(HintPlatform, platform);
        QFETCH(QString, expected);
        QCOMPARE(Tools::installHint(packages, platform), expected);
    }

    void runPassesArgumentsWithoutShell()
    {
        const QString tool = _bin + "/echoargs";
        writeScript(tool,
            "for a in \"$@\"; do echo \"[$a]\"; done\n"
            "echo \"cwd=$(pwd) var=$PAPYRION_RUN_TEST\"\n"
            "echo 'trouble' >&2\n"
            "exit 3\n");
        qputenv("PAPYRION_RUN_TEST", "inherited");
        const QStringList arguments {"two words", "$HOME", "a;b", "*", ""};

        const auto outcome = awaitTask(tools().run(tool, arguments));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        const ToolRun run = *outcome.value;
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.standardOutput,
            QString("[two words]\n[$HOME]\n[a;b]\n[*]\n[]\ncwd=%1 var=inherited\n")
                .arg(QDir::currentPath()));
        QCOMPARE(run.standardError, "trouble\n");
        QCOMPARE(errorText(run), "trouble");
    }

    void runStandardInput()
    {
        const QString tool = _bin + "/readall";
        writeScript(tool, "cat\n");
        ToolRunOptions withInput;
        withInput.input = QByteArray("secret\nline two");
        const auto given = awaitTask(tools().run(tool, {}, withInput));
        QCOMPARE(given.value.value_or(ToolRun {}).standardOutput, "secret\nline two");
        // Without input the tool reads an immediate end of input instead of waiting.
        const auto none = awaitTask(tools().run(tool, {}));
        QCOMPARE(none.value.value_or(ToolRun {-9, {}, {}}).exitCode, 0);
        QCOMPARE(none.value->standardOutput, "");
    }

    // Variables given for one run come on top of the inherited environment, for that run only.
    void runEnvironment()
    {
        const QString tool = _bin + "/printenv";
        writeScript(tool, "echo \"$PAPYRION_RUN_TEST $OMP_THREAD_LIMIT $PAPYRION_VALUE\"\n");
        qputenv("PAPYRION_RUN_TEST", "inherited");
        qunsetenv("OMP_THREAD_LIMIT");
        qunsetenv("PAPYRION_VALUE");
        ToolRunOptions options;
        options.environment = {"OMP_THREAD_LIMIT=1", "PAPYRION_VALUE=a=b"};
        const auto given = awaitTask(tools().run(tool, {}, options));
        QCOMPARE(given.value.value_or(ToolRun {}).standardOutput, "inherited 1 a=b\n");
        const auto plain = awaitTask(tools().run(tool, {}));
        QCOMPARE(plain.value.value_or(ToolRun {}).standardOutput, "inherited  \n");
        QVERIFY(!qEnvironmentVariableIsSet("OMP_THREAD_LIMIT"));
    }

    void runThatCannotStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no such file") << "missing";
        QTest::newRow("not executable") << "plain";
    }

    void runThatCannotStart()
    {
        QFETCH(QString, kind);
        QString program = _dir->filePath("missing-tool");
        if (kind == "plain") {
            program = _dir->filePath("plain-file");
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const auto outcome = awaitTask(tools().run(program, {"x"}));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QCOMPARE(outcome.value->exitCode, -1);
        QVERIFY2(outcome.value->standardError.startsWith("The program could not be started ("),
            qPrintable(outcome.value->standardError));
        QVERIFY_THROWS_EXCEPTION(UserError, checkRun("pdftoppm", *outcome.value));
    }

    // A tool killed by a signal never counts as a success.
    void crashedRunFails()
    {
        const QString tool = _bin + "/crasher";
        writeScript(tool, "kill -SEGV $$\n");
        const auto outcome = awaitTask(tools().run(tool, {}));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QCOMPARE(outcome.value->exitCode, -1);
        QCOMPARE(errorText(*outcome.value), "The program crashed.");
    }

    void stderrText_data()
    {
        QTest::addColumn<QString>("standardError");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trimmed") << "  Syntax Error: bad\n\n" << 1 << "Syntax Error: bad";
        QTest::newRow("empty") << "" << 1 << "exit code 1";
        QTest::newRow("blank") << " \n\t" << 99 << "exit code 99";
    }

    void stderrText()
    {
        QFETCH(QString, standardError);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        QCOMPARE(errorText(ToolRun {exitCode, "ignored", standardError}), expected);
    }

    // A runner in the options sees every run with its program, arguments and work folder, and
    // the real runner it hands over to runs the tool. The work folder, 0700 while the tool runs
    // (below), holds the input and is removed after a success too.
    void runnerSeesEveryRun()
    {
        const QString tool = _bin + "/pdftoppm";
        writeScript(tool, "cat \"$1\"\n");
        QList<RecordedRun> runs;
        _options.runner = recordingRunner(&runs);

        const auto outcome = awaitTask(runInWorkFolder(tools(), tool));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QCOMPARE(outcome.value->standardOutput, "%PDF-1.4\n");
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].program, tool);
        const QString folder = runs[0].workFolder;
        QVERIFY(folder.startsWith(QDir::tempPath() + "/papyrion_test_"));
        QCOMPARE(runs[0].arguments, (QStringList {folder + "/input.pdf", folder + "/output.pdf"}));
        QVERIFY2(!QFileInfo::exists(folder), "the work folder is removed");

        // A token cancelled before the run never reaches the runner.
        CancelToken cancelled;
        cancelled.cancel();
        QCOMPARE(awaitTask(runInWorkFolder(tools(), tool, cancelled)).error, "Cancelled.");
        QCOMPARE(runs.size(), 1);
    }

    void failingToolReportsItsErrorAndRemovesTheFolder_data()
    {
        QTest::addColumn<QByteArray>("complaint");
        QTest::addColumn<QString>("expected");
        QTest::newRow("silent") << QByteArray() << "pdftoppm failed: exit code 1";
        QTest::newRow("stderr") << QByteArray("echo '  I/O Error: cannot write ' >&2\n")
                                << "pdftoppm failed: I/O Error: cannot write";
    }

    void failingToolReportsItsErrorAndRemovesTheFolder()
    {
        QFETCH(QByteArray, complaint);
        QFETCH(QString, expected);
        const QString record = _dir->filePath("record");
        // Records its work folder and that folder's permissions, then fails.
        writeScript(_bin + "/pdftoppm",
            "for last in \"$@\"; do :; done\n"
            "folder=$(dirname \"$last\")\n"
            "echo \"$folder $(stat -c %a \"$folder\")\" > '"
                + record.toUtf8() + "'\n" + complaint + "exit 1\n");

        const auto outcome = awaitTask(runInWorkFolder(tools(), _bin + "/pdftoppm"));
        QCOMPARE(outcome.error, expected);

        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList recorded = QString::fromUtf8(file.readAll()).trimmed().split(' ');
        QCOMPARE(recorded.value(1), "700");
        QVERIFY(recorded.value(0).startsWith(QDir::tempPath() + "/papyrion_test_"));
        QVERIFY2(!QFileInfo::exists(recorded.value(0)), "the work folder is removed");
    }

    // A tool that shows no progress for the idle limit is killed and waited for; the run fails
    // with a sentence naming the tool and the limit in whole seconds, rounded up, and the
    // operation's work folder is removed.
    void stalledToolIsStopped_data()
    {
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("under a second")
            << 800 << "pdftoppm stopped responding and was stopped after 1 second.";
        QTest::newRow("rounded up")
            << 1200 << "pdftoppm stopped responding and was stopped after 2 seconds.";
    }

    void stalledToolIsStopped()
    {
        QFETCH(int, idleMs);
        QFETCH(QString, expected);
        const QString record = _dir->filePath("record");
        writeScript(_bin + "/pdftoppm", hangingScript(record));
        _options.limits = limits(idleMs, 5000);

        QElapsedTimer clock;
        clock.start();
        const auto outcome = awaitTask(runInWorkFolder(tools(), _bin + "/pdftoppm"));
        QCOMPARE(outcome.error, expected);
        QVERIFY2(clock.elapsed() >= idleMs, "the tool had its limit");
        QVERIFY2(clock.elapsed() < 10000, "stopped long before the stand-in's 30 s");

        const HangingRun run = readHangingRun(record);
        QVERIFY2(run.pid > 0, "the stand-in ran");
        QVERIFY2(!processExists(run.pid), "the tool is killed and reaped");
        QVERIFY(run.folder.startsWith(QDir::tempPath() + "/papyrion_test_"));
        QVERIFY2(!QFileInfo::exists(run.folder), "the work folder is removed");
    }

    // Output on standard output, new files and a growing file in the work folder all renew the
    // limit, so a run far longer than the limit is not cut while it shows progress. Warnings on
    // standard error are no progress.
    void progressRenewsTheLimit_data()
    {
        QTest::addColumn<QByteArray>("step"); // one step of progress; the run takes 20 of them
        QTest::addColumn<QString>("expected"); // the failure, or empty
        QTest::newRow("page files") << QByteArray(": > \"$1/page-$i.png\"") << "";
        QTest::newRow("a growing file") << QByteArray("echo x >> \"$1/output.pdf\"") << "";
        QTest::newRow("standard output") << QByteArray("echo $i") << "";
        QTest::newRow("standard error") << QByteArray(
            "echo $i >&2") << "stand-in stopped responding and was stopped after 1 second.";
        QTest::newRow("nothing") << QByteArray(":")
                                 << "stand-in stopped responding and was stopped after 1 second.";
    }

    void progressRenewsTheLimit()
    {
        QFETCH(QByteArray, step);
        QFETCH(QString, expected);
        const QString tool = _bin + "/stand-in";
        writeScript(tool,
            "i=0\nwhile [ $i -lt 20 ]; do i=$((i + 1)); " + step + "; sleep 0.15; done\nexit 0\n");
        _options.limits = limits(1000, 5000);
        const WorkFolder folder("papyrion_test_");

        ToolRunOptions options;
        options.workFolder = folder.path();
        const auto outcome = awaitTask(tools().run(tool, {folder.path()}, options));
        QCOMPARE(outcome.error, expected);
        if (expected.isEmpty())
            QCOMPARE(outcome.value->exitCode, 0);
    }

    // A tool that prints warnings without end (pdftoppm writes gigabytes of them a minute on some
    // damaged files) costs no more memory than the tail kept for its message, and as warnings
    // are no progress it is stopped at its idle limit.
    void endlessWarningsStayBoundedAndAreStopped()
    {
        writeScript(_bin + "/pdftoppm",
            "exec yes 'Syntax Warning: Invalid least number of objects reading page offset "
            "hints table' >&2\n");
        _options.limits = limits(1000, 5000);
        // Forgets the peak so far, so VmHWM afterwards is this run's peak.
        std::ofstream("/proc/self/clear_refs") << "5";
        const qint64 before = residentKiB("VmRSS");

        QElapsedTimer clock;
        clock.start();
        const auto outcome = awaitTask(tools().run(_bin + "/pdftoppm", {}));
        QCOMPARE(outcome.error, "pdftoppm stopped responding and was stopped after 1 second.");
        QVERIFY2(clock.elapsed() < 10000, "stopped at its limit");
        const qint64 growth = std::max(residentKiB("VmHWM"), residentKiB("VmRSS")) - before;
        QVERIFY2(growth < maxGrowthKiB, qPrintable(QString("grew by %1 KiB").arg(growth)));
    }

    // Only the end of standard error is kept, from a line's start; results on standard output
    // are kept whole up to a generous limit, past which the tool is stopped.
    void outputIsBounded()
    {
        writeScript(_bin + "/complainer",
            "i=0\nwhile [ $i -lt 500 ]; do i=$((i + 1)); echo \"warning $i\" >&2; done\n"
            "echo 'Fatal: the file is damaged' >&2\necho result\nexit 1\n");
        writeScript(_bin + "/flooder", "exec yes 'a line of results'\n");
        _options.limits.errorTail = 64;
        _options.limits.outputLimit = 1024 * 1024;

        const auto complained = awaitTask(tools().run(_bin + "/complainer", {}));
        QVERIFY2(!complained.failed(), qPrintable(complained.error));
        const QString tail = complained.value->standardError;
        QVERIFY2(tail.size() <= 64 && tail.startsWith("warning "), qPrintable(tail));
        QVERIFY(tail.endsWith("warning 500\nFatal: the file is damaged\n"));
        QCOMPARE(complained.value->standardOutput, "result\n");

        const auto flooded = awaitTask(tools().run(_bin + "/flooder", {}));
        QCOMPARE(flooded.error, "flooder wrote more than 1 MB of output and was stopped.");
    }

    void cancelStopsTheToolAfterItsGrace()
    {
        const QString record = _dir->filePath("record");
        writeScript(_bin + "/pdftoppm", hangingScript(record));
        _options.limits = limits(60000, 300);
        CancelToken cancel;
        QTimer::singleShot(200, [cancel]() mutable { cancel.cancel(); });

        QElapsedTimer clock;
        clock.start();
        const auto outcome = awaitTask(runInWorkFolder(tools(), _bin + "/pdftoppm", cancel));
        QCOMPARE(outcome.error, "Cancelled.");
        QVERIFY2(clock.elapsed() >= 500, "the tool had its grace");
        QVERIFY2(clock.elapsed() < 10000, "stopped long before the stand-in's 30 s");

        const HangingRun run = readHangingRun(record);
        QVERIFY2(run.pid > 0, "the stand-in ran");
        QVERIFY2(!processExists(run.pid), "the tool is killed and reaped");
        QVERIFY(run.folder.startsWith(QDir::tempPath() + "/papyrion_test_"));
        QVERIFY2(!QFileInfo::exists(run.folder), "the work folder is removed");
    }

    // A tool that ends within its grace gives its result: the caller's next cancellation point
    // decides. A token cancelled before the run starts nothing.
    void cancelAroundARun()
    {
        const QString marker = _dir->filePath("ran");
        const QString tool = _bin + "/stand-in";
        writeScript(tool, ": > '" + marker.toUtf8() + "'\nsleep 0.5\necho finished\n");
        _options.limits = limits(60000, 5000);

        ToolRunOptions during;
        QTimer::singleShot(100, [cancel = during.cancel]() mutable { cancel.cancel(); });
        const auto ended = awaitTask(tools().run(tool, {}, during));
        QVERIFY2(!ended.failed(), qPrintable(ended.error));
        QCOMPARE(ended.value->standardOutput, "finished\n");
        QVERIFY(during.cancel.isCancelled());

        QVERIFY(QFile::remove(marker));
        ToolRunOptions before;
        before.cancel.cancel();
        const auto refused = awaitTask(tools().run(tool, {}, before));
        QCOMPARE(refused.error, "Cancelled.");
        QVERIFY2(!QFileInfo::exists(marker), "the tool never started");
    }
};

QTEST_GUILESS_MAIN(TestTools)
#include "tst_tools.moc"
