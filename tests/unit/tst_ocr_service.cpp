#include "services/ocr_service.h"

#include "services/pdf_service.h"
#include "services/tool_process.h"
#include "services/tools.h"

#include "complex_page_fixtures.h"
#include "pdf_fixtures.h"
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

// Stand-in tesseracts read the image on standard input and write "{base}.txt" (and "{base}.pdf"
// when asked for one), base being the argument that names the page ("…/page-001").
const QByteArray findBase = "for a; do case \"$a\" in */page-*) base=\"$a\";; esac; done\n";
// Writes "text of {base name}".
const QByteArray echoingReader = findBase
    + "cat > /dev/null\n"
      "echo \"text of $(basename \"$base\")\" > \"$base.txt\"\n"
      "case \"$*\" in *' pdf') echo \"%PDF layer of $(basename \"$base\")\" > \"$base.pdf\";; "
      "esac\n";

struct Run
{
    QString tool; // the file name of the program
    QStringList arguments;
    QStringList environment;
    QByteArray input;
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

// Reading scanned documents, rendered in-process and read by tesseract: the text and its page
// layout with the real tesseract, the exact runs, the language list, cancellation, the failure
// sentences, and that no work folder stays behind.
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
    int _workers = 0; // the service's workers; 0 = one per core
    int _running = 0; // tool runs under way
    int _mostRunning = 0;

    // The service under test, on tools made from _options at the first call.
    OcrService &service()
    {
        if (!_ocr) {
            _tools = std::make_unique<Tools>(_options);
            _ocr = std::make_unique<OcrService>(*_tools, _workers);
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
        const QString path = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
        if (path.isEmpty())
            QSKIP("tesseract is not installed");
        QVERIFY(QFile::link(path, _bin + "/tesseract"));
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
        _workers = 0;
        _running = 0;
        _mostRunning = 0;
        _options = ToolsOptions {_bin, QString(), {}, {}};
        _options.runner = [this](QString program, QStringList arguments,
                              ToolRunOptions options) -> QCoro::Task<ToolRun> {
            _runs.append({QFileInfo(program).fileName(), arguments, options.environment,
                options.input.value_or(QByteArray())});
            _mostRunning = std::max(_mostRunning, ++_running);
            QCoro::Task<ToolRun> running = runForReal(program, arguments, options);
            const ToolRun run = co_await running;
            --_running;
            co_return run;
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
            service().ocrText({scannedPdf(pages), 1, {}}, {}, CancelToken(), progress.callback()));
        QCOMPARE(outcome.error, QString());
        QCOMPARE(*outcome.value, expected);
        QList<std::pair<int, int>> reports;
        for (int page = 1; page <= pages.size(); ++page)
            reports.append({page, int(pages.size())});
        QCOMPARE(progress.reports, reports);
        QCOMPARE(leftInTemp(), QStringList());
    }

    // A last round that would leave a worker idle is cut into bands at the gaps between lines,
    // read at once: the page's text comes back whole and in order, and its layer in bands that
    // meet, from the top of the image to its bottom, one tesseract run each.
    void readsInBands()
    {
        useRealTools();
        _workers = 2;
        const QStringList lines {"Harbour report for May", "Cargo landed on quay seven",
            "Final summary of the tides", "Signed at the quay"};
        const auto outcome = awaitTask(service().recognise({scannedPdf({lines.join('\n')}), 1, {}},
            {}, OcrOutput::textLayer, CancelToken(), {}));
        QCOMPARE(outcome.error, QString());
        const RecognisedPage &page = outcome.value->pages.at(0);
        QCOMPARE(page.text.split('\n', Qt::SkipEmptyParts), lines);
        const PageTextLayer &bands = page.textLayer;
        QVERIFY2(bands.size() >= 2 && bands.size() <= 4, qPrintable(QString::number(bands.size())));
        QCOMPARE(_runs.size(), bands.size());
        QCOMPARE(bands.first().top, 0.0);
        QCOMPARE(bands.last().bottom, 1.0);
        for (qsizetype band = 0; band < bands.size(); ++band) {
            QVERIFY(bands[band].pdf.startsWith("%PDF"));
            QVERIFY(bands[band].bottom > bands[band].top);
            if (band > 0)
                QCOMPARE(bands[band].top, bands[band - 1].bottom);
        }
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

    // One tesseract a page, limited to one thread, reading the page's greyscale image on its
    // standard input and writing its results into the work folder; "--tessdata-dir" leads every
    // tesseract run when, and only when, the application carries language data.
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
        writeScript(_bin + "/tesseract",
            "if [ \"$1\" = --list-langs ] || [ \"$3\" = --list-langs ]; then echo eng; exit 0; fi\n"
                + echoingReader);

        _workers = 1;
        const auto outcome = awaitTask(service().ocrText(
            {test::makePdf(2), 1, {}}, {"deu", 150}, CancelToken(), [](int, int) {}));
        QCOMPARE(outcome.error, QString());
        QCOMPARE(_runs.size(), 2);
        const QStringList lead = tessdata.isEmpty()
            ? QStringList {}
            : QStringList {"--tessdata-dir", QDir::cleanPath(contents + "/" + tessdata)};
        const QString work = QFileInfo(_runs[0].arguments.value(lead.size() + 1)).path();
        QVERIFY2(QFileInfo(work).fileName().startsWith("papyrion_ocr_"), qPrintable(work));

        for (int page = 1; page <= 2; ++page) {
            const Run &run = _runs[page - 1];
            QCOMPARE(run.tool, "tesseract");
            const QString base = work + QStringLiteral("/page-00%1").arg(page);
            QCOMPARE(
                run.arguments, lead + QStringList({"stdin", base, "-l", "deu", "--dpi", "150"}));
            QCOMPARE(run.environment,
                (QStringList {"OMP_THREAD_LIMIT=1", "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"}));
            QVERIFY(run.input.startsWith("P5\n"));
        }
        QCOMPARE(
            *outcome.value, "--- Page 1 ---\ntext of page-001\n\n--- Page 2 ---\ntext of page-002");

        _runs.clear();
        QCOMPARE(*awaitTask(service().availableOcrLanguages()).value, QStringList {"eng"});
        QCOMPARE(_runs.size(), 1);
        QCOMPARE(_runs[0].arguments, lead + QStringList {"--list-langs"});
    }

    // Pages are read several at once (as many as there are workers, one per core by default)
    // and their texts come back in page order, whatever order they end in; their images are
    // rendered at the resolution asked for.
    void pagesInNumberOrder_data()
    {
        QTest::addColumn<int>("workers");
        QTest::addColumn<int>("mostRunning");
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("three") << 3 << 3;
    }

    void pagesInNumberOrder()
    {
        QFETCH(int, workers);
        QFETCH(int, mostRunning);
        _workers = workers;
        writeScript(_bin + "/tesseract",
            findBase
                // The image's width and height, from its header. Odd pages take longer, so later
                // pages end first.
                + "read magic; read size; cat > /dev/null\n"
                  "case \"$base\" in *[13579]) sleep 0.6;; *) sleep 0.3;; esac\n"
                  "echo \"text of $(basename \"$base\") $size\" > \"$base.txt\"\n");
        Progress progress;
        const auto outcome = awaitTask(service().ocrText(
            {test::makePdf(11), 1, {}}, {"eng", 36}, CancelToken(), progress.callback()));
        QCOMPARE(outcome.error, QString());
        const QStringList lines = outcome.value->split('\n');
        for (int page = 1; page <= 11; ++page) {
            QCOMPARE(lines.at(3 * (page - 1)), QStringLiteral("--- Page %1 ---").arg(page));
            QCOMPARE(lines.at(3 * (page - 1) + 1),
                QStringLiteral("text of page-%1 306 396").arg(page, 3, 10, QLatin1Char('0')));
        }
        QCOMPARE(_mostRunning, mostRunning);
        QCOMPARE(progress.reports.size(), 11);
        QCOMPARE(progress.reports.last(), std::pair(11, 11));
    }

    // A layer is asked for on pages without text only: a page with text of its own keeps it and
    // is not read. The layer is tesseract's text-only PDF of the page.
    void layersForPagesWithoutText()
    {
        writeScript(_bin + "/tesseract", echoingReader);
        _workers = 2; // two rounds of two pages: none is cut into bands
        const QByteArray document
            = PdfService::mergeDocuments({scannedPdf({"Harbour report", "Final summary"}),
                test::makePdf(1), scannedPdf({"Last words"})});
        const auto outcome = awaitTask(
            service().recognise({document, 1, {}}, {}, OcrOutput::textLayer, CancelToken(), {}));
        QCOMPARE(outcome.error, QString());
        const Recognition &recognition = *outcome.value;
        QCOMPARE(recognition.pages.size(), 4);
        QCOMPARE(recognition.recognisedCount(), 3);
        QCOMPARE(recognition.hadTextCount(), 1);
        QCOMPARE(recognition.pages[2].text, "Page 1");
        QVERIFY(recognition.pages[2].hadText);
        QVERIFY(recognition.pages[2].textLayer.isEmpty());
        const PageTextLayer whole {TextLayerBand {"%PDF layer of page-004\n", 0, 1}};
        QCOMPARE(recognition.pages[3].textLayer, whole);
        QCOMPARE(recognition.textLayers().size(), 4);
        QCOMPARE(_runs.size(), 3);
        for (const Run &run : std::as_const(_runs))
            QVERIFY(run.arguments.join(' ').endsWith("-c textonly_pdf=1 txt pdf"));
        QCOMPARE(leftInTemp(), QStringList());
    }

    // A page too complex to read within its bounds is kept as it is, unread, like a page with
    // text: the pass goes on and asks tesseract for nothing.
    void tooComplexPageIsKept()
    {
        writeScript(_bin + "/tesseract", echoingReader);
        const auto outcome = awaitTask(service().recognise(
            {test::makeLaughsPdf(), 1, {}}, {}, OcrOutput::textLayer, CancelToken(), {}));
        QCOMPARE(outcome.error, QString());
        const Recognition &recognition = *outcome.value;
        QCOMPARE(recognition.pages.size(), 3);
        QCOMPARE(recognition.hadTextCount(), 3);
        QCOMPARE(recognition.pages[1].text, QString());
        QCOMPARE(recognition.pages[2].text, "Page 3");
        QCOMPARE(_runs.size(), 0);
    }

    void searchableSummary_data()
    {
        QTest::addColumn<int>("recognised");
        QTest::addColumn<int>("hadText");
        QTest::addColumn<QString>("summary");
        QTest::newRow("all") << 3 << 0 << "Made 3 pages searchable";
        QTest::newRow("one of each")
            << 1 << 1 << "Made 1 page searchable · 1 page already had text";
        QTest::newRow("some") << 3 << 2 << "Made 3 pages searchable · 2 pages already had text";
        QTest::newRow("none") << 0 << 2 << "Nothing to make searchable · 2 pages already had text";
    }

    void searchableSummary()
    {
        QFETCH(int, recognised);
        QFETCH(int, hadText);
        QFETCH(QString, summary);
        QCOMPARE(OcrService::searchableSummary(recognised, hadText), summary);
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
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("reader"); // empty = not installed
        QTest::addColumn<QString>("error"); // empty = success with the empty text
        QTest::addColumn<int>("readerRuns");
        const QString install
            = QStringLiteral("OCR needs Tesseract. ") + Tools::installHint("tesseract");
        QTest::newRow("no tesseract") << test::makePdf(1) << QByteArray() << install << 0;
        QTest::newRow("unreadable document")
            << QByteArray("%PDF-1.4\n") << echoingReader << "This document cannot be read." << 0;
        // Texts of earlier pages are dropped.
        QTest::newRow("second page fails")
            << test::makePdf(3)
            << QByteArray(findBase
                   + "case \"$base\" in *-002) echo 'Error opening data file' >&2; exit 1;; esac\n"
                   + echoingReader)
            << "tesseract failed: Error opening data file" << 2;
    }

    void failures()
    {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, reader);
        QFETCH(QString, error);
        QFETCH(int, readerRuns);
        if (!reader.isEmpty())
            writeScript(_bin + "/tesseract", reader);
        _workers = 1;
        Progress progress;
        const auto outcome = awaitTask(
            service().ocrText({document, 1, {}}, {}, CancelToken(), progress.callback()));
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
        QTest::addColumn<int>("cancelAt"); // cancelled when this tesseract run starts, from 1
        QTest::addColumn<QByteArray>("reader"); // how pages after the first are read
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("lastReport"); // the last page reported done; 0 = none
        QTest::addColumn<int>("reads");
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
        writeScript(_bin + "/tesseract",
            findBase + "case \"$base\" in *-001) " + echoingReader + ";; *) " + reader
                + ";; esac\n");
        _workers = 1;
        CancelToken cancel;
        _options.runner = [&](QString program, QStringList arguments,
                              ToolRunOptions options) -> QCoro::Task<ToolRun> {
            _runs.append({QFileInfo(program).fileName(), arguments, {}, {}});
            if (int(_runs.size()) == cancelAt)
                cancel.cancel();
            QCoro::Task<ToolRun> running = runForReal(program, arguments, options);
            co_return co_await running;
        };
        Progress progress;
        const auto outcome = awaitTask(
            service().ocrText({test::makePdf(5), 1, {}}, {}, cancel, progress.callback()));
        QCOMPARE(outcome.error, error);
        QCOMPARE(progress.reports.isEmpty() ? 0 : progress.reports.last().first, lastReport);
        if (lastReport > 0)
            QCOMPARE(progress.reports.last().second, 5);
        QCOMPARE(int(_runs.size()), reads);
        QCOMPARE(leftInTemp(), QStringList());
    }

    void cancelledBeforeStart()
    {
        writeScript(_bin + "/tesseract", echoingReader);
        CancelToken cancel;
        cancel.cancel();
        const auto outcome
            = awaitTask(service().ocrText({test::makePdf(1), 1, {}}, {}, cancel, {}));
        QCOMPARE(outcome.error, "OCR cancelled.");
        QCOMPARE(_runs.size(), 0);
        QCOMPARE(leftInTemp(), QStringList());
    }
};

QTEST_MAIN(TestOcrService)
#include "tst_ocr_service.moc"
