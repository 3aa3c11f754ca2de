// The page indicator in the toolbar and moving through the document: what it shows after every
// kind of page change, going to a typed page, the go-to key and the viewer's page keys.

#include "editor_host.h"

#include "outline_fixtures.h"
#include "pdf_fixtures.h"
#include "screens/editor_actions.h"

#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/page_commands.h"
#include "services/document_controller.h"
#include "widgets/app_toast.h"
#include "widgets/page_indicator.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_view.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;
using namespace std::chrono_literals;

namespace {

// "12 / 30" as the indicator shows it.
QString shown(const PageIndicator &indicator)
{
    return indicator.field()->text() + QLatin1Char(' ')
        + indicator.findChild<QLabel *>(QStringLiteral("pageCount"))->text();
}

} // namespace

class TestEditorNavigation : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorHost> host;

    EditorScreen &editor() { return *host->editor; }
    PageIndicator &indicator() { return *editor().pageIndicator(); }

    // Opens a document of pageCount pages and waits for its viewer.
    void open(int pageCount)
    {
        QVERIFY(awaitDone(editor().documents().loadBytes(
            makePdf(pageCount), QStringLiteral("a.pdf"), std::nullopt)));
        QTRY_COMPARE(editor().viewerController().pageCount(), pageCount);
        AppToast::dismissAll();
    }

    void showPage(int page)
    {
        editor().viewerController().jumpToPage(PageIndex::fromNumber(page));
        QTRY_COMPARE(editor().runner().currentPage(), PageIndex::fromNumber(page));
    }

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        AppToast::dismissAll();
        host = std::make_unique<EditorHost>();
        // No page previews: these documents run to 1500 pages, and a render still running when
        // the test program ends would be reported as a leak. Set, not triggered: the action stays
        // disabled until a document is open.
        host->editor->actions().action(EditorCommand::toggleThumbnails)->setChecked(false);
        host->window.resize(1000, 700);
    }

    void cleanup()
    {
        host.reset();
        AppToast::dismissAll();
    }

    void hiddenWithoutDocument()
    {
        QVERIFY(!indicator().isVisible());
        open(3);
        QTRY_VERIFY(indicator().isVisible());
        QCOMPARE(shown(indicator()), QStringLiteral("1 / 3"));
        QVERIFY(awaitDone(editor().documents().closeDocument()));
        QTRY_VERIFY(!indicator().isVisible());
    }

    // Scrolling, a jump from elsewhere and going back to the top all show in the indicator.
    void followsTheViewer()
    {
        open(30);
        showPage(12);
        QCOMPARE(shown(indicator()), QStringLiteral("12 / 30"));

        QScrollBar *bar = editor().viewer()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_COMPARE(shown(indicator()), QStringLiteral("30 / 30"));
        bar->setValue(0);
        QTRY_COMPARE(shown(indicator()), QStringLiteral("1 / 30"));
    }

    // Edits that delete or insert pages before the current page: the indicator shows the page
    // the view comes back to and the new count, before and after the new viewer caught up.
    void followsEdits_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("count");
        QTest::newRow("delete two before") << "delete" << 8;
        QTest::newRow("insert one before") << "insert" << 11;
    }

    void followsEdits()
    {
        QFETCH(QString, edit);
        QFETCH(int, count);
        open(10);
        showPage(4);
        editor().runner().setPageRestoreDelay(1h);
        if (edit == QLatin1String("delete"))
            QVERIFY(awaitDone(editor().pages().deleteSelection({PageIndex(0), PageIndex(1)})));
        else
            QVERIFY(awaitDone(editor().pages().insertBlankAfter(PageIndex(0))));
        QCOMPARE(editor().document().versionCount(), 2);
        const std::optional<PageIndex> restored = editor().runner().pendingRestorePage();
        QVERIFY(restored);
        const QString expected = QStringLiteral("%1 / %2").arg(restored->number()).arg(count);
        QTRY_COMPARE(shown(indicator()), expected);
        QTRY_COMPARE(editor().viewerController().pageCount(), count);
        QTRY_COMPARE(editor().viewerController().currentPage(), restored);
        QCOMPARE(shown(indicator()), expected);
    }

    // Enter goes to a page of the document; anything else puts the current page back.
    void goTo_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page");
        QTest::newRow("a page") << "17" << 17;
        QTest::newRow("the first") << "1" << 1;
        QTest::newRow("the last") << "30" << 30;
        QTest::newRow("spaces around") << " 9 " << 9;
        QTest::newRow("zero") << "0" << 5;
        QTest::newRow("past the end") << "31" << 5;
        QTest::newRow("far past the end") << "3001" << 5;
        QTest::newRow("negative") << "-2" << 5;
        QTest::newRow("letters") << "abc" << 5;
        QTest::newRow("a fraction") << "2.5" << 5;
        QTest::newRow("empty") << "" << 5;
    }

    void goTo()
    {
        QFETCH(QString, typed);
        QFETCH(int, page);
        open(30);
        showPage(5);

        QTest::keyClick(&host->window, Qt::Key_G, Qt::ControlModifier);
        QLineEdit *field = indicator().field();
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->selectedText(), QStringLiteral("5"));
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);

        QTRY_COMPARE(editor().runner().currentPage(), PageIndex::fromNumber(page));
        QCOMPARE(
            editor().viewerController().currentPage(), std::optional(PageIndex::fromNumber(page)));
        QCOMPARE(shown(indicator()), QStringLiteral("%1 / 30").arg(page));
        QVERIFY(toastsIn(host->window).isEmpty());
    }

    // A document that labels its pages shows the label with the number, and goes to a typed
    // label as well as to a page number (a label first: "1" is the page labelled 1).
    void goToLabel_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("reads");
        QTest::newRow("a roman label") << "ii" << 2 << "ii (2 / 6)";
        QTest::newRow("a label in another case") << "I" << 1 << "i (1 / 6)";
        QTest::newRow("a number that is a label") << "3" << 5 << "3 (5 / 6)";
        QTest::newRow("a number that is no label") << "6" << 6 << "4 (6 / 6)";
        QTest::newRow("neither") << "vii" << 4 << "2 (4 / 6)";
    }

    void goToLabel()
    {
        QFETCH(QString, typed);
        QFETCH(int, page);
        QFETCH(QString, reads);
        QVERIFY(awaitDone(editor().documents().loadBytes(
            makeOutlinedPdf(), QStringLiteral("labelled.pdf"), std::nullopt)));
        QTRY_COMPARE(editor().viewerController().pageCount(), 6);
        showPage(4);
        QTRY_COMPARE(indicator().text(), QStringLiteral("2 (4 / 6)"));

        indicator().focusField();
        QTest::keyClicks(indicator().field(), typed);
        QTest::keyClick(indicator().field(), Qt::Key_Return);
        QTRY_COMPARE(editor().runner().currentPage(), PageIndex::fromNumber(page));
        QTRY_COMPARE(indicator().text(), reads);
    }

    // What is typed and then abandoned (Escape, another control) does not stay in the field.
    void abandonedInputGoesBack()
    {
        open(30);
        showPage(5);
        indicator().focusField();
        QTest::keyClicks(indicator().field(), QStringLiteral("12"));
        QTest::keyClick(indicator().field(), Qt::Key_Escape);
        QCOMPARE(indicator().field()->text(), QStringLiteral("5"));

        indicator().focusField();
        QTest::keyClicks(indicator().field(), QStringLiteral("12"));
        editor().viewer()->setFocus();
        QTRY_COMPARE(indicator().field()->text(), QStringLiteral("5"));
        QCOMPARE(editor().runner().currentPage(), PageIndex::fromNumber(5));
    }

    void viewerKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("home") << int(Qt::Key_Home) << 7 << 1;
        QTest::newRow("end") << int(Qt::Key_End) << 7 << 20;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 7 << 8;
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 7 << 6;
        QTest::newRow("page up on the first") << int(Qt::Key_PageUp) << 1 << 1;
        QTest::newRow("page down on the last") << int(Qt::Key_PageDown) << 20 << 20;
    }

    void viewerKeys()
    {
        QFETCH(int, key);
        QFETCH(int, from);
        QFETCH(int, to);
        open(20);
        showPage(from);
        editor().viewer()->setFocus();
        QTest::keyClick(editor().viewer(), Qt::Key(key));
        QTRY_COMPARE(editor().runner().currentPage(), PageIndex::fromNumber(to));
        QCOMPARE(shown(indicator()), QStringLiteral("%1 / 20").arg(to));
    }
};

QTEST_MAIN(TestEditorNavigation)
#include "tst_editor_navigation.moc"
