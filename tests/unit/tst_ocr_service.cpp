#include "services/ocr_service.h"

#include "services/tool_process.h"
#include "services/tools.h"

#include "scan_fixtures.h"
#include "task_outcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using papyrion::test::awaitTask;
using papyrion::test::scannedPdf;

namespace {

void writeScript(const QString &path, const QByteArray &body)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// A stand-in pdftoppm that writes pages empty page files next to its output root (its last
// argument), numbered as pdftoppm numbers them for that many pages.
QByteArray fakeRenderer(int pages)
{
    return "for last; do :; done\nfor n in $(seq -w 1 " + QByteArray::number(pages)
        + "); do : > \"$last-$n.png\"; done\n";
}

// A stand-in tesseract that prints "text of {image name}", the image being its .png argument.
const QByteArray echoingReader = "for a; do case \"$a\" in *.png) image=\"$a\";; esac; done\n"
                                 "echo \"text of $(basename \"$image\")\"\n";

struct Run
{
    QString tool; // the file name of the program
    QStringList arguments;
};

struct Progress
{
    QList<std::pair<int, int>> reports;
    OcrService::Progress callback()
    {
        return [this](int done, int total) { reports.append({done, total}); };
    }
};

} // namespace

// Reading scanned documents with pdftoppm and tesseract: the text and its page layout with the
// real tools, the exact runs, the language list, cancellation, the failure sentences, and that no
// work folder stays behind.
class TestOcrService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _dir;
    QString _bin;
    QString _temp; // the process's temporary folder during the test, empty at the start
    QList<Run> _runs;
    // The tools' options: init() records every run; a test may change them before service().
    ToolsOptions _options;
    std::unique_ptr<Tools> _tools;
    std::unique_ptr<OcrService> _ocr;

    // The service under test, on tools made from _options at the first call.
    OcrService &service()
    {
        if (!_ocr) {
            _tools = std::make_unique<Tools>(_options);
            _ocr = std::make_unique<OcrService>(*_tools);
        }
        return *_ocr;
    }

    // The real process run, with the limits of _options.
    QCoro::Task<ToolRun> runForReal(QString program, QStringList arguments, ToolRunOptions options)
    {
        QCoro::Task<ToolRun> running = runToolProcess(
            std::move(program), std::move(arguments), std::move(options), _options.limits);
        co_return co_await running;
    }

    void useRealTools()
    {
        for (const char *name : {"pdftoppm", "tesseract"}) {
            const QString path = QStandardPaths::findExecutable(QLatin1String(name));
            if (path.isEmpty())
                QSKIP("pdftoppm or tesseract is not installed");
            QVERIFY(QFile::link(path, _bin + "/" + name));
        }
    }

    QStringList leftInTemp() const
    {
        return QDir(_temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _bin = _dir->filePath("bin");
        _temp = _dir->filePath("tmp");
        QDir().mkpath(_bin);
        QDir().mkpath(_temp);
        qputenv("TMPDIR", _temp.toUtf8());
        _runs.clear();
        _options = ToolsOptions {_bin, QString(), {}, {}};
        _options.runner = [this](QString program, QStringList arguments,
                              ToolRunOptions options) -> QCoro::Task<ToolRun> {
            _runs.append({QFileInfo(program).fileName(), arguments});
            QCoro::Task<ToolRun> running = runForReal(program, arguments, options);
            co_return co_await running;
        };
    }

    void cleanup()
    {
        _ocr.reset();
        _tools.reset();
        qunsetenv("TMPDIR");
        _dir.reset();
    }

    // ---- With the real tools ----

    void readsScannedPages_data()
    {
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one page, no header")
            << QStringList {"Quarterly invoice"} << "Quarterly invoice";
        // A page with nothing on it keeps its header, followed by two empty lines; the last page
        // has no empty line after it.
        QTest::newRow("blank page between two")
            << QStringList {"Harbour report", "", "Final summary"}
            << "--- Page 1 ---\nHarbour report\n\n--- Page 2 ---\n\n\n--- Page 3 ---\nFinal "
               "summary";
    }

    void readsScannedPages()
    {
        QFETCH(QStringList, pages);
        QFETCH(QString, expected);
        useRealTools();
        Progress progress;
        const auto outcome = awaitTask(
            service().ocrText(scannedPdf(pages), {}, CancelToken(), progress.callback()));
        QCOMPARE(outcome.error, QString());
        QCOMPARE(*outcome.value, expected);
        QList<std::pair<int, int>> reports;
        for (int page = 1; page <= pages.size(); ++page)
            reports.append({page, int(pages.size())});
        QCOMPARE(progress.reports, reports);
        QCOMPARE(leftInTemp(), QStringList());
    }

    void languagesOfTheInstalledTesseract()
    {
        useRealTools();
        const auto outcome = awaitTask(service().availableOcrLanguages());
        QVERIFY(outcome.value->contains("eng"));
        for (const QString &code : *outcome.value)
            QVERIFY2(!code.contains(' ') && !code.isEmpty(), qPrintable(code));
    }

    // ---- The runs ----

    // pdftoppm renders every page in one run before tesseract reads the images in page order;
    // "--tessdata-dir" leads every tesseract run when, and only when, the application carries
    // language data.
    void exactRuns_data()
    {
        QTest::addColumn<QStringList>("folders"); // made next to the executable (Contents/MacOS)
        QTest::addColumn<QString>("tessdata"); // expected, relative to Contents; empty = none
        QTest::newRow("none") << QStringList {} << "";
        QTest::newRow("Resources/tessdata")
            << QStringList {"../Resources/tessdata"} << "Resources/tessdata";
        QTest::newRow("tessdata beside the executable")
            << QStringList {"tessdata"} << "MacOS/tessdata";
        QTest::newRow("Resources/share/tessdata")
            << QStringList {"../Resources/share/tessdata"} << "Resources/share/tessdata";
        QTest::newRow("Resources first")
            << QStringList {"tessdata", "../Resources/tessdata"} << "Resources/tessdata";
        QTest::newRow("a file is no folder") << QStringList {"tessdata="} << "";
    }

    void exactRuns()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, tessdata);
        const QString contents = _dir->filePath("App/Contents");
        const QString macos = contents + "/MacOS";
        QDir().mkpath(macos);
        for (const QString &folder : folders) {
            if (folder.endsWith('='))
                writeScript(macos + "/" + folder.chopped(1), "");
            else
                QDir().mkpath(macos + "/" + folder);
        }
        _options.executableFolder = macos;
        writeScript(_bin + "/pdftoppm", fakeRenderer(2));
        writeScript(_bin + "/tesseract",
            "if [ \"$1\" = --list-langs ] || [ \"$3\" = --list-langs ]; then echo eng; exit 0; fi\n"
                + echoingReader);

        const auto outcome = awaitTask(
            service().ocrText("%PDF-1.4\n", {"deu", 150}, CancelToken(), [](int, int) {}));
        QCOMPARE(outcome.error, QString());
        QCOMPARE(_runs.size(), 3);
        const QStringList render = _runs[0].arguments;
        QCOMPARE(_runs[0].tool, "pdftoppm");
        QCOMPARE(render.size(), 5);
        QCOMPARE(render.mid(0, 3), (QStringList {"-png", "-r", "150"}));
        const QString work = QFileInfo(render[3]).path();
        QVERIFY2(QFileInfo(work).fileName().startsWith("papyrion_ocr_"), qPrintable(work));
        QCOMPARE(QFileInfo(render[3]).fileName(), "input.pdf");
        QCOMPARE(render[4], work + "/page");

        const QStringList lead = tessdata.isEmpty()
            ? QStringList {}
            : QStringList {"--tessdata-dir", QDir::cleanPath(contents + "/" + tessdata)};
        for (int page = 1; page <= 2; ++page) {
            QCOMPARE(_runs[page].tool, "tesseract");
            const QString image = work + QStringLiteral("/page-%1.png").arg(page);
            QCOMPARE(_runs[page].arguments, lead + QStringList({image, "stdout", "-l", "deu"}));
        }
        QCOMPARE(*outcome.value,
            "--- Page 1 ---\ntext of page-1.png\n\n--- Page 2 ---\ntext of page-2.png");

        _runs.clear();
        QCOMPARE(*awaitTask(service().availableOcrLanguages()).value, QStringList {"eng"});
        QCOMPARE(_runs.size(), 1);
        QCOMPARE(_runs[0].arguments, lead + QStringList {"--list-langs"});
    }

    // Pages are read in the order of their numbers, which pdftoppm pads to one width.
    void pagesInNumberOrder()
    {
        writeScript(_bin + "/pdftoppm", fakeRenderer(11));
        writeScript(_bin + "/tesseract", echoingReader);
        const auto outcome
            = awaitTask(service().ocrText("%PDF-1.4\n", {}, CancelToken(), [](int, int) {}));
        const QStringList lines = outcome.value->split('\n');
        QCOMPARE(lines.at(1), "text of page-01.png");
        QCOMPARE(lines.at(3 * 9 + 1), "text of page-10.png");
        QCOMPARE(lines.last(), "text of page-11.png");
    }

    void languageList_data()
    {
        QTest::addColumn<QByteArray>("script"); // the stand-in tesseract; empty = none installed
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("codes under the heading")
            << QByteArray("echo 'List of available languages in \"/x/\" (3):'\n"
                          "printf 'eng\\r\\n  fra \\n\\nosd\\n'\n")
            << QStringList {"eng", "fra", "osd"};
        QTest::newRow("heading only")
            << QByteArray("echo 'List of available languages in \"/x/\" (0):'\n")
            << QStringList {"eng", "spa"};
        QTest::newRow("nothing printed") << QByteArray("exit 0\n") << QStringList {"eng", "spa"};
        QTest::newRow("failure") << QByteArray("echo eng; echo broken >&2; exit 1\n")
                                 << QStringList {"eng", "spa"};
        QTest::newRow("no tesseract") << QByteArray() << QStringList {"eng"};
    }

    void languageList()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, expected);
        if (!script.isEmpty())
            writeScript(_bin + "/tesseract", script);
        const auto outcome = awaitTask(service().availableOcrLanguages());
        QCOMPARE(outcome.error, QString());
        QCOMPARE(*outcome.value, expected);
    }

    // ---- Failures ----

    void failures_data()
    {
        QTest::addColumn<QByteArray>("renderer"); // empty = not installed
        QTest::addColumn<QByteArray>("reader");
        QTest::addColumn<QString>("error"); // empty = success with the empty text
        QTest::addColumn<int>("readerRuns");
        const QString install = QStringLiteral("OCR needs tesseract and poppler-utils. ")
            + Tools::installHint("tesseract poppler");
        QTest::newRow("no tesseract") << fakeRenderer(1) << QByteArray() << install << 0;
        QTest::newRow("no pdftoppm") << QByteArray() << echoingReader << install << 0;
        QTest::newRow("rendering fails")
            << QByteArray("echo 'Syntax Error: broken file' >&2; exit 99\n") << echoingReader
            << "pdftoppm failed: Syntax Error: broken file" << 0;
        QTest::newRow("rendering fails silently")
            << QByteArray("exit 3\n") << echoingReader << "pdftoppm failed: exit code 3" << 0;
        // Texts of earlier pages are dropped.
        QTest::newRow("second page fails")
            << fakeRenderer(3)
            << QByteArray(
                   "case \"$1\" in *-2.png) echo 'Error opening data file' >&2; exit 1;; esac\n"
                   + echoingReader)
            << "tesseract failed: Error opening data file" << 2;
        QTest::newRow("no images") << QByteArray("exit 0\n") << echoingReader << "" << 0;
    }

    void failures()
    {
        QFETCH(QByteArray, renderer);
        QFETCH(QByteArray, reader);
        QFETCH(QString, error);
        QFETCH(int, readerRuns);
        if (!renderer.isEmpty())
            writeScript(_bin + "/pdftoppm", renderer);
        if (!reader.isEmpty())
            writeScript(_bin + "/tesseract", reader);
        Progress progress;
        const auto outcome
            = awaitTask(service().ocrText("%PDF-1.4\n", {}, CancelToken(), progress.callback()));
        QCOMPARE(outcome.error, error);
        if (error.isEmpty())
            QCOMPARE(*outcome.value, QString());
        qsizetype reads = 0;
        for (const Run &run : _runs)
            reads += run.tool == QLatin1String("tesseract") ? 1 : 0;
        QCOMPARE(reads, readerRuns);
        QCOMPARE(leftInTemp(), QStringList());
    }

    // Cancel is asked before each page: the page being read when it comes is finished and
    // reported, the next is not started. A tool that goes on long after the cancel is stopped.
    void cancellation_data()
    {
        QTest::addColumn<int>("cancelAt"); // cancelled when this run starts: 0 = pdftoppm
        QTest::addColumn<QByteArray>("reader"); // how pages after the first are read
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("lastReport"); // the last page reported done; 0 = none
        QTest::addColumn<int>("reads");
        QTest::newRow("while rendering") << 0 << echoingReader << "OCR cancelled." << 0 << 0;
        QTest::newRow("during the third of five pages")
            << 3 << echoingReader << "OCR cancelled." << 3 << 3;
        // Nothing is asked after the last page: its text is the result.
        QTest::newRow("during the last page") << 5 << echoingReader << "" << 5 << 5;
        QTest::newRow("a page that never ends")
            << 2 << QByteArray("exec sleep 30\n") << "OCR cancelled." << 1 << 2;
    }

    void cancellation()
    {
        QFETCH(int, cancelAt);
        QFETCH(QByteArray, reader);
        QFETCH(QString, error);
        QFETCH(int, lastReport);
        QFETCH(int, reads);
        _options.limits = ToolLimits {std::chrono::seconds(20), std::chrono::milliseconds(300)};
        writeScript(_bin + "/pdftoppm", fakeRenderer(5));
        writeScript(_bin + "/tesseract",
            "case \"$1\" in *-1.png) " + echoingReader + ";; *) " + reader + ";; esac\n");
        CancelToken cancel;
        _options.runner = [&](QString program, QStringList arguments,
                              ToolRunOptions options) -> QCoro::Task<ToolRun> {
            _runs.append({QFileInfo(program).fileName(), arguments});
            if (int(_runs.size()) - 1 == cancelAt)
                cancel.cancel();
            QCoro::Task<ToolRun> running = runForReal(program, arguments, options);
            co_return co_await running;
        };
        Progress progress;
        const auto outcome
            = awaitTask(service().ocrText("%PDF-1.4\n", {}, cancel, progress.callback()));
        QCOMPARE(outcome.error, error);
        QCOMPARE(progress.reports.isEmpty() ? 0 : progress.reports.last().first, lastReport);
        if (lastReport > 0)
            QCOMPARE(progress.reports.last().second, 5);
        QCOMPARE(int(_runs.size()) - 1, reads);
        QCOMPARE(leftInTemp(), QStringList());
    }

    void cancelledBeforeStart()
    {
        writeScript(_bin + "/pdftoppm", fakeRenderer(1));
        writeScript(_bin + "/tesseract", echoingReader);
        CancelToken cancel;
        cancel.cancel();
        const auto outcome = awaitTask(service().ocrText("%PDF-1.4\n", {}, cancel, {}));
        QCOMPARE(outcome.error, "OCR cancelled.");
        QCOMPARE(_runs.size(), 0);
        QCOMPARE(leftInTemp(), QStringList());
    }
};

QTEST_MAIN(TestOcrService)
#include "tst_ocr_service.moc"
