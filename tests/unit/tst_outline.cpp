// The outline as a tree: read, changed as a bookmarks panel changes it (rename, move, nest,
// delete, add), written and read back.
#include "outline_fixtures.h"
#include "pdf_checks.h"

#include "pdf/outline.h"
#include "pdf/pdf_document.h"

#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// Title, 1-based page or "none", and "+" for an open entry; two spaces per level.
void flatten(const QList<OutlineItem> &items, int depth, QStringList &lines)
{
    for (const OutlineItem &item : items) {
        lines.append(QString(depth * 2, ' ') + item.title + ": "
            + (item.page ? QString::number(item.page->number()) : QStringLiteral("none"))
            + (item.open ? "+" : ""));
        flatten(item.children, depth + 1, lines);
    }
}

QStringList lines(const QList<OutlineItem> &items)
{
    QStringList result;
    flatten(items, 0, result);
    return result;
}

} // namespace

class TestOutline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editedOutlineReadsBack()
    {
        auto document = PdfDocument::load(makeOutlinedPdf());
        QList<OutlineItem> items = readOutline(document);
        QCOMPARE(lines(items),
            (QStringList {"Cover: 1", "Preface: 2", "Chapter 1: 3", "  Section 1.1: 4",
                "  Section 1.2: 5", "Chapter 2: 6", "Website: none"}));

        items[3].title = QStringLiteral("Chapter Two — Ünïcode"); // rename
        items[3].children.append(items[2].children.takeLast()); // Section 1.2 into Chapter 2
        items[3].open = true;
        items[2].page = PageIndex(1); // Chapter 1 now starts on page 2
        items.removeAt(1); // delete Preface
        OutlineItem added;
        added.title = QStringLiteral("Appendix");
        added.page = PageIndex(5);
        items.append(added);
        writeOutline(document, items);

        const QStringList expected {"Cover: 1", "Chapter 1: 2", "  Section 1.1: 4",
            "Chapter Two — Ünïcode: 6+", "  Section 1.2: 5", "Website: none", "Appendix: 6"};
        const QByteArray saved = document.save();
        auto reloaded = PdfDocument::load(saved);
        QCOMPARE(lines(readOutline(reloaded)), expected);
        QCOMPARE(qpdfCheckProblems(saved), QString());
        QStringList qpdfLines = expected;
        qpdfLines.replaceInStrings("+", "");
        QCOMPARE(qpdfOutline(saved), qpdfLines);

        // The entries keep what they had: the web address, the colour, Section 1.1's name.
        QPDFObjectHandle root = reloaded.qpdf().getRoot().getKey("/Outlines");
        QCOMPARE(root.getKey("/Count").getIntValue(), 6); // five top entries and one open child
        auto reread = readOutline(reloaded);
        QVERIFY(reread[3].entry.getKey("/A").getKey("/URI").isString());
        QCOMPARE(reread[2].children[0].entry.getKey("/C").getArrayNItems(), 3);
        QVERIFY(reread[1].children[0].entry.getKey("/A").getKey("/D").isString());
        QCOMPARE(reread[1].entry.getKey("/Count").getIntValue(), -1);

        writeOutline(reloaded, {});
        QVERIFY(!reloaded.qpdf().getRoot().hasKey("/Outlines"));
    }

    // A loop in the entries ends the branch instead of hanging.
    void loopEndsBranch()
    {
        auto document = PdfDocument::load(makeOutlinedPdf());
        QPDFObjectHandle first = document.qpdf().getRoot().getKey("/Outlines").getKey("/First");
        first.getKey("/Next").replaceKey("/Next", first);
        QCOMPARE(lines(readOutline(document)), (QStringList {"Cover: 1", "Preface: 2"}));
    }
};

QTEST_GUILESS_MAIN(TestOutline)
#include "tst_outline.moc"
