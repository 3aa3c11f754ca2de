// Page labels: how a label reads, finding a page by its label, and labels following pages that
// move, repeat, go or arrive blank, written back as compact ranges.
#include "outline_fixtures.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"

#include "pdf/page_labels.h"
#include "pdf/pdf_document.h"

#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

using Style = PageLabel::Style;

class TestPageLabels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void labelText_data()
    {
        // Style travels as an int column and is cast back in labelText.
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("decimal") << int(Style::Decimal) << "" << 12 << "12";
        QTest::newRow("lower roman") << int(Style::LowerRoman) << "" << 4 << "iv";
        QTest::newRow("upper roman") << int(Style::UpperRoman) << "" << 1994 << "MCMXCIV";
        // Letters repeat past Z: 27 is "AA", 28 is "BB".
        QTest::newRow("letters past Z repeat") << int(Style::UpperLetters) << "" << 28 << "BB";
        QTest::newRow("lower letters") << int(Style::LowerLetters) << "" << 3 << "c";
        QTest::newRow("prefix") << int(Style::Decimal) << "A-" << 3 << "A-3";
        // With no style, only the prefix shows and the number is ignored.
        QTest::newRow("prefix only") << int(Style::None) << "Cover" << 7 << "Cover";
    }

    void labelText()
    {
        QFETCH(int, style);
        QFETCH(QString, prefix);
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE((PageLabel {Style(style), prefix, number}.text()), text);
    }

    void findsPageByLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("page"); // -1: none
        // The document labels its pages i, ii, 1, 2, 3, 4, so "ii" finds index 1 and "1" finds
        // index 2.
        QTest::newRow("roman") << "ii" << 1;
        QTest::newRow("other case") << "II" << 1;
        QTest::newRow("number is a label, not a position") << "1" << 2;
        // Spaces around are trimmed and "4" is the sixth page, index 5.
        QTest::newRow("spaces around") << " 4 " << 5;
        QTest::newRow("no such label") << "5" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void findsPageByLabel()
    {
        QFETCH(QString, label);
        QFETCH(int, page);
        auto document = PdfDocument::load(makeOutlinedPdf()); // i, ii, 1, 2, 3, 4
        const auto found = PageLabels::read(document).find(label);
        QCOMPARE(found.has_value() ? found->value : -1, page);
        // Plain numbering labels by position: "3" is index 2.
        QCOMPARE(PageLabels::plain(3).find("3").value_or(PageIndex(-1)), PageIndex(2));
    }

    // origins: for each new page the page it came from, -1 for a blank one.
    void arrangedLabels_data()
    {
        QTest::addColumn<QList<int>>("origins");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("ranges");
        // Labels follow their pages; "4" starts its own range, then the roman one and the decimal
        // 1 to 3 make 3.
        QTest::newRow("reorder") << QList<int> {5, 0, 1, 2, 3, 4}
                                 << QStringList {"4", "i", "ii", "1", "2", "3"} << 3;
        // With ii gone, the roman and decimal runs stay whole: 2 ranges.
        QTest::newRow("delete") << QList<int> {0, 2, 3, 4, 5}
                                << QStringList {"i", "1", "2", "3", "4"} << 2;
        // The repeated "1" must restart numbering, splitting the decimal run: i–ii, 1, 1–4.
        QTest::newRow("duplicate") << QList<int> {0, 1, 2, 2, 3, 4, 5}
                                   << QStringList {"i", "ii", "1", "1", "2", "3", "4"} << 3;
        // A blank inside a range takes the next number and pushes the later ones on: 1 to 5 stays
        // one range.
        QTest::newRow("blank inside a range")
            << QList<int> {0, 1, 2, 3, -1, 4, 5} << QStringList {"i", "ii", "1", "2", "3", "4", "5"}
            << 2;
        // A blank after ii continues its roman range as iii.
        QTest::newRow("blank at the end of a range")
            << QList<int> {0, 1, -1, 2, 3, 4, 5}
            << QStringList {"i", "ii", "iii", "1", "2", "3", "4"} << 2;
        // A blank first joins the range after it, becoming i.
        QTest::newRow("blank first") << QList<int> {-1, 0, 1, 2, 3, 4, 5}
                                     << QStringList {"i", "ii", "iii", "1", "2", "3", "4"} << 2;
        // The moved page keeps "2" and the blank after it takes "3", while pages 4 and 5 keep "3"
        // and "4": four ranges.
        QTest::newRow("blank after a moved page: only its own range shifts")
            << QList<int> {3, -1, 0, 1, 2, 4, 5} << QStringList {"2", "3", "i", "ii", "1", "3", "4"}
            << 4;
    }

    // The labels read back from the written /PageLabels, in as few ranges as they allow.
    void arrangedLabels()
    {
        QFETCH(QList<int>, origins);
        QFETCH(QStringList, labels);
        QFETCH(int, ranges);
        auto document = PdfDocument::load(makeOutlinedPdf());
        const PageLabels arranged = PageLabels::read(document).arranged(origins);
        QCOMPARE(arranged.texts(), labels);

        // A fresh plain document with one page per origin, so the written labels cover exactly its
        // pages.
        auto written = PdfDocument::load(makePdf(int(origins.size())));
        arranged.write(written);
        const QByteArray bytes = written.save();
        QCOMPARE(qpdfPageLabels(bytes), labels);
        QCOMPARE(qpdfCheckProblems(bytes), QString());
        // /Nums holds a start index and a label dictionary per range, hence twice the range count.
        QCOMPARE(written.qpdf().getRoot().getKey("/PageLabels").getKey("/Nums").getArrayNItems(),
            2 * ranges);
    }

    // A document without labels keeps none through its page operations.
    void plainNumbersWriteNoLabels()
    {
        auto document = PdfDocument::load(makePdf(3));
        const PageLabels labels = PageLabels::read(document);
        QVERIFY(!labels.isFromDocument());
        // Without document labels, pages keep their position numbers (page 2 stays "3", page 0
        // stays "1") and the blank continues as "4".
        QCOMPARE(labels.arranged({2, -1, 0}).texts(), (QStringList {"3", "4", "1"}));
        labels.arranged({2, -1, 0}).write(document);
        // Labels that were never in the document are not written, even after rearranging.
        QVERIFY(!document.qpdf().getRoot().hasKey("/PageLabels"));
    }
};

QTEST_GUILESS_MAIN(TestPageLabels)
#include "tst_page_labels.moc"
