/*
 * Checks that counted() writes a count followed by its noun: the singular only for exactly one,
 * and otherwise the given plural or, when none is given, the singular with "s" appended.
 */
#include "services/counted.h"

#include <QTest>

using namespace papyrion;

class TestCounted : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countsInWords_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("singular");
        QTest::addColumn<QString>("plural");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one page") << qint64(1) << "page" << QString() << "1 page";
        QTest::newRow("two pages") << qint64(2) << "page" << QString() << "2 pages";
        // Zero takes the plural, just as two does.
        QTest::newRow("no pages") << qint64(0) << "page" << QString() << "0 pages";
        QTest::newRow("one match") << qint64(1) << "match"
                                   << "matches"
                                   << "1 match";
        QTest::newRow("two matches") << qint64(2) << "match"
                                     << "matches"
                                     << "2 matches";
        // The "s" goes on the end of the whole phrase, so a noun of several words is handled
        // without splitting it.
        QTest::newRow("noun of two words")
            << qint64(3) << "older version" << QString() << "3 older versions";
    }

    void countsInWords()
    {
        QFETCH(qint64, count);
        QFETCH(QString, singular);
        QFETCH(QString, plural);
        QFETCH(QString, expected);
        QCOMPARE(counted(count, singular, plural), expected);
    }
};

QTEST_GUILESS_MAIN(TestCounted)
#include "tst_counted.moc"
