#include "services/thumbnail_service.h"

#include "services/tools.h"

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

QStringList files(const QList<PageThumbnail> &thumbnails)
{
    QStringList paths;
    for (const PageThumbnail &thumbnail : thumbnails)
        paths.append(thumbnail.file);
    return paths;
}

} // namespace

// Page previews: one per page in a folder of the service's own, the newest render winning, the
// folders of replaced, superseded and failed renders removed, and the failure sentences.
class TestThumbnailService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _dir;
    QString _bin;
    QString _temp;
    QString _real;
    std::unique_ptr<Tools> _tools; // pdftoppm looked for on _bin only

    QStringList tempEntries() const
    {
        return QDir(_temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // pdftoppm on PATH: the real one, the first run of it delayed by delayMs.
    void useRealPdftoppm(int firstRunDelayMs = 0)
    {
        if (_real.isEmpty())
            QSKIP("poppler-utils is not installed");
        const QString marker = _dir->filePath("started");
        writeScript(_bin + "/pdftoppm",
            "if [ ! -e '" + marker.toUtf8() + "' ]; then : > '" + marker.toUtf8() + "'; sleep "
                + QByteArray::number(firstRunDelayMs / 1000.0) + "; fi\nexec '" + _real.toUtf8()
                + "' \"$@\"\n");
    }

    // pdftoppm on PATH: the real one, each run's page range logged ("-f 5 -l 7", "" for all of
    // them) and runs whose arguments contain slowRange delayed by a second.
    void useLoggingPdftoppm(const QByteArray &slowRange = "no such range")
    {
        if (_real.isEmpty())
            QSKIP("poppler-utils is not installed");
        writeScript(_bin + "/pdftoppm",
            "range=$(echo \"$*\" | grep -o -- '-[fl] [0-9]*' | tr '\\n' ' ' | sed 's/ $//')\n"
            "echo \"$range\" >> '"
                + _dir->filePath("runs").toUtf8()
                + "'\n"
                  "case \"$range\" in *'"
                + slowRange
                + "'*) sleep 1;; esac\n"
                  "exec '"
                + _real.toUtf8() + "' \"$@\"\n");
    }

    QStringList loggedRuns() const
    {
        QFile log(_dir->filePath("runs"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList runs = QString::fromUtf8(log.readAll()).split('\n');
        runs.removeLast(); // after the last line end
        return runs;
    }

private Q_SLOTS:
    void initTestCase() { _real = QStandardPaths::findExecutable("pdftoppm"); }

    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _bin = _dir->filePath("bin");
        _temp = _dir->filePath("tmp");
        QDir().mkpath(_bin);
        QDir().mkpath(_temp);
        qputenv("TMPDIR", _temp.toUtf8());
        _tools = std::make_unique<Tools>(ToolsOptions {_bin, QString(), {}, {}});
    }

    void cleanup()
    {
        qunsetenv("TMPDIR");
        _tools.reset();
        _dir.reset();
    }

    void withoutPdftoppm()
    {
        ThumbnailService service(*_tools);
        const auto outcome = awaitTask(service.render(test::makePdf(2)));
        QCOMPARE(outcome.error, "Page previews need poppler. " + Tools::installHint("poppler"));
        QVERIFY(tempEntries().isEmpty());
    }

    // Each render hands out a new folder and removes the one before; dispose removes the last.
    void rendersReplaceTheirFolder()
    {
        useRealPdftoppm();
        ThumbnailService service(*_tools);
        const auto first = awaitTask(service.render(test::makePdf(3)));
        QVERIFY2(!first.failed(), qPrintable(first.error));
        QCOMPARE(first.value->size(), 3);
        const QString firstFolder = service.folder();
        QVERIFY(QFileInfo(firstFolder).fileName().startsWith("papyrion_thumbs_"));
        for (const QString &file : files(*first.value)) {
            QCOMPARE(QFileInfo(file).path(), firstFolder);
            const QImage image(file);
            QVERIFY(!image.isNull());
            // 40 DPI of a 612-point-wide page.
            QVERIFY2(qAbs(image.width() - 340) <= 1, qPrintable(QString::number(image.width())));
        }
        QCOMPARE(tempEntries(), QStringList({QFileInfo(firstFolder).fileName()}));

        const auto second = awaitTask(service.render(test::makePdf(5)));
        QCOMPARE(second.value->size(), 5);
        QVERIFY(!QFileInfo::exists(firstFolder));
        QCOMPARE(tempEntries(), QStringList({QFileInfo(service.folder()).fileName()}));

        service.dispose();
        QVERIFY(service.folder().isEmpty());
        QVERIFY(tempEntries().isEmpty());
    }

    // Two quick renders where the first ends last: the first deletes its own folder and gives
    // nothing; the second's thumbnails stay.
    void newestRenderWins()
    {
        useRealPdftoppm(1000);
        ThumbnailService service(*_tools);
        QCoro::Task<QList<PageThumbnail>> older = service.render(test::makePdf(2));
        QCoro::Task<QList<PageThumbnail>> newer = service.render(test::makePdf(4));
        const auto latest = awaitTask(std::move(newer));
        QVERIFY2(!latest.failed(), qPrintable(latest.error));
        QCOMPARE(latest.value->size(), 4);
        const auto superseded = awaitTask(std::move(older));
        QVERIFY2(!superseded.failed(), qPrintable(superseded.error));
        QVERIFY(superseded.value->isEmpty());
        QCOMPARE(QFileInfo(latest.value->first().file).path(), service.folder());
        for (const QString &file : files(*latest.value))
            QVERIFY(QFileInfo::exists(file));
        QCOMPARE(tempEntries(), QStringList({QFileInfo(service.folder()).fileName()}));
    }

    // The pages in view come first, handed out with placeholders for the rest and with the
    // previous render's folder gone; then the pages before and after them, in the same folder.
    void pagesInViewFirst()
    {
        useLoggingPdftoppm();
        ThumbnailService service(*_tools);
        QVERIFY(!awaitTask(service.render(test::makePdf(2))).failed());
        const QString previous = service.folder();
        QFile::remove(_dir->filePath("runs"));

        QList<PageThumbnail> first;
        QString folderThen;
        ThumbnailRenderOptions options;
        options.pageCount = 12;
        options.firstPages = PageSpan {5, 7};
        options.onFirstPages = [&](const QList<PageThumbnail> &thumbnails) {
            first = thumbnails;
            folderThen = service.folder();
        };
        const auto outcome = awaitTask(service.render(test::makePdf(12), options));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));

        QCOMPARE(first.size(), 12);
        for (int index = 0; index < 12; ++index) {
            const bool inView = index >= 4 && index <= 6;
            QCOMPARE(first[index].file.isEmpty(), !inView);
            if (inView)
                QCOMPARE(QFileInfo(first[index].file).path(), folderThen);
        }
        QVERIFY(!QFileInfo::exists(previous));
        QCOMPARE(service.folder(), folderThen);
        QCOMPARE(outcome.value->size(), 12);
        for (int index = 0; index < 12; ++index) {
            QVERIFY(QFileInfo::exists(outcome.value->at(index).file));
            QVERIFY(outcome.value->at(index).file.endsWith(
                QString("-%1.png").arg(index + 1, 2, 10, QChar('0'))));
        }
        QStringList runs = loggedRuns();
        QCOMPARE(runs.value(0), "-f 5 -l 7");
        runs.removeFirst();
        runs.sort();
        QCOMPARE(runs, QStringList({"-f 1 -l 4", "-f 8"}));
        QCOMPARE(tempEntries(), QStringList({QFileInfo(service.folder()).fileName()}));
    }

    // Ranges are clamped to the page count; a count that is not the document's costs a run over
    // the whole document, never pages.
    void rangesClamped_data()
    {
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<int>("handedFirst"); // pages with a file at onFirstPages

        QTest::newRow("view past the end")
            << 12 << 10 << 20 << QStringList {"-f 10 -l 12", "-f 1 -l 9"} << 3;
        QTest::newRow("view before the start")
            << 12 << -3 << 2 << QStringList {"-f 1 -l 2", "-f 3"} << 2;
        QTest::newRow("view is everything") << 12 << 1 << 12 << QStringList {"-f 1 -l 12"} << 12;
        QTest::newRow("count too small") << 8 << 1 << 4 << QStringList {"-f 1 -l 4", "-f 5"} << 4;
        QTest::newRow("count too large, view past the real end")
            << 20 << 15 << 18 << QStringList {"-f 15 -l 18", ""} << 0;
        QTest::newRow("count too large, rest past the real end")
            << 20 << 12 << 14 << QStringList {"-f 12 -l 14", "", "-f 1 -l 11", "-f 15"} << 1;
    }

    void rangesClamped()
    {
        QFETCH(int, pageCount);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QStringList, runs);
        QFETCH(int, handedFirst);
        useLoggingPdftoppm();
        ThumbnailService service(*_tools);
        int handed = 0;
        ThumbnailRenderOptions options;
        options.pageCount = pageCount;
        options.firstPages = PageSpan {first, last};
        options.onFirstPages = [&](const QList<PageThumbnail> &thumbnails) {
            QCOMPARE(thumbnails.size(), pageCount);
            for (const PageThumbnail &thumbnail : thumbnails)
                handed += thumbnail.file.isEmpty() ? 0 : 1;
        };
        const auto outcome = awaitTask(service.render(test::makePdf(12), options));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QCOMPARE(outcome.value->size(), 12);
        for (const QString &file : files(*outcome.value))
            QVERIFY(QFileInfo::exists(file));
        // The first run comes first; the others may start in either order.
        QStringList logged = loggedRuns();
        QCOMPARE(logged.value(0), runs.value(0));
        logged.sort();
        runs.sort();
        QCOMPARE(logged, runs);
        QCOMPARE(handed, handedFirst);
        QCOMPARE(tempEntries(), QStringList({QFileInfo(service.folder()).fileName()}));
    }

    // A render superseded after handing out its first pages: its folder stays only until the
    // newer render hands out its own, and the newer one's previews are what remains.
    void newestWinsAfterFirstPages()
    {
        useLoggingPdftoppm("-f 4");
        ThumbnailService service(*_tools);
        QString olderFolder;
        ThumbnailRenderOptions options;
        options.pageCount = 12;
        options.firstPages = PageSpan {1, 3};
        options.onFirstPages
            = [&](const QList<PageThumbnail> &) { olderFolder = service.folder(); };
        QCoro::Task<QList<PageThumbnail>> older = service.render(test::makePdf(12), options);
        QTRY_VERIFY(!olderFolder.isEmpty());
        const auto newest = awaitTask(service.render(test::makePdf(4)));
        QVERIFY2(!newest.failed(), qPrintable(newest.error));
        QCOMPARE(newest.value->size(), 4);
        QVERIFY(!QFileInfo::exists(olderFolder));
        const auto superseded = awaitTask(std::move(older));
        QVERIFY2(!superseded.failed(), qPrintable(superseded.error));
        QVERIFY(superseded.value->isEmpty());
        for (const QString &file : files(*newest.value))
            QCOMPARE(QFileInfo(file).path(), service.folder());
        QCOMPARE(tempEntries(), QStringList({QFileInfo(service.folder()).fileName()}));
    }

    // A render still running when the service goes leaves nothing behind.
    void renderOutlivingTheService()
    {
        useRealPdftoppm(300);
        auto service = std::make_unique<ThumbnailService>(*_tools);
        QCoro::Task<QList<PageThumbnail>> running = service->render(test::makePdf(2));
        service.reset();
        const auto outcome = awaitTask(std::move(running));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QVERIFY(outcome.value->isEmpty());
        QVERIFY(tempEntries().isEmpty());
    }

    // A failed render removes its folder and keeps the thumbnails handed out before.
    void failureKeepsThePreviousThumbnails()
    {
        useRealPdftoppm();
        ThumbnailService service(*_tools);
        const auto good = awaitTask(service.render(test::makePdf(2)));
        QCOMPARE(good.value->size(), 2);
        const QString folder = service.folder();

        const auto bad = awaitTask(service.render("not a pdf"));
        QVERIFY2(bad.error.startsWith("pdftoppm failed: "), qPrintable(bad.error));
        QCOMPARE(service.folder(), folder);
        for (const QString &file : files(*good.value))
            QVERIFY(QFileInfo::exists(file));
        QCOMPARE(tempEntries(), QStringList({QFileInfo(folder).fileName()}));
    }
};

QTEST_GUILESS_MAIN(TestThumbnailService)
#include "tst_thumbnail_service.moc"
