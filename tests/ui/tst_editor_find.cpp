// Find in the document: how text is matched (case, white space, line breaks, rotated and cropped
// pages), and the find bar in the editor: progressive results, cancellation, next and previous,
// no text, closing, and marking a match.

#include "complex_page_fixtures.h"
#include "editor_host.h"
#include "markup_fixtures.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "pdf_tool_checks.h"

#include "pdf/document_search.h"
#include "pdf/page_painter.h"
#include "pdf/text_lines.h"
#include "pdf/text_search.h"
#include "screens/document_commands.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "screens/find_commands.h"
#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "widgets/app_toast.h"
#include "widgets/find_bar.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_view.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// pdftotext -bbox's box of every word of page 1: displayed frame, points from the top-left.
QByteArray textPages(const QList<QStringList> &pages)
{
    QList<TextPage> list;
    for (const QStringList &lines : pages)
        list.append(TextPage {.lines = lines});
    return textDocument(list);
}

} // namespace

class TestEditorFind : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorHost> host;

    EditorScreen &editor() { return *host->editor; }
    FindBar &bar() { return *editor().findBar(); }

    void open(const QByteArray &bytes)
    {
        QVERIFY(awaitDone(
            editor().documents().loadBytes(bytes, QStringLiteral("a.pdf"), std::nullopt)));
        QTRY_VERIFY(editor().viewerController().pageCount() > 0);
        AppToast::dismissAll();
    }

    // Ctrl+F and typing, as the user does.
    void find(const QString &query)
    {
        QTest::keyClick(&host->window, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(bar().field()->hasFocus());
        QTest::keyClicks(bar().field(), query);
    }

    void waitForSearch() { QTRY_VERIFY(!editor().find().isSearching()); }

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        AppToast::dismissAll();
        host = std::make_unique<EditorHost>();
        host->window.resize(1000, 700);
        // No page previews: these documents run to 1500 pages, and a render still running when
        // the test program ends would be reported as a leak. Set, not triggered: the action stays
        // disabled until a document is open.
        host->editor->actions().action(EditorCommand::toggleThumbnails)->setChecked(false);
    }

    void cleanup()
    {
        host.reset();
        AppToast::dismissAll();
    }

    // ---- Matching one page's text ----

    void matching_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QStringList>("found"); // each match's text
        QTest::addColumn<QList<int>>("lineCounts"); // rectangles of each match

        const QStringList fox {QStringLiteral("The Quick Brown Fox"),
            QStringLiteral("jumps over the lazy dog"), QStringLiteral("THE END")};
        QTest::newRow("case folded")
            << fox << "quick BROWN" << false << QStringList {"Quick Brown"} << QList<int> {1};
        QTest::newRow("case kept, missing")
            << fox << "quick" << true << QStringList {} << QList<int> {};
        QTest::newRow("case kept, found")
            << fox << "Quick" << true << QStringList {"Quick"} << QList<int> {1};
        QTest::newRow("runs of white space") << fox << "  quick \t  brown  " << false
                                             << QStringList {"Quick Brown"} << QList<int> {1};
        QTest::newRow("across a line break") << fox << "brown fox jumps" << false
                                             << QStringList {"Brown Fox jumps"} << QList<int> {2};
        QTest::newRow("across two line breaks")
            << fox << "dog the" << false << QStringList {"dog THE"} << QList<int> {2};
        QTest::newRow("every occurrence")
            << fox << "the" << false << QStringList {"The", "the", "THE"} << QList<int> {1, 1, 1};
        QTest::newRow("not overlapping") << QStringList {QStringLiteral("aaaa")} << "aa" << false
                                         << QStringList {"aa", "aa"} << QList<int> {1, 1};
        QTest::newRow("blank query") << fox << "   " << false << QStringList {} << QList<int> {};
        QTest::newRow("not there") << fox << "cat" << false << QStringList {} << QList<int> {};
    }

    void matching()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, query);
        QFETCH(bool, caseSensitive);
        QFETCH(QStringList, found);
        QFETCH(QList<int>, lineCounts);

        const QList<TextLine> text = textLines(textPages({lines}), 0);
        const QList<TextMatch> matches
            = findText(text, query, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
        QStringList texts;
        QList<int> counts;
        for (const TextMatch &match : matches) {
            texts.append(match.text);
            counts.append(int(match.pieces.size()));
        }
        QCOMPARE(texts, found);
        QCOMPARE(counts, lineCounts);
    }

    // A whole word's rectangle is where pdftotext -bbox puts the word, whatever the page's
    // rotation and crop box; part of a word gets part of its box.
    void rectangles_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QPointF>("cropOffset");
        QTest::addColumn<bool>("upright"); // the text reads upright on the turned page
        QTest::newRow("upright") << 0 << QPointF() << false;
        QTest::newRow("crop box offset") << 0 << QPointF(50, 80) << false;
        QTest::newRow("turned 90") << 90 << QPointF() << false;
        QTest::newRow("turned 90, read upright") << 90 << QPointF(20, 10) << true;
        QTest::newRow("turned 180, cropped") << 180 << QPointF(30, 40) << false;
        QTest::newRow("turned 270, read upright") << 270 << QPointF() << true;
    }

    void rectangles()
    {
        QFETCH(int, rotation);
        QFETCH(QPointF, cropOffset);
        QFETCH(bool, upright);
        const QByteArray pdf = textDocument({TextPage {.rotation = rotation,
            .cropOffset = cropOffset,
            .lines = {QStringLiteral("alpha Papyrion omega")},
            .upright = upright}});
        const QList<TextLine> lines = textLines(pdf, 0);
        const QList<TextMatch> whole
            = findText(lines, QStringLiteral("papyrion"), Qt::CaseInsensitive);
        QCOMPARE(whole.size(), 1);
        QCOMPARE(whole.first().pieces.size(), 1);

        const PageInfo shape = PdfService::inspect(pdf).pages.first();
        const QSizeF size(shape.width, shape.height);
        const QRectF onPage = whole.first().pieces.first().bounds;
        const QRectF displayed = QRectF(toDisplayedFrame(onPage.topLeft(), size, rotation),
            toDisplayedFrame(onPage.bottomRight(), size, rotation))
                                     .normalized();
        QRectF expected;
        for (const ToolWord &word : pdftotextWords(pdf)) {
            if (word.page == 0 && word.text == QLatin1String("Papyrion"))
                expected = word.box;
        }
        QVERIFY(!expected.isNull());
        const auto near = [](double a, double b) { return std::abs(a - b) < 1.0; };
        QVERIFY2(near(displayed.left(), expected.left())
                && near(displayed.right(), expected.right())
                && near(displayed.top(), expected.top())
                && near(displayed.bottom(), expected.bottom()),
            qPrintable(QStringLiteral("ours %1; pdftotext %2")
                           .arg(rectText(displayed), rectText(expected))));

        // "pyr" is characters 2 … 4 of "Papyrion": its own letters' part of the word's box.
        const QList<TextMatch> part = findText(lines, QStringLiteral("pyr"), Qt::CaseInsensitive);
        QCOMPARE(part.size(), 1);
        const QRectF inner = part.first().pieces.first().bounds;
        QVERIFY(onPage.contains(inner));
        const bool acrossX = lines.first().rotation % 180 == 0;
        const double ratio
            = acrossX ? inner.width() / onPage.width() : inner.height() / onPage.height();
        const auto width = [](const char *text) {
            return PagePainter::textWidth(QString::fromLatin1(text), PdfFont::helvetica, 12);
        };
        const double letters = width("pyr") / width("Papyrion");
        QVERIFY2(std::abs(ratio - letters) < 0.02,
            qPrintable(QStringLiteral("%1, the letters' share %2").arg(ratio).arg(letters)));
    }

    // ---- The editor ----

    void nextAndPreviousWrap()
    {
        open(textPages({{QStringLiteral("one needle here")}, {QStringLiteral("nothing")},
            {QStringLiteral("a needle"), QStringLiteral("and a Needle")}, {QStringLiteral("x")}}));
        find(QStringLiteral("needle"));
        waitForSearch();
        QCOMPARE(editor().find().matches().size(), 3);
        QCOMPARE(bar().status()->text(), QStringLiteral("1 of 3"));

        const QList<QPair<int, QString>> steps {{Qt::NoModifier, "2 of 3"},
            {Qt::NoModifier, "3 of 3"}, {Qt::NoModifier, "1 of 3"}, {Qt::ShiftModifier, "3 of 3"},
            {Qt::ShiftModifier, "2 of 3"}};
        const QList<int> pages {3, 3, 1, 3, 3};
        for (int i = 0; i < steps.size(); ++i) {
            QTest::keyClick(
                bar().field(), Qt::Key_Return, Qt::KeyboardModifiers(steps.at(i).first));
            QCOMPARE(bar().status()->text(), steps.at(i).second);
            QTRY_COMPARE(editor().runner().currentPage(), PageIndex::fromNumber(pages.at(i)));
        }
        // The platform's find-next and find-previous keys do the same.
        editor().actions().action(EditorCommand::findNext)->trigger();
        QCOMPARE(bar().status()->text(), QStringLiteral("3 of 3"));
        editor().actions().action(EditorCommand::findPrevious)->trigger();
        QCOMPARE(bar().status()->text(), QStringLiteral("2 of 3"));
    }

    // The match nearest after the page in view is the first shown.
    void startsFromThePageInView()
    {
        open(makePdf(12));
        editor().viewerController().jumpToPage(PageIndex::fromNumber(9));
        QTRY_COMPARE(editor().runner().currentPage(), PageIndex::fromNumber(9));
        find(QStringLiteral("page 1"));
        waitForSearch();
        // Page 1, 10, 11 and 12; the current one is "Page 10".
        QCOMPARE(editor().find().matches().size(), 4);
        QCOMPARE(bar().status()->text(), QStringLiteral("2 of 4"));
        QCOMPARE(editor().find().currentMatch()->page, PageIndex(9));
    }

    void caseSwitch()
    {
        open(textPages({{QStringLiteral("Alpha alpha ALPHA")}}));
        find(QStringLiteral("alpha"));
        waitForSearch();
        QCOMPARE(bar().status()->text(), QStringLiteral("1 of 3"));
        bar().findChild<QToolButton *>(QStringLiteral("findCaseSwitch"))->click();
        waitForSearch();
        QCOMPARE(bar().status()->text(), QStringLiteral("1 of 1"));
        QCOMPARE(editor().find().currentMatch()->text, QStringLiteral("alpha"));
    }

    // Results arrive while the search goes on, and a new query drops the old search at once:
    // nothing it found shows afterwards, even when it goes on reading after the new one started.
    void progressiveAndCancelled()
    {
        open(makePdf(1500));
        FindCommands &commands = editor().find();
        // Every search waits after its first 10 pages until the test has looked.
        const auto gate = std::make_shared<PageGate>(10);
        const auto openOnExit = qScopeGuard([&gate] { gate->open(); });
        commands.setSearchGate(gate);
        commands.search(QStringLiteral("page"));
        QTRY_COMPARE(commands.matches().size(), 10);
        QVERIFY(commands.isSearching());
        QCOMPARE(bar().status()->text(), QStringLiteral("1 of 10"));

        commands.search(QStringLiteral("page 7"));
        QVERIFY(commands.matches().isEmpty());
        gate->open();
        waitForSearch();
        QStringList pages;
        for (const FindMatch &match : commands.matches()) {
            QVERIFY(match.text.compare(QLatin1String("page 7"), Qt::CaseInsensitive) == 0);
            pages.append(QString::number(match.page.number()));
        }
        // 7, 70 … 79 and 700 … 799.
        QCOMPARE(pages.size(), 111);
        QCOMPARE(pages.first(), QStringLiteral("7"));
        QCOMPARE(bar().isVisible(), false); // searching from the command needs no bar
    }

    void noText()
    {
        open(textDocument({TextPage {}, TextPage {}}));
        find(QStringLiteral("anything"));
        waitForSearch();
        QCOMPARE(bar().status()->text(),
            QStringLiteral("No text to search in this document. If it is a scan, use OCR first."));
    }

    // A page too complex to read is skipped: the others are searched, and the finished search
    // names it once in its status.
    void skipsATooComplexPage()
    {
        open(makeLaughsPdf());
        find(QStringLiteral("Page"));
        QTRY_VERIFY_WITH_TIMEOUT(!editor().find().isSearching(), 40000);
        QList<int> pages;
        for (const FindMatch &match : editor().find().matches())
            pages.append(match.page.number());
        QCOMPARE(pages, QList<int>({1, 3}));
        QCOMPARE(editor().find().skippedPages(), QList<PageIndex>({PageIndex(1)}));
        QCOMPARE(bar().status()->text(),
            QStringLiteral("1 of 2. Page 2 is too complex to read in full and was skipped."));
    }

    void noMatches()
    {
        open(makePdf(3));
        find(QStringLiteral("zebra"));
        waitForSearch();
        QCOMPARE(bar().status()->text(), QStringLiteral("No matches"));
        QVERIFY(!editor().find().currentMatch());
    }

    void escapeCloses()
    {
        open(makePdf(3));
        find(QStringLiteral("page"));
        waitForSearch();
        QCOMPARE(editor().find().matches().size(), 3);
        QTest::keyClick(bar().field(), Qt::Key_Escape);
        QVERIFY(bar().isHidden());
        QVERIFY(editor().find().matches().isEmpty());
        QVERIFY(editor().find().query().isEmpty());
        QVERIFY(editor().viewer()->hasFocus());
    }

    // The current match is the selection the markup commands mark.
    void highlightTheMatch()
    {
        open(textPages({{QStringLiteral("first page")},
            {QStringLiteral("intro"), QStringLiteral("the word to mark"), QStringLiteral("end")}}));
        find(QStringLiteral("to mark"));
        waitForSearch();
        QCOMPARE(editor().markup().selectedText(), QStringLiteral("to mark"));
        QCOMPARE(editor().markup().selectedTextPage(), std::optional(PageIndex(1)));
        QVERIFY(awaitDone(
            editor().markup().markSelection(MarkupKind::highlight, QStringLiteral("Highlight"))));
        QCOMPARE(editor().document().versionCount(), 2);
        QCOMPARE(PdfService::inspect(editor().document().bytes()).annotationCount, 1);
        // The new version is searched again.
        QTRY_COMPARE(editor().find().matches().size(), 1);
    }
};

QTEST_MAIN(TestEditorFind)
#include "tst_editor_find.moc"
