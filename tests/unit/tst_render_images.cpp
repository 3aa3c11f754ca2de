#include "services/page_image_renderer.h"

#include "pdf_fixtures.h"
#include "task_outcome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using papyrion::test::awaitTask;

namespace {

void writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// A stand-in pdftoppm: records its arguments in record, then writes an empty page file for each
// of the given numbers next to its output root (its last argument).
QByteArray fakeRenderer(const QString &record, const QByteArray &numbers, int exitCode = 0)
{
    return "for last; do :; done\n"
           "echo \"$@\" > '"
        + record.toUtf8() + "'\nfor n in " + numbers + "; do : > \"$last-$n.png\"; done\nexit "
        + QByteArray::number(exitCode) + "\n";
}

QStringList fileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Rendering pages to PNG files with pdftoppm: the run's arguments, how the files it writes map
// to pages, the names of the exported images, progress, the failure sentences, and that no work
// folder stays behind.
class TestRenderImages : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<Tools> _tools; // pdftoppm looked for on _bin only
    std::unique_ptr<PageImageRenderer> _renderer;
    QString _bin;
    QString _temp; // the process's temporary folder during the test, empty at the start
    QString _out;

    QString record() const { return _dir->filePath("record"); }
    QString recorded() const
    {
        QFile file(record());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed()
                                              : QString();
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _bin = _dir->filePath("bin");
        _temp = _dir->filePath("tmp");
        _out = _dir->filePath("out");
        for (const QString &folder : {_bin, _temp, _out})
            QDir().mkpath(folder);
        qputenv("TMPDIR", _temp.toUtf8());
        _tools = std::make_unique<Tools>(ToolsOptions {_bin, QString(), {}, {}});
        _renderer = std::make_unique<PageImageRenderer>(*_tools);
    }

    void cleanup()
    {
        QVERIFY2(QDir(_temp).isEmpty(), "no work folder stays behind");
        qunsetenv("TMPDIR");
        _renderer.reset();
        _tools.reset();
        _dir.reset();
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("script"); // empty: no pdftoppm at all
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QByteArray()
                                 << "Exporting images needs poppler-utils (pdftoppm). "
                + Tools::installHint("poppler");
        QTest::newRow("exit 1, silent") << QByteArray("exit 1\n") << "pdftoppm failed: exit code 1";
        QTest::newRow("exit 99 with words")
            << QByteArray("echo 'Wrong page range given' >&2\nexit 99\n")
            << "pdftoppm failed: Wrong page range given";
        QTest::newRow("no pages") << QByteArray("exit 0\n") << "pdftoppm rendered no pages.";
        QTest::newRow("only other files")
            << QByteArray("for last; do :; done\n: > \"$last-1.ppm\"\n: > \"$last.png\"\n")
            << "pdftoppm rendered no pages.";
    }

    void failures()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, expected);
        if (!script.isEmpty())
            writeScript(_bin + "/pdftoppm", script);
        const auto outcome
            = awaitTask(_renderer->renderToImages(test::makePdf(2), _out, QStringLiteral("page")));
        QCOMPARE(outcome.error, expected);
        QVERIFY(fileNames(_out).isEmpty());
    }

    // The document goes to the tool as a file in a private work folder; pages are ordered by the
    // number in each name, not by how the names sort.
    void argumentsAndPageOrder()
    {
        writeScript(_bin + "/pdftoppm", fakeRenderer(record(), "10 2 1 9"));
        QList<std::pair<int, int>> progress;
        ImageExportOptions options;
        options.dpi = 72;
        options.onProgress = [&progress](int done, int total) { progress.append({done, total}); };
        const auto outcome = awaitTask(
            _renderer->renderToImages(test::makePdf(1), _out, QStringLiteral("doc"), options));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));

        const QStringList arguments = recorded().split(' ');
        QCOMPARE(arguments.size(), 5);
        QCOMPARE(arguments.mid(0, 3), QStringList({"-png", "-r", "72"}));
        const QFileInfo input(arguments.at(3));
        QCOMPARE(input.fileName(), "input.pdf");
        QVERIFY(input.path().startsWith(_temp + "/papyrion_render_"));
        QCOMPARE(arguments.at(4), input.path() + "/out");

        QCOMPARE(*outcome.value,
            QStringList({_out + "/doc_001.png", _out + "/doc_002.png", _out + "/doc_003.png",
                _out + "/doc_004.png"}));
        QCOMPARE(progress, (QList<std::pair<int, int>> {{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    }

    void pageNumbersPastThreeDigits()
    {
        writeScript(_bin + "/pdftoppm", fakeRenderer(record(), "$(seq -w 1 1000)"));
        const auto outcome
            = awaitTask(_renderer->renderToImages(test::makePdf(1), _out, QStringLiteral("big")));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QCOMPARE(outcome.value->size(), 1000);
        QCOMPARE(outcome.value->at(998), _out + "/big_999.png");
        QCOMPARE(outcome.value->at(999), _out + "/big_1000.png");
    }

    // In runs of -f/-l ranges: each run is finished before a stop is asked for, and the names
    // and progress follow the pages across runs.
    void inRuns_data()
    {
        QTest::addColumn<int>("pagesPerRun");
        QTest::addColumn<int>("stopAfter"); // stop asked for once this many images are written
        QTest::addColumn<QStringList>("ranges"); // "-f … -l …" of each run
        QTest::addColumn<int>("written");
        QTest::newRow("two runs of two, one of one")
            << 2 << 0 << QStringList {"1 2", "3 4", "5 5"} << 5;
        QTest::newRow("one run covers all") << 8 << 0 << QStringList {"1 5"} << 5;
        QTest::newRow("stop during the first run") << 2 << 1 << QStringList {"1 2"} << 2;
        QTest::newRow("stop during the second run") << 2 << 3 << QStringList {"1 2", "3 4"} << 4;
        QTest::newRow("stop during the last run is too late")
            << 2 << 5 << QStringList {"1 2", "3 4", "5 5"} << 5;
    }

    void inRuns()
    {
        QFETCH(int, pagesPerRun);
        QFETCH(int, stopAfter);
        QFETCH(QStringList, ranges);
        QFETCH(int, written);
        // Records "-f F -l L" of each run and writes those pages, numbered as for 5 pages.
        writeScript(_bin + "/pdftoppm",
            "for last; do :; done\necho \"$5 $7\" >> '" + record().toUtf8()
                + "'\nfor n in $(seq $5 $7); do : > \"$last-$n.png\"; done\n");
        QList<std::pair<int, int>> progress;
        bool stop = false;
        ImageExportOptions options;
        options.pageCount = 5;
        options.pagesPerRun = pagesPerRun;
        options.onProgress = [&](int done, int total) {
            progress.append({done, total});
            stop = stop || done == stopAfter;
        };
        options.stopRequested = [&stop] { return stop; };
        const auto outcome = awaitTask(
            _renderer->renderToImages(test::makePdf(5), _out, QStringLiteral("doc"), options));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QCOMPARE(recorded().split('\n'), ranges);
        QCOMPARE(outcome.value->size(), written);
        QCOMPARE(outcome.value->last(),
            _out + QStringLiteral("/doc_%1.png").arg(written, 3, 10, QLatin1Char('0')));
        QCOMPARE(fileNames(_out).size(), written);
        QCOMPARE(progress.last(), std::make_pair(written, 5));
    }

    void listRenderedPages()
    {
        for (const char *name : {"thumb-01.png", "thumb-12.png", "thumb-003.png", "thumb-x.png",
                 "thumb-4.PNG", "other-5.png", "thumb-6.png.tmp", "thumb-0.png"}) {
            QFile file(_out + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QMap<int, QString> pages = PageImageRenderer::listRenderedPages(_out, "thumb");
        QCOMPARE(pages.keys(), QList<int>({1, 3, 12}));
        QCOMPARE(pages.value(3), _out + "/thumb-003.png");
    }

    // With the real tool: names taken already get a number, the rest follow the page, and the
    // progress counts every page.
    void realExportIntoAFolderWithAnEarlierImage()
    {
        const QString real = QStandardPaths::findExecutable("pdftoppm");
        if (real.isEmpty())
            QSKIP("poppler-utils is not installed");
        QVERIFY(QFile::link(real, _bin + "/pdftoppm"));
        {
            QFile earlier(_out + "/scan_001.png");
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        QList<std::pair<int, int>> progress;
        ImageExportOptions options;
        options.dpi = 20;
        options.onProgress = [&progress](int done, int total) { progress.append({done, total}); };
        const auto outcome = awaitTask(
            _renderer->renderToImages(test::makePdf(12), _out, QStringLiteral("scan"), options));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));

        QStringList expected {_out + "/scan_001 (2).png"};
        for (int page = 2; page <= 12; ++page)
            expected.append(
                QStringLiteral("%1/scan_%2.png").arg(_out).arg(page, 3, 10, QChar('0')));
        QCOMPARE(*outcome.value, expected);
        QCOMPARE(progress.size(), 12);
        QCOMPARE(progress.first(), std::make_pair(1, 12));
        QCOMPARE(progress.last(), std::make_pair(12, 12));
        QFile earlier(_out + "/scan_001.png");
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
        for (const QString &path : expected)
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
    }

    // A range limits the run; the files are keyed by their page number.
    void uniquePath_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "x" << QStringList {} << "x.png";
        QTest::newRow("third") << "x" << QStringList {"x.png", "x (2).png"} << "x (3).png";
        QTest::newRow("gap is not filled backwards") << "x" << QStringList {"x (2).png"} << "x.png";
        QTest::newRow("page stem")
            << "scan_001" << QStringList {"scan_001.png"} << "scan_001 (2).png";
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
        QCOMPARE(PageImageRenderer::uniquePath(folder, stem), folder + "/" + expected);
        const auto entries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
        QCOMPARE(QDir(folder).entryList(entries).size(), existing.size()); // nothing created
    }

    void realRangeOfPages()
    {
        const QString real = QStandardPaths::findExecutable("pdftoppm");
        if (real.isEmpty())
            QSKIP("poppler-utils is not installed");
        QVERIFY(QFile::link(real, _bin + "/pdftoppm"));
        const QString input = _dir->filePath("in.pdf");
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(test::makePdf(12));
        file.close();
        PageRenderOptions options;
        options.dpi = 10;
        options.firstPage = 9;
        options.lastPage = 11;
        const auto outcome = awaitTask(_renderer->renderPages(input, _out + "/thumb", options));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QCOMPARE(outcome.value->keys(), QList<int>({9, 10, 11}));
        QCOMPARE(QFileInfo(outcome.value->value(9)).fileName(), "thumb-09.png");
    }
};

QTEST_GUILESS_MAIN(TestRenderImages)
#include "tst_render_images.moc"
