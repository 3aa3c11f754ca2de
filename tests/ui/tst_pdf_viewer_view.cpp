/*
 * Tests PdfViewerView driven through PdfViewerController. It covers load results and failure
 * kinds, and mapping clicks back to points of a page's unrotated frame under rotation, CropBox
 * offset and zoom. It also covers text selection by dragging, double-clicking and Ctrl+C, zoom
 * limits and the wheel, and jumps with current-page tracking. Further tests cover the fallback for
 * a page too complex to draw and pixel agreement with renderPage. Documents are built with
 * textDocument or makePdf, shown through show() and waited on with waitLoaded. viewportPoint and
 * shownAt turn a page point into the viewport position the tests click or drag at.
 */
#include "complex_page_fixtures.h"
#include "markup_fixtures.h"
#include "pdf/page_painter.h"
#include "pdf/pdf_library.h"
#include "pdf_fixtures.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_view.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// Two lines placed on page text at baselines 40 and 60 from x = 40, as selectsWords relies on.
const QStringList twoLines {
    QStringLiteral("Hello brave world"), QStringLiteral("Second line of text")};

// Where a point of a page's unrotated frame shows once the page is turned clockwise by
// rotation, on a page of size (width, height) before turning.
QPointF shownAt(QPointF p, QSizeF size, int rotation)
{
    // Worked example: a 400 × 500 page turned 90 shows (100, 60) at (500 − 60, 100) = (440, 100).
    // Any rotation other than 90, 180 or 270 leaves the point as it is.
    switch (rotation) {
    case 90:
        return {size.height() - p.y(), p.x()};
    case 180:
        return {size.width() - p.x(), size.height() - p.y()};
    case 270:
        return {p.y(), size.width() - p.x()};
    default:
        return p;
    }
}

struct Shown
{
    std::unique_ptr<PdfViewerView> view;
    std::unique_ptr<PdfViewerController> controller;
};

Shown show(const QByteArray &bytes, PdfViewerOptions options = {}, QSize size = {520, 640})
{
    // The controller is made first so the view can be built with its pointer.
    Shown shown {nullptr, std::make_unique<PdfViewerController>()};
    shown.view = std::make_unique<PdfViewerView>(bytes, options, shown.controller.get());
    shown.view->resize(size);
    shown.view->show();
    return shown;
}

bool waitLoaded(PdfViewerView &view)
{
    // Both waits use QTest's default timeout; false when the window is not exposed or the document
    // does not load.
    return QTest::qWaitForWindowExposed(&view) && QTest::qWaitFor([&] { return view.isLoaded(); });
}

// The viewport position of a point of page pageNumber's unrotated frame.
QPoint viewportPoint(
    const PdfViewerView &view, int pageNumber, QPointF onPage, QSizeF pageSize, int rotation)
{
    const bool turned = rotation == 90 || rotation == 270;
    // The on-screen box is the turned box, so a quarter turn swaps its sides before scaling.
    const QSizeF shownSize = turned ? pageSize.transposed() : pageSize;
    const QRect rect = view.pageRect(PageIndex::fromNumber(pageNumber));
    const QPointF shown = shownAt(onPage, pageSize, rotation);
    // Scales the turned point by the page rect's size over the shown size. A 380-point-wide box
    // drawn 260 pixels wide maps x = 190 to 130 pixels from the rect's left.
    return (QPointF(rect.topLeft())
        + QPointF(shown.x() * rect.width() / shownSize.width(),
            shown.y() * rect.height() / shownSize.height()))
        .toPoint();
}

void drag(QWidget *widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    // Four intermediate moves, so the view sees motion between press and release as with a real
    // drag.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(widget, from + (to - from) * step / 4);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

// True when some of page 2 is tinted blue, as the selection is.
bool selectionShown(PdfViewerView &view)
{
    // Only page 2's rect is grabbed, so blue elsewhere in the view is not counted.
    const QImage image = view.viewport()->grab(view.pageRect(PageIndex::fromNumber(2))).toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // A margin of 30 keeps white, grey and black text from counting as blue.
            if (colour.blue() > colour.red() + 30)
                return true;
        }
    }
    return false;
}

} // namespace

class TestPdfViewerView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The PDF library must be set up before any view loads a document.
    void initTestCase() { initialisePdfLibrary(); }

    void loadOutcome_data()
    {
        // pages is the page count expected on success and 0 for a failure. failure is only
        // compared when pages is 0.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("pages"); // 0: fails
        QTest::addColumn<PdfLoadFailure>("failure");

        const auto fixture = [](const char *name) { return readSharedFixture(name); };
        const QByteArray aes = fixture("enc_aes256_r6_unicode_pw.pdf");
        // The generated document opens with its three pages.
        QTest::newRow("generated") << makePdf(3) << QString() << 3 << PdfLoadFailure::damaged;
        QTest::newRow("recoverable damage")
            << fixture("damaged_xref_4p.pdf") << QString() << 4 << PdfLoadFailure::damaged;
        // A header without a body and an empty byte array both fail as damaged.
        QTest::newRow("not a pdf")
            << QByteArray("%PDF-1.7 nothing else") << QString() << 0 << PdfLoadFailure::damaged;
        QTest::newRow("no bytes") << QByteArray() << QString() << 0 << PdfLoadFailure::damaged;
        // The same AES document reports a missing password and a wrong password as different
        // failures, and opens with the right one.
        QTest::newRow("password missing")
            << aes << QString() << 0 << PdfLoadFailure::passwordRequired;
        QTest::newRow("password wrong")
            << aes << QStringLiteral("Password當!") << 0 << PdfLoadFailure::wrongPassword;
        QTest::newRow("unicode password")
            << aes << QStringLiteral("Password弳!") << 1 << PdfLoadFailure::damaged;
        QTest::newRow("rc4 user password")
            << fixture("enc_rc4_user_openpassword.pdf") << QStringLiteral("openpassword") << 1
            << PdfLoadFailure::damaged;
        // A document with only an owner password opens without any password.
        QTest::newRow("owner password only") << fixture("enc_aes128_owner_only_noprint.pdf")
                                             << QString() << 1 << PdfLoadFailure::damaged;
    }

    void loadOutcome()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, password);
        QFETCH(int, pages);
        QFETCH(PdfLoadFailure, failure);

        PdfViewerController controller;
        PdfViewerView view(bytes, PdfViewerOptions {password}, &controller);
        QSignalSpy loaded(&view, &PdfViewerView::documentLoaded);
        QSignalSpy failed(&view, &PdfViewerView::documentLoadFailed);
        QVERIFY(QTest::qWaitFor([&] { return loaded.size() + failed.size() > 0; }));
        // Both signals are spied for a short while longer, so a second loaded or failed signal
        // would be caught.
        QTest::qWait(20); // nothing further arrives
        if (pages > 0) {
            QCOMPARE(loaded.size(), 1);
            QCOMPARE(loaded.first().first().toInt(), pages);
            QVERIFY(failed.isEmpty());
            // After a load the controller knows the page count and starts on page 1.
            QCOMPARE(controller.pageCount(), pages);
            QCOMPARE(controller.currentPage(), std::optional(PageIndex::fromNumber(1)));
        } else {
            QCOMPARE(failed.size(), 1);
            QVERIFY(loaded.isEmpty());
            QCOMPARE(failed.first().at(0).value<PdfLoadFailure>(), failure);
            // The message sent with the failure is exactly describe() of the same failure kind.
            QCOMPARE(failed.first().at(1).toString(), PdfViewerView::describe(failure));
            // A failed load leaves the controller with no current page.
            QCOMPARE(controller.currentPage(), std::nullopt);
        }
    }

    // A click reports the page and the point in the page's unrotated frame, from the top-left of
    // its visible box, whatever the rotation, CropBox offset and zoom.
    void tapReportsPagePoint_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QPointF>("cropOffset");
        QTest::addColumn<double>("zoom");
        for (int rotation : {0, 90, 180, 270}) {
            // Each rotation is run once plain and once with a CropBox offset at zoom 2.
            QTest::addRow("rotate %d", rotation) << rotation << QPointF() << 1.0;
            QTest::addRow("rotate %d, crop offset, zoom 2", rotation)
                << rotation << QPointF(50, 30) << 2.0;
        }
    }

    void tapReportsPagePoint()
    {
        QFETCH(int, rotation);
        QFETCH(QPointF, cropOffset);
        QFETCH(double, zoom);
        // Each TextPage is {width, height, rotation, CropBox offset, lines}. The document has two
        // equal pages and opens on page 2.
        const TextPage page {400, 500, rotation, cropOffset, twoLines};
        const QByteArray bytes = textDocument({page, page});
        Shown shown = show(bytes, PdfViewerOptions {{}, PageIndex::fromNumber(2), zoom});
        PdfViewerView &view = *shown.view;
        QVERIFY(waitLoaded(view));
        QCOMPARE(view.currentPage(), std::optional(PageIndex::fromNumber(2)));

        // The visible box runs from the offset to the page's far corner: for offset (50, 30) it is
        // 350 × 470.
        const QSizeF size(400 - cropOffset.x(), 500 - cropOffset.y());
        // The page is drawn turned: its shape on screen is that of the turned box.
        const QRect rect = view.pageRect(PageIndex::fromNumber(2));
        const bool turned = rotation == 90 || rotation == 270;
        // The rect's width is the viewport width times the zoom; its aspect follows the turned
        // box.
        QCOMPARE(rect.width(), qRound(zoom * view.viewport()->width()));
        QVERIFY(qAbs(double(rect.height()) / rect.width()
                    - (turned ? size.width() / size.height() : size.height() / size.width()))
            < 0.01);

        const QPointF onPage(100, 60);
        QPoint at = viewportPoint(view, 2, onPage, size, rotation);
        // At zoom 2 the point can lie outside the viewport. Scrolling by its distance from the
        // centre brings it into view before its position is computed again.
        if (!view.viewport()->rect().contains(at)) { // zoomed in: bring the point into view
            const QPoint centre = view.viewport()->rect().center();
            view.horizontalScrollBar()->setValue(
                view.horizontalScrollBar()->value() + at.x() - centre.x());
            view.verticalScrollBar()->setValue(
                view.verticalScrollBar()->value() + at.y() - centre.y());
            at = viewportPoint(view, 2, onPage, size, rotation);
        }
        QVERIFY(view.viewport()->rect().contains(at));
        QSignalSpy taps(&view, &PdfViewerView::tapped);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(taps.size(), 1);
        QCOMPARE(taps.first().at(0).value<PageIndex>(), PageIndex::fromNumber(2));
        const QPointF reported = taps.first().at(1).toPointF();
        // Allows up to 2.5 points of rounding between the click and the reported point.
        QVERIFY2((reported - onPage).manhattanLength() < 2.5,
            qPrintable(QStringLiteral("%1,%2").arg(reported.x()).arg(reported.y())));
    }

    void tapOnRealRotatedPage()
    {
        // Every page: 538 × 718 visible box from a CropBox offset by 37 points, /Rotate 90.
        const QByteArray bytes = readSharedFixture(QStringLiteral("rot90_cropbox_offset_53p.pdf"));
        Shown shown = show(bytes, PdfViewerOptions {{}, PageIndex::fromNumber(3), 1.0});
        PdfViewerView &view = *shown.view;
        QVERIFY(waitLoaded(view));
        const QRect rect = view.pageRect(PageIndex::fromNumber(3));
        // Turned 90, the 538 × 718 box shows 718 wide and 538 high.
        QVERIFY(qAbs(double(rect.height()) / rect.width() - 538.0 / 718) < 0.01);

        QSignalSpy taps(&view, &PdfViewerView::tapped);
        // Near the top-right corner on screen lies the page's own top-left corner.
        const double scale = rect.width() / 718.0;
        // With shown (x, y) = (718 − py, px), the shown point (698, 30) is page point (30, 20),
        // and (10, 520) is (520, 708), as expected below.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
            (QPointF(rect.topLeft()) + QPointF(698, 30) * scale).toPoint());
        // Near the bottom-left corner on screen, the page's bottom-right corner.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
            (QPointF(rect.topLeft()) + QPointF(10, 520) * scale).toPoint());
        QCOMPARE(taps.size(), 2);
        const QList<QPointF> expected {QPointF(30, 20), QPointF(520, 708)};
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(taps.at(i).at(0).value<PageIndex>(), PageIndex::fromNumber(3));
            const QPointF got = taps.at(i).at(1).toPointF();
            QVERIFY2((got - expected[i]).manhattanLength() < 3,
                qPrintable(QStringLiteral("%1,%2").arg(got.x()).arg(got.y())));
        }
    }

    // Dragging over words selects them in reading order; a double-click selects one word; the
    // page of the selection becomes current; Ctrl+C copies; a click clears.
    void selectsWords_data()
    {
        QTest::addColumn<int>("rotation");
        for (int rotation : {0, 90, 270})
            QTest::addRow("rotate %d", rotation) << rotation;
    }

    void selectsWords()
    {
        QFETCH(int, rotation);
        // Page 1 holds a single word elsewhere; the selection in this test is all on page 2, whose
        // CropBox offset (20, 10) makes its visible box 380 × 490.
        const TextPage first {400, 500, rotation, {}, {QStringLiteral("Elsewhere")}};
        const TextPage second {400, 500, rotation, QPointF(20, 10), twoLines};
        const QByteArray bytes = textDocument({first, second});
        Shown shown
            = show(bytes, PdfViewerOptions {{}, PageIndex::fromNumber(2), 1.0}, {520, 1000});
        PdfViewerView &view = *shown.view;
        QVERIFY(waitLoaded(view));
        QSignalSpy pages(&view, &PdfViewerView::currentPageChanged);
        // Starting on page 1 lets the test see the selection make page 2 current.
        view.jumpToPage(PageIndex::fromNumber(1)); // the selection below is on page 2
        QCOMPARE(pages.size(), 1);
        // Show both pages, wholly, with text at a readable size.
        view.setZoomLevel(0.5);
        QVERIFY(view.pageRect(PageIndex::fromNumber(2)).bottom() < view.viewport()->height());

        const QSizeF size(380, 490);
        const auto at = [&](double x, double y) {
            return viewportPoint(view, 2, {x, y}, size, rotation);
        };
        // Widths in points of text in 12-point Helvetica, matching how the lines were placed.
        const auto width = [](const QString &text) {
            return PagePainter::textWidth(text, PdfFont::helvetica, 12);
        };
        QSignalSpy selections(&view, &PdfViewerView::textSelectionChanged);

        // Lines sit on baselines 40 and 60, from x = 40.
        drag(view.viewport(), at(36, 36), at(40 + width(twoLines[0]) + 3, 36));
        QTRY_COMPARE(view.selectedText(), twoLines[0]);
        const auto selection = selections.last().first().value<QList<PageText>>();
        QCOMPARE(selection.size(), 1);
        QCOMPARE(selection.first().text, twoLines[0]);
        // The selection's page is 0-based: index 1 is page 2.
        QCOMPARE(selection.first().page, PageIndex(1));
        QCOMPARE(view.currentPage(), std::optional(PageIndex::fromNumber(2)));
        QCOMPARE(pages.last().first().value<PageIndex>(), PageIndex::fromNumber(2));
        // The selection is drawn over the page, in blue.
        QTRY_VERIFY(selectionShown(view));

        // The middle of "brave" and the middle of "line", used as the start and end of a drag
        // across both lines.
        const double brave
            = 40 + width(QStringLiteral("Hello ")) + width(QStringLiteral("brave")) / 2;
        const double line
            = 40 + width(QStringLiteral("Second ")) + width(QStringLiteral("line")) / 2;
        drag(view.viewport(), at(brave, 36), at(line, 56));
        // Lines follow poppler's reading order, as the shared line builder gives them.
        const bool topFirst = textLines(bytes, 1).first().text == twoLines[0];
        QTRY_COMPARE(view.selectedText(),
            topFirst ? QStringLiteral("brave world\nSecond line")
                     : QStringLiteral("line of text\nHello brave"));

        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at(brave, 36));
        QTRY_COMPARE(view.selectedText(), QStringLiteral("brave"));
        // The controller reports the same selected text as the view.
        QCOMPARE(shown.controller->selectedText(), QStringLiteral("brave"));
        // Cleared first so the comparison below can only pass through the copy.
        QApplication::clipboard()->clear();
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("brave"));

        // A click on empty page area clears the selection, emits an empty list and removes the
        // blue tint.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at(300, 300));
        QCOMPARE(view.selectedText(), QString());
        QCOMPARE(selections.last().first().value<QList<PageText>>(), QList<PageText>());
        QTRY_VERIFY(!selectionShown(view));
    }

    void zoomLimits()
    {
        Shown shown = show(makePdf(4), PdfViewerOptions {{}, PageIndex::fromNumber(1), 9.0});
        PdfViewerView &view = *shown.view;
        PdfViewerController &controller = *shown.controller;
        // A requested zoom of 9 is clamped to 4.0 before the document has loaded.
        QCOMPARE(controller.zoomLevel(), 4.0); // the first zoom is held to the limits too
        QVERIFY(waitLoaded(view));
        QSignalSpy zooms(&view, &PdfViewerView::zoomChanged);

        controller.setZoomLevel(1.0);
        // At zoom 1.0 a page is exactly as wide as the view.
        QCOMPARE(view.pageRect(PageIndex::fromNumber(1)).width(), view.viewport()->width());
        QCOMPARE(view.pageRect(PageIndex::fromNumber(1)).left(), 0);
        // Below the minimum clamps to 0.5; a narrower page is centred within a pixel.
        controller.setZoomLevel(0.1);
        QCOMPARE(controller.zoomLevel(), 0.5);
        QCOMPARE(view.pageRect(PageIndex::fromNumber(1)).width(),
            qRound(0.5 * view.viewport()->width()));
        QVERIFY(qAbs(view.pageRect(PageIndex::fromNumber(1)).center().x()
                    - view.viewport()->rect().center().x())
            <= 1);
        // NaN is ignored: the zoom stays 0.5 and no signal is emitted.
        controller.setZoomLevel(std::nan(""));
        QCOMPARE(controller.zoomLevel(), 0.5);
        controller.setZoomLevel(100);
        QCOMPARE(view.zoomLevel(), 4.0);
        controller.setZoomLevel(4.0); // no change, no signal
        // Three changes: 1.0, 0.5 and 4.0. Neither the ignored NaN nor the repeat of 4.0 emits.
        QCOMPARE(zooms.size(), 3);
        QCOMPARE(zooms.at(0).first().toDouble(), 1.0);
        QCOMPARE(zooms.at(1).first().toDouble(), 0.5);
        QCOMPARE(zooms.at(2).first().toDouble(), 4.0);

        // Ctrl+wheel zooms, up to the limit and not beyond; with wheel zoom off it is left to
        // the parent and neither zooms nor scrolls.
        controller.setZoomLevel(1.0);
        const auto ctrlWheel = [&](int delta) {
            const QPointF at = view.viewport()->rect().center();
            QWheelEvent event(at, view.viewport()->mapToGlobal(at), {}, QPoint(0, delta),
                Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view.viewport(), &event);
            // Accepted means the view handled the wheel itself rather than passing it on.
            return event.isAccepted();
        };
        QVERIFY(ctrlWheel(120));
        // One notch of 120 raises the zoom from 1.0 to about 1.1.
        QVERIFY(view.zoomLevel() > 1.05 && view.zoomLevel() < 1.15);
        for (int i = 0; i < 30; ++i)
            ctrlWheel(120);
        QCOMPARE(view.zoomLevel(), 4.0);
        // The wheel alone scrolls.
        const int top = view.verticalScrollBar()->value();
        // A plain wheel notch of −120 scrolls down without changing the zoom.
        QWheelEvent scroll(view.viewport()->rect().center(), QCursor::pos(), {}, QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &scroll);
        QVERIFY(view.verticalScrollBar()->value() > top);
        QCOMPARE(view.zoomLevel(), 4.0);

        view.setWheelZoomEnabled(false);
        const int scrolled = view.verticalScrollBar()->value();
        // With wheel zoom off, Ctrl+wheel is not accepted and changes neither zoom nor scroll
        // position.
        QVERIFY(!ctrlWheel(-120));
        QCOMPARE(view.zoomLevel(), 4.0);
        QCOMPARE(view.verticalScrollBar()->value(), scrolled);
    }

    void pagesAndJumps()
    {
        Shown shown = show(makePdf(30), PdfViewerOptions {{}, PageIndex::fromNumber(5), 1.0});
        PdfViewerView &view = *shown.view;
        PdfViewerController &controller = *shown.controller;
        QVERIFY(waitLoaded(view));
        QCOMPARE(controller.currentPage(), std::optional(PageIndex::fromNumber(5)));
        // A page jumped to sits one layout gap below the viewport's top.
        QCOMPARE(view.pageRect(PageIndex::fromNumber(5)).top(), PdfViewerLayout::gap);

        QSignalSpy pages(&view, &PdfViewerView::currentPageChanged);
        controller.jumpToPage(PageIndex::fromNumber(20));
        QCOMPARE(view.pageRect(PageIndex::fromNumber(20)).top(), PdfViewerLayout::gap);
        // Out-of-range jumps clamp: 99 goes to the last page, 30, and 0 to page 1; each emits a
        // change.
        controller.jumpToPage(PageIndex::fromNumber(99));
        controller.jumpToPage(PageIndex::fromNumber(0));
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages.at(0).first().value<PageIndex>(), PageIndex::fromNumber(20));
        QCOMPARE(pages.at(1).first().value<PageIndex>(), PageIndex::fromNumber(30));
        QCOMPARE(pages.at(2).first().value<PageIndex>(), PageIndex::fromNumber(1));

        // Scrolling makes the page that fills most of the view current.
        QScrollBar *bar = view.verticalScrollBar();
        // Scrolling page 10's top to the top of the view makes it fill most of the view, so it
        // becomes current.
        bar->setValue(bar->value() + view.pageRect(PageIndex::fromNumber(10)).top());
        QCOMPARE(controller.currentPage(), std::optional(PageIndex::fromNumber(10)));
        QCOMPARE(pages.last().first().value<PageIndex>(), PageIndex::fromNumber(10));
        bar->setValue(bar->maximum());
        QCOMPARE(controller.currentPage(), std::optional(PageIndex::fromNumber(30)));

        // A new view takes the controller over.
        PdfViewerView next(makePdf(2), {}, &controller);
        QCOMPARE(controller.view(), &next);
    }

    // A page built to explode shows one sentence in place of its drawing once its bound passes;
    // meanwhile the view answers keys, and afterwards it counts that page as drawn.
    void tooComplexPageShowsPlaceholder()
    {
        // Opens on the second page, the one built to explode.
        Shown shown = show(makeLaughsPdf(), PdfViewerOptions {{}, PageIndex(1), 1.0});
        PdfViewerView &view = *shown.view;
        QVERIFY(waitLoaded(view));
        QElapsedTimer timer;
        timer.start();
        QSignalSpy complete(&view, &PdfViewerView::viewportComplete);

        // Half a second in, the page is being drawn but is not yet marked too complex.
        QTest::qWait(500); // poppler is busy with page 2 by now
        QVERIFY(!view.isTooComplex(PageIndex(1)));
        QScrollBar *bar = view.verticalScrollBar();
        const int top = bar->value();
        // A key still scrolls while that page is being drawn.
        QTest::keyClick(&view, Qt::Key_Down);
        QVERIFY(bar->value() > top);
        bool turned = false;
        // A zero-time timer firing within a second shows the event loop is not blocked by the
        // drawing.
        QTimer::singleShot(0, &view, [&] { turned = true; });
        QTRY_VERIFY_WITH_TIMEOUT(turned, 1000);
        QTest::keyClick(&view, Qt::Key_Up);

        // The bound must pass within 25 seconds. The 40-second wait only keeps QTRY from giving up
        // before the timing check can report.
        QTRY_VERIFY_WITH_TIMEOUT(view.isTooComplex(PageIndex(1)), 40000);
        QVERIFY2(timer.elapsed() < 25000, qPrintable(QString::number(timer.elapsed())));
        // After the bound the viewport is reported complete, counting that page as drawn; the
        // first page is never marked.
        QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty(), 10000);
        QVERIFY(!view.isTooComplex(PageIndex(0)));
        // The sentence is written in dark grey on the white page (a page's number stands light).
        const QImage shot = view.viewport()->grab().toImage();
        const QRect page = view.pageRect(PageIndex(1)).intersected(view.viewport()->rect());
        const qreal dpr = shot.devicePixelRatio();
        int dark = 0;
        // The page rect is in widget pixels, so it is scaled by the pixel ratio into the grabbed
        // image.
        for (int y = int(page.top() * dpr); y < int(page.bottom() * dpr); ++y) {
            for (int x = int(page.left() * dpr); x < int(page.right() * dpr); ++x)
                dark += qGray(shot.pixel(x, y)) < 128;
        }
        // More than 50 dark pixels means the sentence is there rather than a blank or light page.
        QVERIFY2(dark > 50, qPrintable(QString::number(dark)));
    }

    // Pages appear as poppler draws them, turned by their /Rotate, at the screen's pixel density:
    // what the view shows matches pdftoppm at the same resolution.
    void showsPagesAsPdftoppm_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QPointF>("cropOffset");
        for (int rotation : {0, 90, 180, 270})
            QTest::addRow("rotate %d", rotation) << rotation << QPointF(0, 30);
    }

    void showsPagesAsPdftoppm()
    {
        QFETCH(int, rotation);
        QFETCH(QPointF, cropOffset);
        // The visible box is 432 points (6 inches) across as shown, and the page 480 pixels wide
        // at zoom 1.0: a whole number of dots per inch at any whole pixel ratio.
        const bool turned = rotation == 90 || rotation == 270;
        // Before turning, a 90 or 270 page is 297 × 432, so as shown it is 432 wide.
        const QSizeF box = turned ? QSizeF(297, 432) : QSizeF(432, 297);
        const QByteArray bytes = textDocument({TextPage {box.width() + cropOffset.x(),
            box.height() + cropOffset.y(), rotation, cropOffset, twoLines}});
        PdfViewerView view(bytes, {});
        // The scroll bar's width is added so the viewport itself is exactly 480 pixels wide.
        view.resize(480 + view.verticalScrollBar()->sizeHint().width(), 600);
        view.show();
        QSignalSpy complete(&view, &PdfViewerView::viewportComplete);
        QVERIFY(waitLoaded(view));
        QCOMPARE(view.viewport()->width(), 480);
        // The comparison waits until the viewport reports its drawing complete.
        QVERIFY(complete.wait());

        const qreal dpr = view.viewport()->devicePixelRatioF();
        const QRect rect = view.pageRect(PageIndex::fromNumber(1));
        const QImage shown
            = view.viewport()->grab(rect).toImage().convertToFormat(QImage::Format_Grayscale8);
        // 480 pixels over 432 points gives 72 × 480 / 432 = 80 dots per inch at ratio 1 and 160 at
        // ratio 2, matching the view's pixels.
        const QImage expected = renderPage(bytes, 0, qRound(72 * 480 * dpr / 432))
                                    .convertToFormat(QImage::Format_Grayscale8);
        // Equal sizes confirm the view drew the page at the same resolution.
        QCOMPARE(shown.size(), expected.size());
        qint64 difference = 0;
        int dark = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const int a = qGray(shown.pixel(x, y));
                difference += std::abs(a - qGray(expected.pixel(x, y)));
                dark += a < 128;
            }
        }
        QVERIFY(dark > 100); // the text is there
        // The same library draws both: a page drawn at half the resolution and enlarged differs
        // by about 0.6 on average.
        const double mean = double(difference) / (shown.width() * shown.height());
        // Mean grey difference per pixel must stay below 0.1, well below the gap from drawing at
        // another resolution.
        QVERIFY2(mean < 0.1, qPrintable(QString::number(mean)));
    }
};

QTEST_MAIN(TestPdfViewerView)
#include "tst_pdf_viewer_view.moc"
