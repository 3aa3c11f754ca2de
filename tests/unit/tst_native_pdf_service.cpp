#include "services/native_pdf_service.h"

#include "task_outcome.h"
#include "user_error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <signal.h>

using namespace papyrion;
using papyrion::test::awaitTask;

namespace {

// Writes an executable shell script: a stand-in for a tool.
void writeScript(const QString &path, const QByteArray &body)
{
    // Parent folders are created first, so a script can go into a nested bundle folder that does
    // not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    // Owner-only read, write and execute. The execute bit is what lets the run start;
    // runThatCannotStart relies on a file without it failing.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QString realTool(const QString &name)
{
    // Searches the real PATH of the process. It returns an empty string when nothing is found,
    // which useRealPdftoppm turns into a skipped test.
    return QStandardPaths::findExecutable(name);
}

// Records every run, then runs it for real.
struct RecordedRun
{
    QString program;
    QStringList arguments;
    QString workFolder;
};

NativePdfService::ToolRunner recordingRunner(QList<RecordedRun> *runs)
{
    // The run is recorded before it starts, so it stays in the list even if the tool then fails.
    return [runs](QString program, QStringList arguments,
               ToolRunOptions options) -> QCoro::Task<ToolRun> {
        runs->append({program, arguments, options.workFolder});
        co_return co_await NativePdfService::runProcess(program, arguments, options);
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
    // "for last" walks the arguments and leaves the last one in $last. $$ is the shell's process
    // id. exec replaces the shell with sleep under the same id, so that id is the process the
    // service must kill.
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
    // "1234 /tmp/papyrion_test_x" gives pid 1234 and that folder. section(' ', 1) keeps everything
    // after the first space, so a folder name with spaces stays whole.
    return {line.section(' ', 0, 0).toLongLong(), line.section(' ', 1)};
}

bool processExists(qint64 pid)
{
    // Signal 0 tests for the process without sending anything. EPERM still means it exists, so
    // only ESRCH counts as gone. A zombie still exists, so a false result also means the process
    // was reaped.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

ToolLimits limits(int idleMs, int cancelGraceMs)
{
    // The order is idle limit first, then cancel grace.
    return {std::chrono::milliseconds(idleMs), std::chrono::milliseconds(cancelGraceMs)};
}

// An operation built as the tool operations are: a work folder of its own holding the input,
// one run of program with the input and the output path as its arguments, the run checked.
// The folder goes with the operation, through WorkFolder's destructor, however it ends.
QCoro::Task<ToolRun> runInWorkFolder(QString program, CancelToken cancel = {})
{
    // The tests look for this prefix under QDir::tempPath() to recognise the operation's folder.
    const WorkFolder folder(QStringLiteral("papyrion_test_"));
    // The first argument is the path returned by write, which runnerSeesEveryRun expects to be the
    // folder plus "/input.pdf".
    const QStringList arguments {folder.write(QStringLiteral("input.pdf"), "%PDF-1.4\n"),
        folder.filePath(QStringLiteral("output.pdf"))};
    // The task is made before it is awaited: GCC 12 destroys temporaries made inside a co_await
    // expression twice.
    QCoro::Task<ToolRun> running
        = NativePdfService::runTool(program, arguments, {{}, folder.path(), cancel});
    const ToolRun run = co_await running;
    // Throws UserError when the run failed, with the bare file name, e.g. "pdftoppm failed: exit
    // code 1". awaitTask turns that exception into the outcome's error.
    NativePdfService::checkRun(QFileInfo(program).fileName(), run);
    co_return run;
}

} // namespace

class TestNativePdfService : public QObject
{
    Q_OBJECT

private:
    // Every test starts with an empty cache, no bundle folder and PATH = one empty folder of its
    // own, which it fills with stand-ins or links to the real tools.
    std::unique_ptr<QTemporaryDir> _dir;
    // The bin folder inside _dir and the only entry of the search path while a test runs.
    QString _bin;

    void useRealPdftoppm()
    {
        const QString path = realTool("pdftoppm");
        if (path.isEmpty())
            QSKIP("poppler-utils is not installed");
        // A link rather than a copy, so the installed pdftoppm runs with its own libraries. QSKIP
        // above ends the test when poppler is missing.
        QVERIFY(QFile::link(path, _bin + "/pdftoppm"));
    }

private Q_SLOTS:
    void init()
    {
        // A fresh folder per test; reset() in cleanup deletes the previous one.
        _dir = std::make_unique<QTemporaryDir>();
        _bin = _dir->filePath("bin");
        QDir().mkpath(_bin);
        NativePdfService::clearToolCacheForTesting();
        // An empty folder means no bundle folder is searched. cleanup passes std::nullopt instead,
        // to drop the override entirely.
        NativePdfService::setExecutableFolderForTesting(QString());
        // Only _bin is searched, so tools installed on the machine are not found unless a test
        // links them in.
        NativePdfService::setSearchPathForTesting(_bin);
        NativePdfService::setToolRunnerForTesting({});
        NativePdfService::setToolLimitsForTesting(std::nullopt);
    }

    void cleanup()
    {
        NativePdfService::clearToolCacheForTesting();
        NativePdfService::setExecutableFolderForTesting(std::nullopt);
        NativePdfService::setSearchPathForTesting(std::nullopt);
        NativePdfService::setToolRunnerForTesting({});
        NativePdfService::setToolLimitsForTesting(std::nullopt);
        _dir.reset();
    }

    void lookupOrder_data()
    {
        // A plain name puts an executable script there. A trailing "/" makes a folder named tool.
        // "path->" makes a link on the path to a real script, and "path->missing" a dangling link.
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

        // The bundle layout is built around MacOS; Helpers and Resources/bin are looked up
        // relative to it.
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
                // chopped(1) drops the slash, so "Helpers/" makes the folder Helpers/tool.
                QDir().mkpath(folders[place.chopped(1)] + "/tool");
            } else if (place == "path->") {
                QVERIFY(QFile::link(target, pathFolder + "/tool"));
            } else if (place == "path->missing") {
                QVERIFY(QFile::link(_dir->filePath("nothing-here"), pathFolder + "/tool"));
            } else {
                writeScript(folders[place] + "/tool", "exit 0\n");
            }
        }
        NativePdfService::setExecutableFolderForTesting(macos);
        // Empty pieces and a folder that does not exist are passed over.
        NativePdfService::setSearchPathForTesting(
            "::" + _dir->filePath("absent") + ":" + pathFolder);

        // The candidate as built, ".." left in.
        const QHash<QString, QString> built {{"Helpers", macos + "/../Helpers/tool"},
            {"MacOS", macos + "/tool"}, {"bin", macos + "/../Resources/bin/tool"},
            {"path", pathFolder + "/tool"}};
        const auto found = NativePdfService::toolPath("tool");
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
        // Placed in the folder made current below. It would be found if an empty search-path piece
        // meant the current folder.
        writeScript(_dir->filePath("cwd/elsewhere"), "exit 0\n");
        const QString oldCurrent = QDir::currentPath();
        const QByteArray oldPath = qgetenv("PATH");
        QDir::setCurrent(_dir->filePath("cwd"));
        NativePdfService::setExecutableFolderForTesting(macos);
        if (absent) {
            qunsetenv("PATH");
            // With PATH unset in the environment and no override, the service reads an environment
            // with no PATH. Not finding sh shows it does not fall back to a default list.
            NativePdfService::setSearchPathForTesting(std::nullopt);
        } else {
            NativePdfService::setSearchPathForTesting(path);
        }

        const auto inBundle = NativePdfService::toolPath("inbundle");
        const auto elsewhere = NativePdfService::toolPath("elsewhere");
        const auto shell = NativePdfService::toolPath("sh");
        // Restored before the checks, because a failing QCOMPARE returns at once and would leave
        // the current folder and PATH changed.
        QDir::setCurrent(oldCurrent);
        qputenv("PATH", oldPath);

        QCOMPARE(inBundle.value_or("none"), macos + "/inbundle");
        QVERIFY(!elsewhere);
        QVERIFY(!shell);
    }

    void lookupsAreKeptUntilRefreshed()
    {
        QVERIFY(!NativePdfService::toolPath("tesseract"));
        writeScript(_bin + "/tesseract", "exit 0\n");
        // A failed lookup is kept too, so a tool installed after it is not seen.
        QVERIFY2(!NativePdfService::toolPath("tesseract"), "installed later: still missing");

        writeScript(_bin + "/pdftoppm", "exit 0\n");
        QCOMPARE(NativePdfService::toolPath("pdftoppm").value_or("none"), _bin + "/pdftoppm");
        QFile::remove(_bin + "/pdftoppm");
        // A found path is kept even after the file is deleted.
        QCOMPARE(NativePdfService::toolPath("pdftoppm").value_or("none"), _bin + "/pdftoppm");

        NativePdfService::refreshTools();
        QCOMPARE(NativePdfService::toolPath("tesseract").value_or("none"), _bin + "/tesseract");
        QVERIFY2(!NativePdfService::toolPath("pdftoppm"), "removed: gone after the refresh");
    }

    // The real pdftoppm, installed and removed while the process runs, counts once refreshed; the
    // refresh says whether the status changed.
    void refreshNoticesToolsInstalledAndRemoved()
    {
        // ToolStatus is {rendering available, OCR available}.
        const ToolStatus none {false, false};
        QCOMPARE(NativePdfService::status(), none);
        // refreshTools returns whether the status changed; nothing was installed, so false.
        QVERIFY(!NativePdfService::refreshTools());

        useRealPdftoppm();
        // Still none: the earlier miss is kept until the refresh.
        QCOMPARE(NativePdfService::status(), none);
        QVERIFY(NativePdfService::refreshTools());
        QCOMPARE(NativePdfService::status(), (ToolStatus {true, false}));
        // A second refresh with nothing changed reports false.
        QVERIFY(!NativePdfService::refreshTools());

        writeScript(_bin + "/tesseract", "exit 0\n");
        QVERIFY(NativePdfService::refreshTools());
        QCOMPARE(NativePdfService::status(), (ToolStatus {true, true}));

        QVERIFY(QFile::remove(_bin + "/pdftoppm"));
        // Removing pdftoppm turns off both flags, since OCR also needs pdftoppm.
        QVERIFY(NativePdfService::refreshTools());
        QCOMPARE(NativePdfService::status(), none);
    }

    // Rendering needs pdftoppm alone; OCR needs tesseract and pdftoppm. Page operations copy
    // pages with qpdf, so poppler's pdfunite and pdfseparate count for nothing.
    void statusFollowsTheTools_data()
    {
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("ocrAvailable");
        QTest::newRow("none") << QStringList {} << false << false;
        QTest::newRow("pdftoppm") << QStringList {"pdftoppm"} << true << false;
        QTest::newRow("pdfunite and pdfseparate")
            << QStringList {"pdfunite", "pdfseparate"} << false << false;
        QTest::newRow("tesseract without pdftoppm") << QStringList {"tesseract"} << false << false;
        QTest::newRow("tesseract and pdftoppm")
            << QStringList {"tesseract", "pdftoppm"} << true << true;
    }

    void statusFollowsTheTools()
    {
        QFETCH(QStringList, tools);
        QFETCH(bool, available);
        QFETCH(bool, ocrAvailable);
        for (const QString &name : tools)
            writeScript(_bin + "/" + name, "exit 0\n");
        QCOMPARE(NativePdfService::isAvailable(), available);
        QCOMPARE(NativePdfService::isOcrAvailable(), ocrAvailable);
        QCOMPARE(NativePdfService::status(), (ToolStatus {available, ocrAvailable}));
    }

    void ocrLookupStopsAtFirstMissingTool()
    {
        QVERIFY(!NativePdfService::isOcrAvailable());
        // Only tesseract was looked up, so a pdftoppm that appears now is found; tesseract stays
        // missing until the tools are looked for again.
        for (const QString name : {"tesseract", "pdftoppm"})
            writeScript(_bin + "/" + name, "exit 0\n");
        // isAvailable looks up pdftoppm for the first time and finds it, while tesseract's earlier
        // miss is still kept.
        QVERIFY(NativePdfService::isAvailable());
        QVERIFY(!NativePdfService::isOcrAvailable());
        // True because the status goes from {true, false} to {true, true}.
        QVERIFY(NativePdfService::refreshTools());
        QCOMPARE(NativePdfService::status(), (ToolStatus {true, true}));
    }

    void installHint_data()
    {
        QTest::addColumn<QString>("packages");
        QTest::addColumn<HintPlatform>("platform");
        QTest::addColumn<QString>("expected");
        // Homebrew takes package names as given. apt maps poppler to poppler-utils and tesseract
        // to tesseract-ocr, passes other names through, and keeps their order.
        QTest::newRow("brew poppler")
            << "poppler" << HintPlatform::MacOS << "Install it with: brew install poppler";
        QTest::newRow("brew two") << "tesseract poppler" << HintPlatform::MacOS
                                  << "Install it with: brew install tesseract poppler";
        QTest::newRow("apt poppler") << "poppler" << HintPlatform::Linux
                                     << "Install it with: sudo apt install poppler-utils";
        QTest::newRow("apt two in order")
            << "poppler tesseract" << HintPlatform::Linux
            << "Install it with: sudo apt install poppler-utils tesseract-ocr";
        QTest::newRow("apt ocr") << "tesseract poppler" << HintPlatform::Linux
                                 << "Install it with: sudo apt install tesseract-ocr poppler-utils";
        QTest::newRow("apt other name")
            << "openssl" << HintPlatform::Linux << "Install it with: sudo apt install openssl";
    }

    void installHint()
    {
        QFETCH(QString, packages);
        QFETCH(HintPlatform, platform);
        QFETCH(QString, expected);
        QCOMPARE(NativePdfService::installHint(packages, platform), expected);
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
        // Spaces, "$HOME", ";", "*" and an empty string must arrive unchanged as separate
        // arguments, which only happens if no shell expands them.
        const QStringList arguments {"two words", "$HOME", "a;b", "*", ""};

        const auto outcome = awaitTask(NativePdfService::runTool(tool, arguments));
        // A nonzero exit code is not an outcome failure; it comes back in run.exitCode.
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        const ToolRun run = *outcome.value;
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.standardOutput,
            QString("[two words]\n[$HOME]\n[a;b]\n[*]\n[]\ncwd=%1 var=inherited\n")
                .arg(QDir::currentPath()));
        QCOMPARE(run.standardError, "trouble\n");
        // errorText gives standard error trimmed.
        QCOMPARE(NativePdfService::errorText(run), "trouble");
    }

    void runStandardInput()
    {
        const QString tool = _bin + "/readall";
        writeScript(tool, "cat\n");
        ToolRunOptions withInput;
        withInput.input = QByteArray("secret\nline two");
        const auto given = awaitTask(NativePdfService::runTool(tool, {}, withInput));
        // value_or avoids reading an empty optional if the run failed.
        QCOMPARE(given.value.value_or(ToolRun {}).standardOutput, "secret\nline two");
        // Without input the tool reads an immediate end of input instead of waiting.
        const auto none = awaitTask(NativePdfService::runTool(tool, {}));
        // -9 is a sentinel, so an empty outcome cannot be mistaken for exit code 0.
        QCOMPARE(none.value.value_or(ToolRun {-9, {}, {}}).exitCode, 0);
        QCOMPARE(none.value->standardOutput, "");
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
            // Opening for writing creates an empty file without execute permission.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const auto outcome = awaitTask(NativePdfService::runTool(program, {"x"}));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        // A start failure is reported as a run with exit code -1 and a message in standardError,
        // not as an error from runTool. checkRun is what turns it into a UserError.
        QCOMPARE(outcome.value->exitCode, -1);
        QVERIFY2(outcome.value->standardError.startsWith("The program could not be started ("),
            qPrintable(outcome.value->standardError));
        QVERIFY_THROWS_EXCEPTION(UserError, NativePdfService::checkRun("pdftoppm", *outcome.value));
    }

    // A tool killed by a signal never counts as a success.
    void crashedRunFails()
    {
        const QString tool = _bin + "/crasher";
        // The shell sends SIGSEGV to itself, so the process ends by a signal and not with an exit
        // code.
        writeScript(tool, "kill -SEGV $$\n");
        const auto outcome = awaitTask(NativePdfService::runTool(tool, {}));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QCOMPARE(outcome.value->exitCode, -1);
        // A crash is reported with a fixed sentence instead of text from standard error.
        QCOMPARE(NativePdfService::errorText(*outcome.value), "The program crashed.");
    }

    void stderrText_data()
    {
        QTest::addColumn<QString>("standardError");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trimmed") << "  Syntax Error: bad\n\n" << 1 << "Syntax Error: bad";
        // When standard error is empty or blank after trimming, the text falls back to the exit
        // code. Standard output is ignored, as the "ignored" argument shows.
        QTest::newRow("empty") << "" << 1 << "exit code 1";
        QTest::newRow("blank") << " \n\t" << 99 << "exit code 99";
    }

    void stderrText()
    {
        QFETCH(QString, standardError);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        QCOMPARE(
            NativePdfService::errorText(ToolRun {exitCode, "ignored", standardError}), expected);
    }

    void uniquePath_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "x" << QStringList {} << "x.png";
        // Names go stem.png, then "stem (2).png", "stem (3).png", and so on, and the first free
        // name is taken.
        QTest::newRow("third") << "x" << QStringList {"x.png", "x (2).png"} << "x (3).png";
        // The search starts from the plain name, so with only "x (2).png" taken, "x.png" is
        // returned even though it sorts before the taken one.
        QTest::newRow("gap is not filled backwards") << "x" << QStringList {"x (2).png"} << "x.png";
        QTest::newRow("page stem")
            << "scan_001" << QStringList {"scan_001.png"} << "scan_001 (2).png";
        // A folder and a dangling link occupy a name just as a file does.
        QTest::newRow("folder and dangling link count")
            << "x" << QStringList {"x.png/", "x (2).png->"} << "x (3).png";
    }

    void uniquePath()
    {
        QFETCH(QString, stem);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        const QString folder = _dir->filePath("out");
        QDir().mkpath(folder);
        for (const QString &name : existing) {
            if (name.endsWith('/'))
                QDir().mkpath(folder + "/" + name);
            else if (name.endsWith("->"))
                QFile::link(_dir->filePath("gone"), folder + "/" + name.chopped(2));
            else
                QFile(folder + "/" + name).open(QIODevice::WriteOnly);
        }
        QCOMPARE(NativePdfService::uniquePath(folder, stem), folder + "/" + expected);
        const auto entries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
        // QDir::System makes entryList include dangling links, so the count shows uniquePath
        // created nothing.
        QCOMPARE(QDir(folder).entryList(entries).size(), existing.size()); // nothing created
    }

    // A runner set for testing sees every run with its program, arguments and work folder, and
    // the real runner it hands over to runs the tool. The work folder, 0700 while the tool runs
    // (below), holds the input and is removed after a success too.
    void runnerSeesEveryRun()
    {
        const QString tool = _bin + "/pdftoppm";
        // Prints its first argument, the input file, so standard output proves the input was
        // written before the run.
        writeScript(tool, "cat \"$1\"\n");
        QList<RecordedRun> runs;
        NativePdfService::setToolRunnerForTesting(recordingRunner(&runs));

        const auto outcome = awaitTask(runInWorkFolder(tool));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QCOMPARE(outcome.value->standardOutput, "%PDF-1.4\n");
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].program, tool);
        const QString folder = runs[0].workFolder;
        QVERIFY(folder.startsWith(QDir::tempPath() + "/papyrion_test_"));
        QCOMPARE(runs[0].arguments, (QStringList {folder + "/input.pdf", folder + "/output.pdf"}));
        // The folder is removed after a successful run as well.
        QVERIFY2(!QFileInfo::exists(folder), "the work folder is removed");

        // A token cancelled before the run never reaches the runner.
        CancelToken cancelled;
        cancelled.cancel();
        // The cancelled run never reaches the runner, so the runs list stays at one.
        QCOMPARE(awaitTask(runInWorkFolder(tool, cancelled)).error, "Cancelled.");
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

        const auto outcome = awaitTask(runInWorkFolder(_bin + "/pdftoppm"));
        // Error output is trimmed into the message; with none, the exit code is named.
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
        // The 5 s grace is far longer than the idle limit, so the stop comes from the idle limit
        // and not from a cancellation.
        NativePdfService::setToolLimitsForTesting(limits(idleMs, 5000));

        QElapsedTimer clock;
        clock.start();
        const auto outcome = awaitTask(runInWorkFolder(_bin + "/pdftoppm"));
        QCOMPARE(outcome.error, expected);
        QVERIFY2(clock.elapsed() >= idleMs, "the tool had its limit");
        QVERIFY2(clock.elapsed() < 10000, "stopped long before the stand-in's 30 s");

        const HangingRun run = readHangingRun(record);
        QVERIFY2(run.pid > 0, "the stand-in ran");
        QVERIFY2(!processExists(run.pid), "the tool is killed and reaped");
        QVERIFY(run.folder.startsWith(QDir::tempPath() + "/papyrion_test_"));
        QVERIFY2(!QFileInfo::exists(run.folder), "the work folder is removed");
    }

    // Output on either stream, new files and a growing file in the work folder all renew the
    // limit, so a run far longer than the limit is not cut while it shows progress.
    void progressRenewsTheLimit_data()
    {
        QTest::addColumn<QByteArray>("step"); // one step of progress; the run takes 20 of them
        QTest::addColumn<QString>("expected"); // the failure, or empty
        // Each row is one kind of progress. The run takes 20 steps of 0.15 s, about 3 s, three
        // times the 1 s limit, so it only survives if every step counts as progress.
        QTest::newRow("page files") << QByteArray(": > \"$1/page-$i.png\"") << "";
        QTest::newRow("a growing file") << QByteArray("echo x >> \"$1/output.pdf\"") << "";
        QTest::newRow("standard output") << QByteArray("echo $i") << "";
        QTest::newRow("standard error") << QByteArray("echo $i >&2") << "";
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
        NativePdfService::setToolLimitsForTesting(limits(1000, 5000));
        const WorkFolder folder("papyrion_test_");

        ToolRunOptions options;
        options.workFolder = folder.path();
        // The work folder is also passed as $1, so the file steps write into the folder being
        // watched.
        const auto outcome = awaitTask(NativePdfService::runTool(tool, {folder.path()}, options));
        QCOMPARE(outcome.error, expected);
        if (expected.isEmpty())
            QCOMPARE(outcome.value->exitCode, 0);
    }

    void cancelStopsTheToolAfterItsGrace()
    {
        const QString record = _dir->filePath("record");
        writeScript(_bin + "/pdftoppm", hangingScript(record));
        // An idle limit of 60 s means only cancellation can stop the tool. Cancelling at 200 ms
        // plus a 300 ms grace gives the earliest stop at about 500 ms, as checked below.
        NativePdfService::setToolLimitsForTesting(limits(60000, 300));
        CancelToken cancel;
        // Cancelling this copy stops the run, so the copy shares its state with the token passed
        // to the operation. mutable is needed because cancel() is called on the captured copy.
        QTimer::singleShot(200, [cancel]() mutable { cancel.cancel(); });

        QElapsedTimer clock;
        clock.start();
        const auto outcome = awaitTask(runInWorkFolder(_bin + "/pdftoppm", cancel));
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
        // The marker is written first, so its absence later proves the tool never started.
        writeScript(tool, ": > '" + marker.toUtf8() + "'\nsleep 0.5\necho finished\n");
        NativePdfService::setToolLimitsForTesting(limits(60000, 5000));

        ToolRunOptions during;
        // The 100 ms cancel falls inside the tool's 0.5 s run, and the 5 s grace lets it finish.
        QTimer::singleShot(100, [cancel = during.cancel]() mutable { cancel.cancel(); });
        const auto ended = awaitTask(NativePdfService::runTool(tool, {}, during));
        QVERIFY2(!ended.failed(), qPrintable(ended.error));
        QCOMPARE(ended.value->standardOutput, "finished\n");
        // The token seen by the run is cancelled, yet the finished output is still returned.
        QVERIFY(during.cancel.isCancelled());

        QVERIFY(QFile::remove(marker));
        ToolRunOptions before;
        before.cancel.cancel();
        // A token cancelled in advance is refused before any process is started.
        const auto refused = awaitTask(NativePdfService::runTool(tool, {}, before));
        QCOMPARE(refused.error, "Cancelled.");
        QVERIFY2(!QFileInfo::exists(marker), "the tool never started");
    }
};

QTEST_GUILESS_MAIN(TestNativePdfService)
#include "tst_native_pdf_service.moc"
