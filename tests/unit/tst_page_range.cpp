/*
 * Checks that typed page ranges parse into zero-based page indexes for a document with a given
 * page count, and that index lists format back into range text. Each data row gives one comparison
 * through pageIndexes, which turns plain ints into the index type.
 */
#include "pdf_fixtures.h"
#include "services/page_range.h"

#include <QTest>

using namespace papyrion;
using papyrion::test::pageIndexes;

class TestPageRange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("expected");

        QList<int> everyPage;
        for (int i = 0; i < 20; ++i)
            everyPage.append(i);
        QList<int> mixed {0, 1, 2, 6};
        for (int i = 11; i < 20; ++i)
            mixed.append(i);

        // Pages are one-based in the text and zero-based in the result: 1-3 gives 0, 1, 2; 7 gives
        // 6; and the open end 12- runs to page 20, giving 11 to 19.
        QTest::newRow("ranges and open end") << "1-3, 7, 12-" << 20 << mixed;
        QTest::newRow("open start") << "-4" << 20 << QList<int> {0, 1, 2, 3};
        QTest::newRow("hyphen alone") << "-" << 20 << everyPage;
        QTest::newRow("reversed") << "5-3" << 20 << QList<int> {};
        // Page 0 is out of range and dropped, so 0-2 keeps only pages 1 and 2, as indexes 0 and 1.
        QTest::newRow("from zero") << "0-2" << 20 << QList<int> {0, 1};
        QTest::newRow("repeats once") << "3; 3, 3" << 20 << QList<int> {2};
        QTest::newRow("empty part") << "1,,2" << 20 << QList<int> {0, 1};
        QTest::newRow("spaces") << " 2 - 4 " << 20 << QList<int> {1, 2, 3};
        QTest::newRow("zero") << "0" << 20 << QList<int> {};
        QTest::newRow("past the end") << "21" << 20 << QList<int> {};
        QTest::newRow("words") << "abc" << 20 << QList<int> {};
        QTest::newRow("two numbers") << "3 5" << 20 << QList<int> {};
        QTest::newRow("signed") << "+4" << 20 << QList<int> {3};
        QTest::newRow("first named order") << "9, 2" << 20 << QList<int> {8, 1};
        QTest::newRow("huge end") << "1-99999999999999" << 20 << everyPage;
        // An end too large even for qint64 is clamped to the count: with three pages, 2- onward
        // gives indexes 1 and 2.
        QTest::newRow("end beyond qint64")
            << "2-999999999999999999999999" << 3 << QList<int> {1, 2};
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QList<int>, expected);
        QCOMPARE(parsePageRange(text, count), pageIndexes(expected));
    }

    void format_data()
    {
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QList<int> {} << "";
        // Consecutive indexes merge into one-based runs, a pair included. The unsorted row shows
        // that formatting sorts first.
        QTest::newRow("runs") << QList<int> {0, 1, 2, 6, 11, 12, 13} << "1-3, 7, 12-14";
        QTest::newRow("pair") << QList<int> {4, 5} << "5-6";
        QTest::newRow("unsorted") << QList<int> {4, 0, 2} << "1, 3, 5";
    }

    void format()
    {
        QFETCH(QList<int>, indexes);
        QFETCH(QString, expected);
        QCOMPARE(formatPageRanges(pageIndexes(indexes)), expected);
    }
};

QTEST_GUILESS_MAIN(TestPageRange)
#include "tst_page_range.moc"
