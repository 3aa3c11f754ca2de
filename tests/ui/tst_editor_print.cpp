// Printing: the document as currently edited, printed through QPrinter to a PDF file, has the
// document's pages in their orientation, each looking like the page on screen; page ranges,
// copies, the dialog's answer and Cancel.

#include "complex_page_fixtures.h"
#include "editor_host.h"
#include "markup_fixtures.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "task_outcome.h"

#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "screens/page_commands.h"
#include "screens/print_commands.h"
#include "services/document_controller.h"
#include "widgets/app_toast.h"
#include "widgets/pdf_viewer_controller.h"

#include <QAction>
#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// An unreadable or absent file gives empty bytes, which dialogChoices reads as "nothing was
// printed".
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The share of pixels that differ by more than tolerance in a channel; 1 when the sizes differ.
double differingShare(const QImage &a, const QImage &b, int tolerance = 64)
{
    // A null first image, or one of a different size, counts as entirely different.
    if (a.size() != b.size() || a.isNull())
        return 1;
    // Both images are brought to one format so that pixel() returns comparable RGB values.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            // A pixel differs when any one channel moves by more than the tolerance. For example,
            // with the default of 64, (255, 255, 255) against (200, 255, 255) does not differ, but
            // against (180, 255, 255) it does.
            if (std::abs(qRed(p) - qRed(q)) > tolerance
                || std::abs(qGreen(p) - qGreen(q)) > tolerance
                || std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++differing;
        }
    }
    // The share is the differing count over the pixel count, such as 50 of 10 000 giving 0.005.
    // The product is taken in 64 bits.
    return double(differing) / (qint64(x.width()) * x.height());
}

} // namespace

class TestEditorPrint : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorHost> host;
    std::unique_ptr<QTemporaryDir> files;

    EditorScreen &editor() { return *host->editor; }

    // The document is loaded without a file path, so the printed bytes can only come from the
    // document in memory.
    void open(const QByteArray &bytes)
    {
        QVERIFY(awaitDone(
            editor().documents().loadBytes(bytes, QStringLiteral("a.pdf"), std::nullopt)));
        QTRY_VERIFY(editor().viewerController().pageCount() > 0);
        AppToast::dismissAll();
    }

    // A PDF printer writing to out.pdf on US Letter paper with no margins.
    void setUp(QPrinter &printer)
    {
        // Every test writes to the same out.pdf in the test's temporary directory, which printed()
        // reads back.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(files->filePath(QStringLiteral("out.pdf")));
        printer.setPageSize(QPageSize(QPageSize::Letter));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        printer.setFullPage(true);
        // This is set after the HighResolution constructor and overrides its resolution.
        printer.setResolution(100);
    }

    QByteArray printed() { return readBytes(files->filePath(QStringLiteral("out.pdf"))); }

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        AppToast::dismissAll();
        files = std::make_unique<QTemporaryDir>();
        host = std::make_unique<EditorHost>();
    }

    void cleanup()
    {
        host.reset();
        AppToast::dismissAll();
    }

    // Portrait, landscape, and portrait pages turned by /Rotate: each prints on paper turned its
    // way and looks like the page as shown.
    void printsWhatIsShown()
    {
        // This covers a portrait page, a landscape page, and two pages turned by /Rotate (one of
        // them marked upright by the fixture).
        const QList<TextPage> pages {
            TextPage {.lines = {QStringLiteral("Portrait page"), QStringLiteral("second line")}},
            TextPage {.width = 792, .height = 612, .lines = {QStringLiteral("Landscape page")}},
            TextPage {.rotation = 90, .lines = {QStringLiteral("Turned page")}},
            TextPage {.rotation = 270, .lines = {QStringLiteral("Turned back")}, .upright = true},
        };
        const QByteArray document = textDocument(pages);
        open(document);
        QPrinter printer(QPrinter::HighResolution);
        setUp(printer);
        const TaskOutcome<bool> outcome = awaitTask(editor().printing().printTo(printer));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        // The task must finish without error and report true.
        QCOMPARE(*outcome.value, true);

        const QByteArray out = printed();
        // The printed file must have as many pages as the document.
        QCOMPARE(pageTexts(out).size(), 4);
        for (int i = 0; i < pages.size(); ++i) {
            const QImage expected = renderPage(document, i, 50);
            const QImage actual = renderPage(out, i, 50);
            // Each printed page must keep the rendered page's orientation, and under 1 % of its
            // pixels may differ at 50 dpi.
            QCOMPARE(actual.width() > actual.height(), expected.width() > expected.height());
            const double share = differingShare(expected, actual);
            QVERIFY2(share < 0.01,
                qPrintable(
                    QStringLiteral("page %1: %2 of the pixels differ").arg(i + 1).arg(share)));
        }
    }

    // The version on screen is printed, not the file as last saved.
    void printsTheCurrentVersion()
    {
        open(makePdf(3));
        // Deleting the first of three pages makes a second version with two pages.
        QVERIFY(awaitDone(editor().pages().deleteSelection({PageIndex(0)})));
        QCOMPARE(editor().document().versionCount(), 2);
        QPrinter printer(QPrinter::HighResolution);
        setUp(printer);
        QCOMPARE(awaitTask(editor().printing().printTo(printer)).value, true);
        QCOMPARE(pageTexts(printed()).size(), 2);
        // The first printed page must match the first page of the edited document in size.
        QCOMPARE(renderPage(printed(), 0, 50).size(),
            renderPage(editor().document().bytes(), 0, 50).size());
    }

    // A page too complex to draw prints as the sentence the viewer shows, within its bound; the
    // pages around it print as they are.
    void tooComplexPagePrintsItsPlaceholder()
    {
        const QByteArray document = makeLaughsPdf();
        open(document);
        QPrinter printer(QPrinter::HighResolution);
        setUp(printer);
        const TaskOutcome<bool> outcome = awaitTask(editor().printing().printTo(printer));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        const QByteArray out = printed();
        // The middle page prints its placeholder sentence as text, while the other two pages carry
        // no text.
        QCOMPARE(pageTexts(out),
            (QStringList {QString(), "Page 2 is too complex to show in full.", QString()}));
        // The third page must look as it does in the source document.
        QVERIFY(differingShare(renderPage(document, 2, 50), renderPage(out, 2, 50)) < 0.01);
    }

    // The dialog's range and copies; the current page; a cancelled dialog prints nothing.
    void dialogChoices_data()
    {
        QTest::addColumn<int>("range"); // QPrinter::PrintRange
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("pages"); // printed; -1 = no file
        // From and to of 0 mean no bound, so all five pages print.
        QTest::newRow("all") << int(QPrinter::AllPages) << 0 << 0 << 1 << true << 5;
        QTest::newRow("a range") << int(QPrinter::PageRange) << 2 << 4 << 1 << true << 3;
        // The range is cut at the last page: pages 4 and 5.
        QTest::newRow("range past the end") << int(QPrinter::PageRange) << 4 << 9 << 1 << true << 2;
        // Copies repeat the whole range in order: 1, 2, 1, 2.
        QTest::newRow("two copies") << int(QPrinter::PageRange) << 1 << 2 << 2 << true << 4;
        // The view is moved to page 3 below, so only that page prints.
        QTest::newRow("current page") << int(QPrinter::CurrentPage) << 0 << 0 << 1 << true << 1;
        QTest::newRow("dialog cancelled") << int(QPrinter::AllPages) << 0 << 0 << 1 << false << -1;
    }

    void dialogChoices()
    {
        QFETCH(int, range);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, copies);
        QFETCH(bool, accepted);
        QFETCH(int, pages);
        open(makePdf(5));
        editor().viewerController().jumpToPage(PageIndex::fromNumber(3));
        QTRY_COMPARE(editor().runner().currentPage(), PageIndex::fromNumber(3));
        int offered = 0;
        // The dialog is replaced by a callback that records the page count offered, fills in the
        // printer, and answers with the row's choice.
        editor().printing().setPrintDialog([&](QPrinter &printer, int pageCount, QWidget *) {
            offered = pageCount;
            setUp(printer);
            printer.setPrintRange(QPrinter::PrintRange(range));
            printer.setFromTo(from, to);
            printer.setCopyCount(copies);
            return accepted;
        });
        editor().actions().action(EditorCommand::print)->trigger();
        QCOMPARE(offered, 5);
        if (pages < 0) {
            // With no task to wait for, a fixed pause gives any stray print time to appear before
            // the file is checked for absence.
            QTest::qWait(200);
            QVERIFY(printed().isEmpty());
            return;
        }
        // The test waits until the runner is idle and the file has content.
        QTRY_VERIFY(!editor().runner().isBusy() && !printed().isEmpty());
        QList<int> expected; // 0-based document pages, in print order
        if (range == QPrinter::CurrentPage) {
            expected = {2};
        } else {
            // The expected order is built the way the rows describe, with the upper bound cut to
            // page 5.
            const int first = from > 0 ? from : 1;
            const int last = to > 0 ? std::min(to, 5) : 5;
            for (int copy = 0; copy < copies; ++copy)
                for (int page = first; page <= last; ++page)
                    expected.append(page - 1);
        }
        QCOMPARE(expected.size(), pages);
        const QByteArray out = printed();
        QCOMPARE(pageTexts(out).size(), pages);
        // Every printed page is an image of the page it should be, and of no other.
        const QByteArray document = editor().document().bytes();
        for (int i = 0; i < pages; ++i) {
            const QImage actual = renderPage(out, i, 50);
            QVERIFY(differingShare(renderPage(document, expected.at(i), 50), actual) < 0.01);
            // The next page in a cycle (page 5 wraps to page 1) must differ, so a page that
            // matches every page cannot pass.
            const int other = (expected.at(i) + 1) % 5;
            QVERIFY(differingShare(renderPage(document, other, 50), actual) > 0);
        }
    }

    // Cancel in the busy overlay stops the print and says so.
    void cancel()
    {
        // Forty pages at 300 dpi give a job that is still running when the cancel request arrives.
        open(makePdf(40));
        editor().printing().setPrintDialog([&](QPrinter &printer, int, QWidget *) {
            setUp(printer);
            printer.setResolution(300);
            return true;
        });
        editor().actions().action(EditorCommand::print)->trigger();
        QTRY_VERIFY(editor().runner().isBusy());
        editor().runner().requestCancel();
        QTRY_VERIFY(!editor().runner().isBusy());
        // Cancelling ends the busy state and leaves exactly one info toast.
        QCOMPARE(toastsIn(host->window), QStringList {QStringLiteral("Info. Printing cancelled.")});
    }
};

QTEST_MAIN(TestEditorPrint)
#include "tst_editor_print.moc"
