// Page previews drawn on demand with poppler: at the size asked for, the newest version only,
// in the order asked for, through a cache bounded in bytes, and of encrypted versions with their
// password.
#include "services/page_previews.h"

#include "pdf/pdf_library.h"

#include "complex_page_fixtures.h"
#include "pdf_fixtures.h"
#include "preview_fixtures.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using papyrion::test::hasRed;
using papyrion::test::redPages;

Q_DECLARE_METATYPE(papyrion::PdfLoadFailure)

namespace {

// bytes encrypted by qpdf with AES-256, user password "user"; empty when qpdf failed.
QByteArray encrypted(const QByteArray &bytes)
{
    QTemporaryDir dir;
    QFile in(dir.filePath("in.pdf"));
    if (!in.open(QIODevice::WriteOnly) || in.write(bytes) != bytes.size())
        return {};
    in.close();
    const int exit = QProcess::execute("qpdf",
        {"--encrypt", "user", "owner", "256", "--", in.fileName(), dir.filePath("out.pdf")});
    QFile out(dir.filePath("out.pdf"));
    if (exit != 0 || !out.open(QIODevice::ReadOnly))
        return {};
    return out.readAll();
}

PreviewJob job(int index, QSize box = {100, 130})
{
    return {PageIndex(index), box};
}

// Lets one preview start at a time and lists the pages as they arrive.
QList<int> arrivalsOneByOne(PagePreviews &previews, int count)
{
    QList<int> pages;
    QSignalSpy ready(&previews, &PagePreviews::previewReady);
    for (int i = 0; i < count; ++i) {
        previews.setAllowance(1);
        if (!ready.wait(10000))
            break;
        pages.append(ready.takeFirst().at(0).value<PageIndex>().value);
        if (!ready.isEmpty())
            break; // more than one started
    }
    return pages;
}

} // namespace

class TestPagePreviews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initialisePdfLibrary(); }

    // A page is drawn to fit its box, keeping its shape, whichever side limits it.
    void drawsToFitTheBox_data()
    {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("width limits") << QSize(100, 200) << QSize(100, 129);
        QTest::newRow("height limits") << QSize(300, 198) << QSize(153, 198);
    }

    void drawsToFitTheBox()
    {
        QFETCH(QSize, box);
        QFETCH(QSize, expected);
        PagePreviews previews;
        previews.setSource({test::makePdf(2), 1, {}});
        QSignalSpy ready(&previews, &PagePreviews::previewReady);
        previews.request({job(1, box)});
        QVERIFY(previews.isBusy());
        QVERIFY(ready.wait(10000));
        QCOMPARE(ready.first().at(0).value<PageIndex>(), PageIndex(1));
        const std::optional<QImage> image = previews.preview(PageIndex(1), box);
        QVERIFY(image);
        QVERIFY2(qAbs(image->width() - expected.width()) <= 1
                && qAbs(image->height() - expected.height()) <= 1,
            qPrintable(QStringLiteral("%1 x %2").arg(image->width()).arg(image->height())));
        QVERIFY(!previews.preview(PageIndex(0), box));
        QVERIFY(!previews.isBusy());
        QVERIFY(previews.cacheBytes() >= image->sizeInBytes() - 1024);
    }

    // Previews start in the order asked for; asking again drops what is no longer wanted and
    // never draws a held preview twice.
    void orderAndReplacedRequests()
    {
        PagePreviews previews;
        previews.setAllowance(0);
        previews.setSource({test::makePdf(30), 1, {}});
        previews.request({job(12), job(13), job(14), job(15), job(11)});
        QCOMPARE(arrivalsOneByOne(previews, 3), QList<int>({12, 13, 14}));
        previews.request({job(20), job(12), job(21), job(15)});
        QCOMPARE(arrivalsOneByOne(previews, 3), QList<int>({20, 21, 15}));
        QTRY_VERIFY(!previews.isBusy());
        QSignalSpy ready(&previews, &PagePreviews::previewReady);
        previews.setAllowance(std::nullopt);
        QTest::qWait(50);
        QCOMPARE(ready.size(), 0); // 11, 13 and 14 dropped out; 12 and 15 are held
    }

    // Two versions in quick succession, one of them being drawn: only the newer one's previews
    // are handed out, and nothing of the older one is held.
    void newerVersionWins()
    {
        PagePreviews previews;
        previews.setAllowance(0);
        previews.setSource({redPages(4), 1, {}});
        previews.request({job(0), job(1), job(2), job(3)});
        previews.setAllowance(2); // two start on the older version
        previews.setSource({test::makePdf(4), 2, {}});
        QSignalSpy ready(&previews, &PagePreviews::previewReady);
        previews.request({job(0), job(1), job(2), job(3)});
        previews.setAllowance(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!previews.isBusy(), 10000);
        QTest::qWait(50); // anything of the older version still on its way arrives now
        QCOMPARE(ready.size(), 4);
        for (int index = 0; index < 4; ++index) {
            const std::optional<QImage> image = previews.preview(PageIndex(index), {100, 130});
            QVERIFY(image);
            QVERIFY2(!hasRed(*image), qPrintable(QString::number(index)));
        }

        // The older version alone is drawn red: the check above can see it.
        previews.setSource({redPages(4), 3, {}});
        previews.request({job(0)});
        QVERIFY(ready.wait(10000));
        QVERIFY(hasRed(*previews.preview(PageIndex(0), {100, 130})));
    }

    // A preview pushed out of the cache by newer ones is drawn again when asked for.
    void evictedPreviewComesBack()
    {
        PagePreviews previews;
        previews.setSource({test::makePdf(3), 1, {}});
        QSignalSpy ready(&previews, &PagePreviews::previewReady);
        previews.request({job(0)});
        QVERIFY(ready.wait(10000));
        const qint64 one = previews.cacheBytes();
        previews.setCacheLimit(one + one / 2); // room for one preview
        previews.request({job(1)});
        QVERIFY(ready.wait(10000));
        QVERIFY(previews.preview(PageIndex(1), {100, 130}));
        QVERIFY(!previews.preview(PageIndex(0), {100, 130}));
        QVERIFY(previews.cacheBytes() <= previews.cacheLimit());
        previews.request({job(0)});
        QVERIFY(previews.isBusy());
        QVERIFY(ready.wait(10000));
        QVERIFY(previews.preview(PageIndex(0), {100, 130}));
    }

    // An encrypted version is drawn with its password, which never leaves memory; without it, or
    // with a wrong one, and for damaged bytes, the failure says why and nothing waits.
    void encryptedAndUnreadable_data()
    {
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<std::optional<PdfLoadFailure>>("failure");
        QTest::newRow("password") << true << QByteArray("user") << std::optional<PdfLoadFailure>();
        QTest::newRow("no password")
            << true << QByteArray() << std::optional(PdfLoadFailure::passwordRequired);
        QTest::newRow("wrong password")
            << true << QByteArray("other") << std::optional(PdfLoadFailure::wrongPassword);
        QTest::newRow("damaged") << false << QByteArray() << std::optional(PdfLoadFailure::damaged);
    }

    void encryptedAndUnreadable()
    {
        QFETCH(bool, encrypt);
        QFETCH(QByteArray, password);
        QFETCH(std::optional<PdfLoadFailure>, failure);
        const QByteArray bytes = encrypt ? encrypted(test::makePdf(2)) : QByteArray("%PDF-1.7 no");
        QVERIFY(!bytes.isEmpty());
        PagePreviews previews;
        previews.setSource({bytes, 7, password});
        QSignalSpy ready(&previews, &PagePreviews::previewReady);
        previews.request({job(0), job(1)});
        if (!failure) {
            QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, 10000);
            QVERIFY(previews.preview(PageIndex(1), {100, 130}));
            QVERIFY(!previews.failure());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(previews.failure(), 10000);
        QCOMPARE(previews.failure(), failure);
        QVERIFY(!previews.isBusy());
        QCOMPARE(ready.size(), 0);
        previews.request({job(0)}); // asking again draws nothing
        QVERIFY(!previews.isBusy());
    }

    // A page that passes its bounds is given up within them and marked too complex, once: asking
    // again does not draw it again. The pages around it are drawn.
    void tooComplexPageIsGivenUp()
    {
        PagePreviews previews(2);
        previews.setSource({test::makeLaughsPdf(), 1, {}});
        QElapsedTimer timer;
        timer.start();
        previews.request({job(1), job(0), job(2)});
        QTRY_VERIFY_WITH_TIMEOUT(!previews.isBusy(), 40000);
        QVERIFY2(timer.elapsed() < 25000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(previews.isTooComplex(PageIndex(1)));
        QVERIFY(previews.isBroken(PageIndex(1)));
        QVERIFY(previews.preview(PageIndex(0), {100, 130}));
        QVERIFY(previews.preview(PageIndex(2), {100, 130}));
        QVERIFY(!previews.isTooComplex(PageIndex(0)));
        previews.request({job(1)});
        QVERIFY(!previews.isBusy());
    }

    // Clearing forgets the version: nothing is held or drawn until the next one.
    void clearForgets()
    {
        PagePreviews previews;
        previews.setSource({test::makePdf(2), 1, {}});
        QSignalSpy ready(&previews, &PagePreviews::previewReady);
        previews.request({job(0)});
        QVERIFY(ready.wait(10000));
        previews.clear();
        QVERIFY(!previews.hasSource());
        QVERIFY(!previews.preview(PageIndex(0), {100, 130}));
        QCOMPARE(previews.cacheBytes(), 0);
        previews.request({job(1)});
        QVERIFY(!previews.isBusy());
    }
};

QTEST_GUILESS_MAIN(TestPagePreviews)
#include "tst_page_previews.moc"
