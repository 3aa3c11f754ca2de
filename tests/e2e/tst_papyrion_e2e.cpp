// The real papyrion on an X server (see run-with-xvfb), seen from outside through xdotool.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Also bounds the wait for a second launch to exit and for a window title to change.
constexpr int startTimeoutMs = 60000; // sanitizer builds start slowly

// Runs xdotool and returns its output lines; empty when it finds nothing.
QStringList xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // A run that is still going after 30 seconds gives an empty list, so the caller cannot tell a
    // timeout from a search that found nothing.
    if (!process.waitForFinished(30000))
        return {};
    // xdotool prints each window id or value on its own line. SkipEmptyParts drops the empty piece
    // after the final newline, so finding nothing gives an empty list.
    return QString::fromUtf8(process.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Visible top-level windows whose title matches the regular expression, of one process or of any.
QStringList windowsNamed(const QString &pattern, qint64 pid = 0)
{
    // --all makes a window match only if every condition given matches, here the pid and the name
    // together. --onlyvisible leaves out windows that exist but are not mapped.
    QStringList arguments {
        QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible")};
    // A pid of 0 adds no --pid filter, so windows of every process are searched.
    if (pid)
        arguments << QStringLiteral("--pid") << QString::number(pid);
    // The pattern comes last: xdotool reads what follows it as a further command.
    arguments << QStringLiteral("--name") << pattern;
    return xdotool(arguments);
}

// Visible top-level windows titled exactly "Papyrion", of one process or of any.
QStringList papyrionWindows(qint64 pid = 0)
{
    // Both anchors keep out document windows, whose titles take the form "name — Papyrion".
    return windowsNamed(QStringLiteral("^Papyrion$"), pid);
}

// Every window of the application, whatever document it shows.
QStringList anyPapyrionWindows()
{
    // Anchored only at the end, so it matches the bare title and titles such as "FILE.pdf —
    // Papyrion".
    return windowsNamed(QStringLiteral("Papyrion$"));
}

QString titleOf(const QString &window)
{
    // value(0) gives an empty string when xdotool prints nothing, for example when no such window
    // exists.
    return xdotool({QStringLiteral("getwindowname"), window}).value(0);
}

// Builds the rectangle from xdotool's --shell output of KEY=value lines, such as X=160 and
// WIDTH=1280.
QRect geometryOf(const QString &window)
{
    // Each line is split at its first '='; the part before is the key and the rest is read as an
    // integer.
    QHash<QString, int> values;
    for (const QString &line :
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}))
        values.insert(
            line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    // A key that is missing reads as 0, so a failed query gives an empty rectangle at the origin.
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
        values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
}

} // namespace

// Each test starts the real executable as a separate process and inspects it only through the X
// server. Every process it starts is kept so that cleanup can stop it.
class TestPapyrionEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> runtime; // this test's per-user runtime folder
    // The working folder of every launch; relative paths on the command line resolve against it.
    std::unique_ptr<QTemporaryDir> files;
    // Owns each process started during the current test until cleanup clears the list.
    std::vector<std::unique_ptr<QProcess>> launched;

    // Every launch gets this test's own XDG_RUNTIME_DIR, so it never reaches an instance left by
    // an earlier test. It uses the xcb platform so its window appears on the X server.
    QProcess *launch(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime->path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(files->path());
        // The application's standard error is passed through to the test log; its standard output
        // stays captured.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(PAPYRION_EXECUTABLE), arguments);
        launched.push_back(std::move(process));
        // The returned pointer stays valid until cleanup clears launched.
        return launched.back().get();
    }

    // The one window of process, once it is shown.
    QString windowOf(QProcess *process)
    {
        QStringList windows;
        // Polling stops as soon as a window shows or the process has exited, so a crash fails the
        // test without waiting out the full minute.
        const bool settled = QTest::qWaitFor(
            [&] {
                windows = papyrionWindows(process->processId());
                return !windows.isEmpty() || process->state() == QProcess::NotRunning;
            },
            startTimeoutMs);
        // A timeout, an early exit or more than one window all give an empty string, which callers
        // treat as "no window".
        return settled && windows.size() == 1 ? windows.first() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run me through run-with-xvfb");
        QVERIFY2(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) == 0,
            "xdotool is missing: run scripts/setup");
    }

    void init()
    {
        // New folders for each test: a fresh runtime folder means no instance from an earlier test
        // can be found.
        runtime = std::make_unique<QTemporaryDir>();
        files = std::make_unique<QTemporaryDir>();
        // The window goes to the display under the pointer.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("800"), QStringLiteral("500")});
    }

    void cleanup()
    {
        // terminate asks each process to quit and kill follows after 10 seconds. The last wait
        // lets the process be reaped before the next test starts.
        for (const auto &process : launched) {
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
            process->waitForFinished();
        }
        launched.clear();
    }

    void opensOneCentredWindow()
    {
        QProcess *papyrion = launch({});
        const QString window = windowOf(papyrion);
        QVERIFY2(!window.isEmpty(), "no window appeared");
        // The expected rectangle assumes a 1600 by 1000 screen. A 1280 by 860 window centred on it
        // gives x = 160 and y = 70.
        QCOMPARE(geometryOf(window), QRect((1600 - 1280) / 2, (1000 - 860) / 2, 1280, 860));
        QCOMPARE(xdotool({QStringLiteral("getwindowname"), window}),
            QStringList {QStringLiteral("Papyrion")});
    }

    void opensTheFileItIsGiven()
    {
        // The fixture gets a plain name, so the window title the test waits for is known in
        // advance.
        QVERIFY(QFile::copy(QStringLiteral(PAPYRION_TEST_DATA_DIR "/fixtures/pdf20_simple.pdf"),
            QDir(files->path()).filePath(QStringLiteral("FILE.pdf"))));
        // The path is relative; it resolves against files, the process's working folder.
        QProcess *papyrion = launch({QStringLiteral("FILE.pdf")});
        QStringList windows;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         windows = windowsNamed(
                             QStringLiteral("^FILE\\.pdf — Papyrion$"), papyrion->processId());
                         return !windows.isEmpty() || papyrion->state() == QProcess::NotRunning;
                     },
                     startTimeoutMs)
                && windows.size() == 1,
            "the document's window did not appear");
        QCOMPARE(titleOf(windows.first()), QStringLiteral("FILE.pdf — Papyrion"));
        // Only the size is checked here, not the position.
        QCOMPARE(geometryOf(windows.first()).size(), QSize(1280, 860));
    }

    void secondLaunchOpensInTheSameWindow()
    {
        QDir folder(files->path());
        QVERIFY(QFile::copy(QStringLiteral(PAPYRION_TEST_DATA_DIR "/fixtures/pdf20_simple.pdf"),
            folder.filePath(QStringLiteral("FILE.pdf"))));
        QVERIFY(
            QFile::copy(QStringLiteral(PAPYRION_TEST_DATA_DIR "/fixtures/xrefstream_objstm_4p.pdf"),
                folder.filePath(QStringLiteral("OTHER.pdf"))));
        QProcess *first = launch({QStringLiteral("FILE.pdf")});
        QString window;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QStringList shown
                    = windowsNamed(QStringLiteral("^FILE\\.pdf — Papyrion$"), first->processId());
                window = shown.value(0);
                return !window.isEmpty() || first->state() == QProcess::NotRunning;
            },
            startTimeoutMs));
        QVERIFY2(!window.isEmpty(), "the first window did not show FILE.pdf");

        // OTHER.pdf goes to the running first instance. The second process is expected to exit
        // normally with code 0 and open no window.
        QProcess *second = launch({QStringLiteral("OTHER.pdf")});
        QVERIFY(second->waitForFinished(startTimeoutMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // The handover is asynchronous, so the title is polled until it shows the new document.
        QTRY_COMPARE_WITH_TIMEOUT(
            titleOf(window), QStringLiteral("OTHER.pdf — Papyrion"), startTimeoutMs);
        QCOMPARE(first->state(), QProcess::Running);
        // The whole display holds exactly one application window, and it is the first one.
        QCOMPARE(anyPapyrionWindows(), QStringList {window});
    }

    void textFileOpensNothing()
    {
        QFile notes(QDir(files->path()).filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a PDF\n");
        notes.close();

        QProcess *papyrion = launch({QStringLiteral("notes.txt")});
        const QString window = windowOf(papyrion);
        QVERIFY(!window.isEmpty());
        QTest::qWait(500); // give a wrongly forwarded file time to arrive
        QCOMPARE(papyrion->state(), QProcess::Running);
        // The title is still bare, so the text file was not opened.
        QCOMPARE(xdotool({QStringLiteral("getwindowname"), window}),
            QStringList {QStringLiteral("Papyrion")});
        // No second application window appeared anywhere on the display.
        QCOMPARE(papyrionWindows().size(), 1);
    }
};

// The test process opens no window itself; only the launched application does.
QTEST_GUILESS_MAIN(TestPapyrionEndToEnd)
#include "tst_papyrion_e2e.moc"
