#include "services/thumbnail_service.h"

#include "services/native_pdf_service.h"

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
        NativePdfService::clearToolCacheForTesting();
        NativePdfService::setExecutableFolderForTesting(QString());
        NativePdfService::setSearchPathForTesting(_bin);
    }

    void cleanup()
    {
        qunsetenv("TMPDIR");
        NativePdfService::clearToolCacheForTesting();
        NativePdfService::setExecutableFolderForTesting(std::nullopt);
        NativePdfService::setSearchPathForTesting(std::nullopt);
        _dir.reset();
    }

    void withoutPdftoppm()
    {
        ThumbnailService service;
        const auto outcome = awaitTask(service.render(test::makePdf(2)));
        QCOMPARE(outcome.error,
            "Page previews need poppler. " + NativePdfService::installHint("poppler"));
        QVERIFY(tempEntries().isEmpty());
    }

    // Each render hands out a new folder and removes the one before; dispose removes the last.
    void rendersReplaceTheirFolder()
    {
        useRealPdftoppm();
        ThumbnailService service;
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
        ThumbnailService service;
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

    // A render still running when the service goes leaves nothing behind.
    void renderOutlivingTheService()
    {
        useRealPdftoppm(300);
        auto service = std::make_unique<ThumbnailService>();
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
        ThumbnailService service;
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
