// The bounds of one page's work: time, the heap shared by every page worked on at once, the
// picture allowed on top, the caller's own stop, and the sentences that name skipped pages.
#include "pdf/page_bounds.h"

#include <QTest>

#include <chrono>
#include <vector>

using namespace papyrion;
using namespace std::chrono_literals;

namespace {

constexpr qint64 megabyte = qint64(1) << 20;

// Heap in use until it goes: size bytes, written so that they are really held.
std::vector<char> hold(qint64 size)
{
    return std::vector<char>(size_t(size), char(1));
}

} // namespace

class TestPageBounds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timeAndStop()
    {
        PageWatch spent({0ms, 64 * megabyte});
        QTest::qSleep(2);
        QVERIFY(spent.shouldStop());
        QVERIFY(spent.passedBound());

        bool cancelled = false;
        PageWatch caller({1h, 64 * megabyte}, [&] { return cancelled; });
        QVERIFY(!caller.shouldStop());
        cancelled = true;
        QVERIFY(caller.shouldStop());
        QVERIFY(!caller.passedBound()); // stopped, but not too complex
        cancelled = false;
        QVERIFY(caller.shouldStop()); // once stopped, stays stopped
    }

    void memory()
    {
        {
            PageWatch watch({1h, 64 * megabyte});
            const std::vector<char> grown = hold(96 * megabyte);
            QVERIFY(watch.shouldStop());
            QVERIFY(watch.passedBound());
        }
        {
            // What the last watch's page gave back does not count against the next one, and the
            // picture being drawn comes on top of the bound.
            PageWatch watch({1h, 64 * megabyte}, {}, 128 * megabyte);
            const std::vector<char> picture = hold(96 * megabyte);
            QVERIFY(!watch.shouldStop());
        }
    }

    // Pages worked on at once share one budget: each may not take the bound for itself.
    void sharedBetweenPagesAtOnce()
    {
        PageWatch first({1h, 64 * megabyte});
        const std::vector<char> firstGrowth = hold(40 * megabyte);
        QVERIFY(!first.shouldStop());
        PageWatch second({1h, 64 * megabyte});
        const std::vector<char> secondGrowth = hold(40 * megabyte);
        QVERIFY(second.shouldStop());
        QVERIFY(second.passedBound());
    }

    void messages_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << QList<int> {} << QString();
        QTest::newRow("one") << QList<int> {1}
                             << "Page 2 is too complex to read in full and was skipped.";
        QTest::newRow("two") << QList<int> {1, 4}
                             << "Pages 2 and 5 are too complex to read in full and were skipped.";
        QTest::newRow("three") << QList<int> {
            0, 1, 9} << "Pages 1, 2 and 10 are too complex to read in full and were skipped.";
    }

    void messages()
    {
        QFETCH(QList<int>, pages);
        QFETCH(QString, message);
        QList<PageIndex> indexes;
        for (const int page : pages)
            indexes.append(PageIndex(page));
        QCOMPARE(skippedPagesMessage(indexes), message);
        QCOMPARE(tooComplexToShowMessage(PageIndex(2)), "Page 3 is too complex to show in full.");
    }
};

QTEST_GUILESS_MAIN(TestPageBounds)
#include "tst_page_bounds.moc"
