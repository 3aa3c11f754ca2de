// Searching a document's pages: every page asked for reported once and in page order though
// pages are read on several threads, ranges cut to the document, stopping, unreadable input.
#include "pdf_fixtures.h"

#include "pdf/document_search.h"

#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

// Built once when the test object is constructed, so every test searches the same 150-page bytes.
class TestDocumentSearch : public QObject
{
    Q_OBJECT

    // 150 pages reading "Page 1" … "Page 150".
    QByteArray document = makePdf(150);

private Q_SLOTS:
    // Ranges are zero-based and inclusive; the search cuts them to pages 0 to 149, and an inverted
    // range reports nothing (expected 0 to -1 leaves the expected list empty).
    void reportsEveryPageInOrder_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("expectedFirst");
        QTest::addColumn<int>("expectedLast");
        QTest::newRow("whole document") << 0 << 149 << 0 << 149;
        QTest::newRow("past the end") << 140 << 10000 << 140 << 149;
        QTest::newRow("before the start") << -5 << 3 << 0 << 3;
        QTest::newRow("one page") << 77 << 77 << 77 << 77;
        QTest::newRow("empty range") << 9 << 8 << 0 << -1;
    }

    void reportsEveryPageInOrder()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, expectedFirst);
        QFETCH(int, expectedLast);
        QList<int> reported;
        QList<int> withMatches;
        bool allText = true;
        // The callback receives each page's result and returns true to keep searching.
        const DocumentSearchEnd end = searchDocument(document, QString(), QStringLiteral("page 1"),
            Qt::CaseInsensitive, first, last, [&](PageMatches &&page) {
                reported.append(page.pageIndex);
                allText = allText && page.hasText;
                if (!page.matches.isEmpty())
                    withMatches.append(page.pageIndex + 1);
                return true;
            });
        QCOMPARE(end, DocumentSearchEnd::finished);
        QVERIFY(allText);
        QList<int> expected;
        QList<int> expectedMatches;
        for (int index = expectedFirst; index <= expectedLast; ++index) {
            expected.append(index);
            // "page 1" case-insensitively matches every page whose number starts with 1, because
            // "Page 1" is a prefix of "Page 10" … "Page 149".
            if (QString::number(index + 1).startsWith(QLatin1Char('1')))
                expectedMatches.append(index + 1); // "Page 1", "Page 10" … "Page 149"
        }
        QCOMPARE(reported, expected);
        QCOMPARE(withMatches, expectedMatches);
    }

    void stopsWhenAsked()
    {
        QList<int> reported;
        const DocumentSearchEnd end = searchDocument(document, QString(), QStringLiteral("page"),
            Qt::CaseInsensitive, 0, 149, [&](PageMatches &&page) {
                reported.append(page.pageIndex);
                // Returning false for page 3 stops the search after that page has been reported;
                // since reports come in page order despite parallel reading, exactly pages 0 to 3
                // arrive.
                return page.pageIndex < 3;
            });
        QCOMPARE(end, DocumentSearchEnd::stopped);
        QCOMPARE(reported, (QList<int> {0, 1, 2, 3}));
    }

    // Case and runs of white space fold away; nothing is left of white space alone.
    void foldForSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("runs and ends") << "  Hello\n  World "
                                       << "hello world";
        QTest::newRow("tabs and no-break space") << QString::fromUtf8("A\t\tB\u00A0C") << "a b c";
        // Accented capitals are lowercased and keep their accents.
        QTest::newRow("accents folded")
            << QString::fromUtf8("ÉCOLE Über") << QString::fromUtf8("école über");
        // Text of white space alone folds to an empty string, not a single space.
        QTest::newRow("only space") << " \n\t "
                                    << "";
    }

    void foldForSearch()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(papyrion::foldForSearch(text, Qt::CaseInsensitive), expected);
    }

    void unreadable()
    {
        int calls = 0;
        const DocumentSearchEnd end = searchDocument(QByteArrayLiteral("not a PDF"), QString(),
            QStringLiteral("page"), Qt::CaseInsensitive, 0, 10, [&](PageMatches &&) {
                ++calls;
                return true;
            });
        // Bytes that are not a PDF end the search as unreadable before any page is reported.
        QCOMPARE(end, DocumentSearchEnd::unreadable);
        QCOMPARE(calls, 0);
    }
};

QTEST_MAIN(TestDocumentSearch)
#include "tst_document_search.moc"
