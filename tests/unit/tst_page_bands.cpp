#include "services/page_bands.h"

#include "scan_fixtures.h"

#include <QImage>
#include <QTest>
#include <QTransform>

using namespace papyrion;
using papyrion::test::printedImage;

namespace {

// A page of 1000 by 1300 pixels: lines of text from the top, in one column or two side by side.
QImage page(const QStringList &lines, int columns = 1)
{
    return printedImage(QSize(1000, 1300), 30, QStringList(columns, lines.join('\n')));
}

QStringList paragraph(int count)
{
    QStringList lines;
    for (int line = 1; line <= count; ++line)
        lines.append(QStringLiteral("Line %1 of the harbour report").arg(line));
    return lines;
}

bool blankRow(const QImage &image, int row)
{
    const uchar *line = image.constScanLine(row);
    return std::all_of(line, line + image.width(), [](uchar value) { return value >= 160; });
}

} // namespace

// Where a page's image is cut into bands read apart: in blank gaps between lines, near equal
// shares of the text, and nowhere a cut would split words or change the reading order.
class TestPageBands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cuts_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("bands");
        QTest::addColumn<int>("cuts");
        const QImage text = page(paragraph(12));
        QTest::newRow("two bands") << text << 2 << 1;
        QTest::newRow("three bands") << text << 3 << 2;
        QTest::newRow("one band asked") << text << 1 << 0;
        QTest::newRow("a single line") << page(paragraph(1)) << 2 << 0;
        QTest::newRow("a blank page") << page({}) << 2 << 0;
        // Read across, the columns' lines would interleave.
        QTest::newRow("two columns") << page(paragraph(12), 2) << 2 << 0;
        // Letters set downwards have blank rows between them.
        QTest::newRow("a word set downwards")
            << page({QStringLiteral("Harbour")}).transformed(QTransform().rotate(90)) << 2 << 0;
    }

    void cuts()
    {
        QFETCH(QImage, image);
        QFETCH(int, bands);
        QFETCH(int, cuts);
        const QList<int> found = bandCuts(image, bands);
        QCOMPARE(found.size(), cuts);
        for (qsizetype index = 0; index < found.size(); ++index) {
            const int cut = found.at(index);
            QVERIFY2(blankRow(image, cut), qPrintable(QString::number(cut)));
            if (index > 0)
                QVERIFY(cut > found.at(index - 1));
            // Near an equal share of the text, which runs from row 60 to about 500.
            const int share = 60 + (500 - 60) * int(index + 1) / bands;
            QVERIFY2(std::abs(cut - share) <= 60, qPrintable(QString::number(cut)));
        }
    }
};

QTEST_MAIN(TestPageBands)
#include "tst_page_bands.moc"
