/*
 * Tests withTrailerSizeFixed on a file merged by pdfunite, whose trailer /Size is smaller than its
 * cross-reference table. qpdf confirms that the mended file has no problems, and the test checks
 * that only that number changed. initTestCase must run first: it builds the merged bytes once into
 * _united, or skips every test when pdfunite is absent. Each test then derives its inputs from
 * _united by text replacement. A data-driven test lists the shapes the function declines, for
 * which it returns nullopt.
 */
#include "pdf/trailer_size.h"

#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "services/pdf_service.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;

namespace {

// What pdfunite writes for a three-page and a two-page document: its trailer's /Size is smaller
// than its cross-reference table.
QByteArray unitedByPdfunite()
{
    // The directory and its files are removed when this function returns, after the merged file
    // has been read into memory.
    QTemporaryDir dir;
    const QString first = dir.filePath("first.pdf");
    const QString second = dir.filePath("second.pdf");
    const QString united = dir.filePath("united.pdf");
    for (const auto &[path, pages] : {std::pair {first, 3}, std::pair {second, 2}}) {
        QFile file(path);
        // Any failed step returns an empty array, which the QVERIFY in initTestCase rejects.
        if (!file.open(QIODevice::WriteOnly) || file.write(test::makePdf(pages)) < 0)
            return {};
    }
    if (test::runTool("pdfunite", {first, second, united}).exitCode != 0)
        return {};
    QFile file(united);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray replacedOnce(QByteArray bytes, const QByteArray &before, const QByteArray &after)
{
    // Edits the last occurrence, so changes land in the final trailer. The copy taken by value is
    // what changes, and a missing pattern yields an empty array that fails any comparison that
    // follows.
    const qsizetype at = bytes.lastIndexOf(before);
    return at < 0 ? QByteArray() : bytes.replace(at, before.size(), after);
}

// The number after the last trailer's /Size.
QByteArray statedSize(const QByteArray &bytes)
{
    const qsizetype at = bytes.lastIndexOf("/Size ");
    // 6 is the length of "/Size ", so digits are read from there up to the first non-digit.
    qsizetype end = at + 6;
    while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes.at(end))))
        ++end;
    return bytes.mid(at + 6, end - at - 6);
}

} // namespace

class TestTrailerSize : public QObject
{
    Q_OBJECT

    QByteArray _united;

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("pdfunite").isEmpty())
            QSKIP("poppler-utils is not installed");
        _united = unitedByPdfunite();
        QVERIFY(!_united.isEmpty());
        QVERIFY(!test::qpdfCheckProblems(_united).isEmpty()); // the fault this mends
    }

    // Only the number changes, so every offset stays valid, and qpdf finds nothing to report.
    void mendsTheSizeAndNothingElse()
    {
        const std::optional<QByteArray> mended = withTrailerSizeFixed(_united);
        QVERIFY(mended);
        QCOMPARE(test::qpdfCheckProblems(*mended), QString());
        QVERIFY(crossReferenceReadsCleanly(*mended));
        QVERIFY(!crossReferenceReadsCleanly(_united));
        const QByteArray before = statedSize(_united);
        const QByteArray after = statedSize(*mended);
        QVERIFY(before != after);
        // Putting the old number back must reproduce the input byte for byte, which shows that
        // nothing else was touched.
        QCOMPARE(replacedOnce(*mended, "/Size " + after, "/Size " + before), _united);
        // A second pass finds nothing to change.
        QVERIFY(withTrailerSizeFixed(*mended) == mended);
    }

    // A number with more digits than the one it replaces moves only what follows the table.
    void aLongerNumberKeepsTheFileReadable()
    {
        // Forces the stated size down to one digit, so the corrected value is longer and the
        // trailer grows.
        const QByteArray small = replacedOnce(_united, "/Size " + statedSize(_united), "/Size 9");
        const std::optional<QByteArray> mended = withTrailerSizeFixed(small);
        QVERIFY(mended);
        QCOMPARE(test::qpdfCheckProblems(*mended), QString());
        // Three pages plus two, so every page survives the shift.
        QCOMPARE(test::pageTexts(*mended).size(), 5);
    }

    void endsItDoesNotHandle_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray size = "/Size " + statedSize(_united);
        // Each row breaks one assumption: a /Prev means an earlier table, /Size must be the first
        // key, entries must end in \r\n, startxref must point at the table (a leading 1 moves it
        // past), and the table must be classic rather than a stream.
        QTest::newRow("earlier table") << replacedOnce(_united, size, size + " /Prev 9");
        QTest::newRow("size not first") << replacedOnce(_united, size, "/Foo 1 " + size);
        QTest::newRow("entry cut short") << replacedOnce(_united, " 00000 n\r\n", " 00000 n\n");
        QTest::newRow("startxref past the table")
            << replacedOnce(_united, "startxref\r\n", "startxref\r\n1");
        QTest::newRow("cross-reference stream") << PdfService::compress(test::makePdf(2));
        QTest::newRow("not a PDF") << QByteArray("startxref 0");
        QTest::newRow("empty") << QByteArray();
    }

    void endsItDoesNotHandle()
    {
        QFETCH(QByteArray, bytes);
        // Declined input yields nullopt, whereas an already correct file comes back as an equal
        // value.
        QVERIFY(withTrailerSizeFixed(bytes) == std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestTrailerSize)
#include "tst_trailer_size.moc"
