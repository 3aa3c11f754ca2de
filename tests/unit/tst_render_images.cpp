// Pages rendered in-process to PNG files: the names of the exported images, clashes, progress,
// stopping between pages, the failure sentences, and files that match pdftoppm's in pixel size,
// pixels and bytes.
#include "services/page_image_renderer.h"

#include "pdf_fixtures.h"
#include "task_outcome.h"
#include "test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

using namespace papyrion;
using papyrion::test::awaitTask;

namespace {

// Lists only regular files, sorted by name, so the tests can count the images written.
QStringList fileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // Returns empty bytes when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mean difference of two images' channels, 0 … 255; 255 when their sizes differ.
double meanDifference(const QImage &a, const QImage &b)
{
    // Images of different sizes count as the largest possible difference, so any threshold check
    // fails.
    if (a.size() != b.size())
        return 255;
    // Both images are converted to 8-bit RGB so every pixel is three bytes, whatever the source
    // format. The scan can then walk width × 3 bytes per row and ignore row padding.
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    // Divides by the number of pixels times three channels. For example, a 2×2 pair differing by
    // 30 in one channel of one pixel gives 30 / 12 = 2.5.
    return sum / (double(x.width()) * x.height() * 3);
}

// bytes encrypted with RC4 (revision 4) whose user password is the bytes of password.
QByteArray rc4Protected(const QByteArray &bytes, const char *password)
{
    QPDF qpdf;
    // The "plain" name only labels the in-memory input.
    qpdf.processMemoryFile("plain", bytes.constData(), size_t(bytes.size()));
    return test::savedBytes(qpdf, [password](QPDFWriter &writer) {
        // The owner password is fixed; only the user password changes between callers.
        writer.setR4EncryptionParametersInsecure(
            password, "owner", true, true, true, true, true, true, qpdf_r3p_full, true, false);
    });
}

} // namespace

class TestRenderImages : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _dir;
    // The folder that images are written into, recreated empty by init for every test and row.
    QString _out;

    // Every test renders through this helper, so all output lands in _out. The options are moved
    // into the renderer call.
    QCoro::Task<QStringList> render(const QByteArray &bytes, const QString &base,
        ImageExportOptions options = {}, const QByteArray &password = {})
    {
        return PageImageRenderer::renderToImages(
            RenderSource {bytes, 1, password}, _out, base, std::move(options));
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _out = _dir->filePath("out");
        QDir().mkpath(_out);
    }

    void cleanup() { _dir.reset(); }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("folderIsAFile");
        QTest::addColumn<QString>("expected");
        // A bare header with no body still counts as unreadable.
        QTest::newRow("not a PDF") << QByteArray("%PDF-1.7 nothing") << QByteArray() << false
                                   << "This document cannot be read.";
        QTest::newRow("empty") << QByteArray() << QByteArray() << false
                               << "This document cannot be read.";
        const QByteArray encrypted
            = readAll(test::realWorldFixture("enc_rc4_user_openpassword.pdf"));
        // With no password, or with a wrong one, the encrypted fixture gives the same sentence as
        // bytes that are not a PDF.
        QTest::newRow("encrypted, no password")
            << encrypted << QByteArray() << false << "This document cannot be read.";
        QTest::newRow("encrypted, wrong password")
            << encrypted << QByteArray("nope") << false << "This document cannot be read.";
        // The %1 is filled in with _out by failures, after the folder has been replaced by a plain
        // file.
        QTest::newRow("folder is a file")
            << test::makePdf(2) << QByteArray() << true << "Could not write %1/page_001.png.";
    }

    void failures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, password);
        QFETCH(bool, folderIsAFile);
        QFETCH(QString, expected);
        if (folderIsAFile) {
            // Removes the folder and creates a plain file at its path, so writing page_001.png
            // there must fail.
            QVERIFY(QDir(_out).removeRecursively());
            QFile file(_out);
            QVERIFY(file.open(QIODevice::WriteOnly));
            expected = expected.arg(_out);
        }
        const auto outcome = awaitTask(render(bytes, QStringLiteral("page"), {}, password));
        QCOMPARE(outcome.error, expected);
        // A failed read must leave no image behind. When the folder is a file, there is no folder
        // to list.
        if (!folderIsAFile)
            QVERIFY(fileNames(_out).isEmpty());
    }

    // Names taken already get a number, the rest follow the page; the progress counts every
    // page in order; an image that was there stays as it was.
    void namesClashesAndProgress()
    {
        {
            // Written inside an inner scope so the file is closed before the export starts.
            QFile earlier(_out + "/scan_001.png");
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        QList<std::pair<int, int>> progress;
        ImageExportOptions options;
        // A low resolution keeps twelve pages quick to render.
        options.dpi = 20;
        options.onProgress = [&progress](int done, int total) { progress.append({done, total}); };
        const auto outcome = awaitTask(render(test::makePdf(12), QStringLiteral("scan"), options));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));

        // Only the first page clashes, so it alone gets " (2)". Pages 2 to 12 keep their
        // three-digit, zero-padded names.
        QStringList expected {_out + "/scan_001 (2).png"};
        for (int page = 2; page <= 12; ++page)
            expected.append(
                QStringLiteral("%1/scan_%2.png").arg(_out).arg(page, 3, 10, QChar('0')));
        QCOMPARE(*outcome.value, expected);
        QList<std::pair<int, int>> counted;
        for (int page = 1; page <= 12; ++page)
            counted.append({page, 12});
        // Progress arrives once per page as (done, total), from 1 to 12 of 12.
        QCOMPARE(progress, counted);
        // The file that was already there keeps its original bytes.
        QCOMPARE(readAll(_out + "/scan_001.png"), QByteArray("earlier"));
        for (const QString &path : expected)
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
    }

    void pageNumbersPastThreeDigits()
    {
        ImageExportOptions options;
        // One dpi keeps a thousand pages cheap. The names grow to four digits at page 1000 instead
        // of being cut to three.
        options.dpi = 1;
        const auto outcome = awaitTask(render(test::makePdf(1000), QStringLiteral("big"), options));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QCOMPARE(outcome.value->size(), 1000);
        QCOMPARE(outcome.value->at(998), _out + "/big_999.png");
        QCOMPARE(outcome.value->at(999), _out + "/big_1000.png");
    }

    // A stop is honoured between pages: the pages written before it stay, no later one is.
    void stopBetweenPages_data()
    {
        QTest::addColumn<int>("stopAfter");
        QTest::newRow("after the first") << 1;
        QTest::newRow("after the third") << 3;
        QTest::newRow("after the last: too late") << 5;
    }

    void stopBetweenPages()
    {
        QFETCH(int, stopAfter);
        QList<std::pair<int, int>> progress;
        ImageExportOptions options;
        options.dpi = 20;
        // The export waits after stopAfter pages until the stop is in.
        const auto gate = std::make_shared<PageGate>(stopAfter);
        options.gate = gate;
        options.onProgress = [&](int done, int total) {
            progress.append({done, total});
            // Cancelling first and only then opening the gate means the renderer resumes with the
            // stop already set.
            if (done == stopAfter) {
                options.stop.cancel();
                gate->open();
            }
        };
        // A copy of the token is kept. The check at the end expects it to see the cancel made
        // through options.stop.
        const CancelToken stop = options.stop;
        const auto outcome = awaitTask(render(test::makePdf(5), QStringLiteral("doc"), options));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        // A stop still counts as success and returns only the pages written before it. With
        // stopAfter 5 every page is already done, so all five remain.
        QCOMPARE(outcome.value->size(), stopAfter);
        QCOMPARE(fileNames(_out).size(), stopAfter);
        QCOMPARE(outcome.value->last(),
            _out + QStringLiteral("/doc_%1.png").arg(stopAfter, 3, 10, QLatin1Char('0')));
        QCOMPARE(progress.last(), std::make_pair(stopAfter, 5));
        QVERIFY(stop.isCancelled());
    }

    // The images are the pages' visible boxes at the resolution asked for: the size of
    // pdftoppm's, the same pixels within a small tolerance, and files at most 1.3 times the
    // size of its.
    void matchesPdftoppm_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("dpi");
        QTest::newRow("text page, 150 dpi") << "multicolumn_3p.pdf" << 150;
        QTest::newRow("turned pages, 72 dpi") << "rotated_90_180_270_360_arabic.pdf" << 72;
        QTest::newRow("offset crop box") << "cropbox_offset_20p.pdf" << 40;
        QTest::newRow("annotations") << "annots_text_highlight_ink.pdf" << 100;
        QTest::newRow("scan") << "image_only_grayscale.pdf" << 100;
    }

    void matchesPdftoppm()
    {
        QFETCH(QString, fixture);
        QFETCH(int, dpi);
        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        if (pdftoppm.isEmpty())
            QSKIP("poppler-utils is not installed (the reference)");
        const QString input = test::realWorldFixture(fixture);
        ImageExportOptions options;
        options.dpi = dpi;
        const auto outcome = awaitTask(render(readAll(input), QStringLiteral("ours"), options));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        const QString theirs = _dir->filePath("theirs");
        // The visible part of each page, as the editor shows it: the crop box.
        QCOMPARE(QProcess::execute(pdftoppm,
                     {"-png", "-cropbox", "-r", QString::number(dpi), "-l", "3", input, theirs}),
            0);
        const QStringList reference
            = QDir(_dir->path()).entryList({"theirs-*.png"}, QDir::Files, QDir::Name);
        QVERIFY(!reference.isEmpty());
        qint64 ourBytes = 0;
        qint64 theirBytes = 0;
        // Pages are paired by position: the sorted reference names against the returned paths in
        // page order.
        for (qsizetype i = 0; i < reference.size(); ++i) {
            const QString theirPath = _dir->filePath(reference.at(i));
            const QImage expected(theirPath);
            const QImage image(outcome.value->at(i));
            QCOMPARE(image.size(), expected.size());
            const double difference = meanDifference(image, expected);
            // The mean channel difference must stay below 2 on the 0 to 255 scale.
            QVERIFY2(difference < 2.0, qPrintable(QString::number(difference)));
            ourBytes += QFileInfo(outcome.value->at(i)).size();
            theirBytes += QFileInfo(theirPath).size();
        }
        // Integer arithmetic: 1000 reference bytes allow up to 1300 of ours.
        QVERIFY2(ourBytes <= theirBytes * 13 / 10,
            qPrintable(QStringLiteral("%1 against %2 bytes").arg(ourBytes).arg(theirBytes)));
    }

    // An encrypted document exports with its password, which never leaves memory; the older
    // encryption takes a password beyond ASCII in Latin-1, as other readers type it.
    void encryptedWithItsPassword_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("password"); // UTF-8, as the editor holds it
        QTest::newRow("RC4 file of the test data")
            << readAll(test::realWorldFixture("enc_rc4_user_openpassword.pdf"))
            << QByteArray("openpassword");
        // The file is protected with the password's Latin-1 bytes, while the editor passes the
        // same word as UTF-8, and the export must still open it.
        QTest::newRow("RC4 with a Latin-1 password") << rc4Protected(test::makePdf(2), "pa\xdfwort")
                                                     << QStringLiteral("pa\u00dfwort").toUtf8();
    }

    void encryptedWithItsPassword()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, password);
        ImageExportOptions options;
        options.dpi = 20;
        const auto outcome = awaitTask(render(bytes, QStringLiteral("locked"), options, password));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QVERIFY(!outcome.value->isEmpty());
        QVERIFY(!QImage(outcome.value->first()).isNull());
    }

    void uniquePath_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "x" << QStringList {} << "x.png";
        QTest::newRow("third") << "x" << QStringList {"x.png", "x (2).png"} << "x (3).png";
        // Only "x (2).png" exists, so the plain name is free and is returned; the gap before it
        // does not matter.
        QTest::newRow("gap is not filled backwards") << "x" << QStringList {"x (2).png"} << "x.png";
        QTest::newRow("page stem")
            << "scan_001" << QStringList {"scan_001.png"} << "scan_001 (2).png";
        // A folder named x.png and a symbolic link to a target that does not exist both occupy
        // their names, so the result is "x (3).png".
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
        // uniquePath only works out a name. Counting every entry, including system entries such as
        // the dangling link, shows that it creates nothing.
        QCOMPARE(QDir(folder).entryList(entries).size(), existing.size()); // nothing created
    }
};

// Runs the tests without a GUI application object. The moc include supplies the Q_OBJECT code for
// the class in this .cpp.
QTEST_GUILESS_MAIN(TestRenderImages)
#include "tst_render_images.moc"
