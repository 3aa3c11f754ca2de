/*
 * Tests that PagePainter draws into an existing page of a PdfDocument and leaves a file in which
 * qpdf's check finds no problems. Each test builds or loads a document, opens a painter on one
 * page, draws, and calls finish before saving. It then checks the saved bytes by rendering the
 * page and sampling pixels, or by extracting the page text. Pixel positions have y measured from
 * the top, at one pixel per point, which drawsWhereMeant confirms by comparing the image width
 * with the page width.
 */
#include "markup_fixtures.h"
#include "pdf/page_painter.h"
#include "pdf/pdf_document.h"
#include "pdf_checks.h"

#include <QBuffer>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// A document of one blank page; `content` replaces its content stream when given.
QByteArray blankDocument(double width, double height, const QByteArray &content = {})
{
    PdfDocument document = PdfDocument::createEmpty();
    document.insertBlankPage(0, width, height);
    // An empty content argument keeps the blank page's own contents. Otherwise /Contents is
    // replaced by one new stream holding exactly the given operators.
    if (!content.isEmpty())
        document.page(0).getObjectHandle().replaceKey(
            "/Contents", document.qpdf().newStream(content.toStdString()));
    return document.save();
}

// Where a point of the page's unrotated frame shows in a 72-dpi rendering of the rotated page.
QPoint displayed(QPointF p, double width, double height, int rotation)
{
    // Rotation turns the displayed page clockwise. For example, on a 300 by 400 frame turned 90,
    // the point (30, 40) shows at (400 - 40, 30) = (360, 30), in an image 400 wide.
    switch (rotation) {
    case 90:
        return QPoint(int(height - p.y()), int(p.x()));
    case 180:
        return QPoint(int(width - p.x()), int(height - p.y()));
    case 270:
        return QPoint(int(p.y()), int(width - p.x()));
    default:
        return QPoint(int(p.x()), int(p.y()));
    }
}

QColor pixel(const QImage &image, QPoint at)
{
    // A point outside the image gives an invalid colour, which matches no expected colour, so a
    // spot that fell off the page fails its check.
    return image.valid(at) ? image.pixelColor(at) : QColor();
}

} // namespace

class TestPainter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textWidthUsesAfmWidths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<double>("expected");
        QTest::newRow("regular") << "Hello" << false << 22.78;
        QTest::newRow("bold") << "APPROVED" << true << 56.12;
        QTest::newRow("winansi accents and quotes") << QString::fromUtf8("é“€”") << false << 17.78;
        QTest::newRow("empty") << "" << true << 0.0;
    }

    void textWidthUsesAfmWidths()
    {
        QFETCH(QString, text);
        QFETCH(bool, bold);
        QFETCH(double, expected);
        const PdfFont font = bold ? PdfFont::helveticaBold : PdfFont::helvetica;
        // Widths are in points at size 10 and compared to the hundredth: 22.78 becomes 2278 on
        // both sides, so differences below a hundredth do not fail the check.
        QCOMPARE(qRound(PagePainter::textWidth(text, font, 10) * 100), qRound(expected * 100));
    }

    void unicodeTextIsMeasuredWithItsFont()
    {
        // Neither "?" widths nor zero: the characters are measured in the Unicode font.
        const double cyrillic
            = PagePainter::textWidth(QString::fromUtf8("Привет"), PdfFont::helvetica, 10);
        // Six glyphs at size 10 must measure between 30 and 60 points, which rules out a zero
        // width. The next check rules out the width of six question marks.
        QVERIFY(cyrillic > 30 && cyrillic < 60);
        QVERIFY(PagePainter::textWidth(QString::fromUtf8("Привет"), PdfFont::helvetica, 10)
            != PagePainter::textWidth(QStringLiteral("??????"), PdfFont::helvetica, 10));
        // Two CJK characters at size 10 measure exactly 20 points, one em each.
        QCOMPARE(PagePainter::textWidth(QString::fromUtf8("令和"), PdfFont::helvetica, 10), 20.0);
    }

    void drawsEveryPrimitiveIntoAValidFile()
    {
        PdfDocument document = PdfDocument::load(blankDocument(300, 300));
        PagePainter painter(document, 0);
        // The transform, pen and brush set between save and restore apply only to the turned box.
        // The text drawn after restore uses the page's plain frame.
        painter.save();
        painter.translate(150, 150);
        painter.rotate(-8);
        painter.setPen(PdfPen {QColor(46, 125, 50), 2.5, true});
        painter.setBrush(QColor(46, 125, 50, 128));
        painter.drawRect(QRectF(-60, -20, 120, 40));
        painter.drawEllipse(QRectF(-10, -10, 20, 20));
        painter.drawArc(QRectF(-30, -30, 60, 60), 180, 180);
        painter.drawLine(QPointF(-50, 0), QPointF(50, 0));
        painter.drawPolygon({QPointF(0, 0), QPointF(10, 0), QPointF(5, 8)});
        painter.setFont(PdfFont::helveticaBold, 14);
        painter.drawText(QRectF(-60, -20, 120, 40), QStringLiteral("TURNED"));
        painter.restore();
        painter.setBrush(Qt::black);
        painter.drawText(QRectF(0, 250, 300, 40), QStringLiteral("APPROVED"));
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 255, 100));
        painter.drawImage(QRectF(10, 10, 40, 40), image);
        painter.finish();
        const QByteArray saved = document.save();
        // An empty problem string means qpdf's check found nothing wrong. The text check then
        // shows that the label went in as extractable text.
        QCOMPARE(qpdfCheckProblems(saved), QString());
        QVERIFY(pageTexts(saved).value(0).contains(QStringLiteral("APPROVED")));
    }

    // A red square drawn at a page-frame point shows there, whatever the page's rotation and
    // however far its visible box is from the MediaBox origin.
    void drawsWhereMeant_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pageIndex");
        QTest::addColumn<QPointF>("at");

        QTest::newRow("plain") << blankDocument(200, 300) << 0 << QPointF(40, 60);
        QTest::newRow("crop offset")
            << textDocument({TextPage {300, 400, 0, QPointF(50, 30), {}}}) << 0 << QPointF(30, 40);
        // Each rotation row pairs the turned page with the same crop offset, so the mapping in
        // displayed is checked for all four orientations.
        for (int rotation : {90, 180, 270}) {
            QTest::addRow("rotate %d with crop offset", rotation)
                << textDocument({TextPage {300, 400, rotation, QPointF(50, 30), {}}}) << 0
                << QPointF(30, 40);
        }
        QTest::newRow("real rot90 cropbox offset")
            << readSharedFixture(QStringLiteral("rot90_cropbox_offset_53p.pdf")) << 0
            << QPointF(60, 90);
        QTest::newRow("real cropbox offset")
            << readSharedFixture(QStringLiteral("cropbox_offset_20p.pdf")) << 0 << QPointF(50, 80);
    }

    void drawsWhereMeant()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, pageIndex);
        QFETCH(QPointF, at);
        QVERIFY(!bytes.isEmpty());
        PdfDocument document = PdfDocument::load(bytes);
        const PageInfo info = document.pageInfo(pageIndex);
        PagePainter painter(document, pageIndex);
        painter.setBrush(Qt::red);
        // The 20-point square is centred on the point, so the spot displayed computes falls in the
        // middle of the square rather than on an edge.
        painter.drawRect(QRectF(at - QPointF(10, 10), QSizeF(20, 20)));
        painter.finish();
        const QByteArray saved = document.save();
        QCOMPARE(newCheckProblems(bytes, saved), QString());

        const QImage image = renderPage(saved, pageIndex);
        QVERIFY(!image.isNull());
        const bool turned = info.rotation == 90 || info.rotation == 270;
        // A page turned by 90 or 270 renders with its height as the image width, at one pixel per
        // point.
        QCOMPARE(image.width(), qRound(turned ? info.height : info.width));
        const QPoint spot = displayed(at, info.width, info.height, info.rotation);
        QVERIFY2(
            sameColour(pixel(image, spot), Qt::red, 10), qPrintable(pixel(image, spot).name()));
        // Not mirrored: the spot the square would take with y measured from the bottom.
        const QPoint mirrored = displayed(
            QPointF(at.x(), info.height - at.y()), info.width, info.height, info.rotation);
        QVERIFY(!sameColour(pixel(image, mirrored), Qt::red, 10));
    }

    void existingGraphicsStateDoesNotLeak()
    {
        // Content that scales, colours and thickens without restoring anything.
        const QByteArray bytes
            = blankDocument(200, 200, "3 0 0 3 0 0 cm 0 0 1 rg 9 w 0 0 5 5 re f");
        PdfDocument document = PdfDocument::load(bytes);
        PagePainter painter(document, 0);
        painter.setBrush(Qt::red);
        painter.drawRect(QRectF(100, 100, 20, 20));
        painter.finish();
        const QImage image = renderPage(document.save(), 0);
        QVERIFY(sameColour(pixel(image, QPoint(110, 110)), Qt::red, 10));
        QVERIFY(sameColour(pixel(image, QPoint(130, 130)), Qt::white, 10));
    }

    void rotationAndArcsTurnClockwise()
    {
        PdfDocument document = PdfDocument::load(blankDocument(200, 200));
        PagePainter painter(document, 0);
        painter.save();
        painter.translate(100, 100);
        painter.rotate(90); // the x axis now points down the page
        painter.setBrush(Qt::red);
        // After the turn, the 40 by 10 bar runs from the centre down to y 140. So (100, 130) lies
        // inside it, and (130, 100), where an unturned bar would lie, stays white.
        painter.drawRect(QRectF(0, -5, 40, 10));
        painter.restore();
        painter.setNoBrush();
        painter.setPen(PdfPen {Qt::blue, 6, true});
        // The arc's circle is centred at (40, 40) with radius 20, so its top is at (40, 20) and
        // its bottom near (40, 60). The bottom stays white because only the upper half is stroked.
        painter.drawArc(QRectF(20, 20, 40, 40), 180, 180); // the upper half
        painter.finish();
        const QImage image = renderPage(document.save(), 0);
        QVERIFY(sameColour(pixel(image, QPoint(100, 130)), Qt::red, 10));
        QVERIFY(sameColour(pixel(image, QPoint(130, 100)), Qt::white, 10));
        QVERIFY(sameColour(pixel(image, QPoint(40, 20)), Qt::blue, 40));
        QVERIFY(sameColour(pixel(image, QPoint(40, 59)), Qt::white, 10));
    }

    void translucentBrushAndImageAlpha()
    {
        // The left half is opaque blue and the right half transparent. Drawn into 80 by 40, the
        // image scales fourfold, so the blue covers x 100 to 140 and the white page must show
        // through at x 160.
        QImage stamp(20, 10, QImage::Format_ARGB32);
        stamp.fill(Qt::transparent);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                stamp.setPixelColor(x, y, Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(stamp.save(&buffer, "PNG"));

        PdfDocument document = PdfDocument::load(blankDocument(200, 200));
        PagePainter painter(document, 0);
        painter.setBrush(QColor(255, 0, 0, 128));
        painter.drawRect(QRectF(0, 0, 50, 50));
        painter.drawImage(QRectF(100, 100, 80, 40), QImage::fromData(png, "PNG"));
        painter.finish();
        const QByteArray saved = document.save();
        QCOMPARE(qpdfCheckProblems(saved), QString());
        const QImage image = renderPage(saved, 0);
        // Red at alpha 128 over the white page leaves red at 255, while green and blue come out
        // near 255 × 127/255 = 127.
        QVERIFY(sameColour(pixel(image, QPoint(25, 25)), QColor(255, 127, 127), 12));
        QVERIFY(sameColour(pixel(image, QPoint(120, 120)), Qt::blue, 10));
        QVERIFY(sameColour(pixel(image, QPoint(160, 120)), Qt::white, 10));
    }

    void unicodeTextIsEmbeddedOnceAndReadsBack()
    {
        const QString cyrillic = QString::fromUtf8("Привет, мир");
        const QString cjk = QString::fromUtf8("令和の時代");
        const QString mixed = QString::fromUtf8("Ελληνικά and 中文");
        PdfDocument document = PdfDocument::load(textDocument({TextPage {}, TextPage {}}));
        for (int page = 0; page < 2; ++page) {
            PagePainter painter(document, page);
            painter.setBrush(Qt::black);
            // The two pages use different base fonts. The font count below therefore shows that
            // the glyph program shared by both pages is embedded once, not once per page.
            painter.setFont(page == 0 ? PdfFont::helvetica : PdfFont::helveticaBold, 14);
            painter.drawText(QPointF(40, 100), cyrillic);
            painter.drawText(QPointF(40, 130), cjk);
            painter.drawText(QPointF(40, 160), mixed);
            painter.finish();
        }
        const QByteArray saved = document.save();
        QCOMPARE(qpdfCheckProblems(saved), QString());
        for (int page = 0; page < 2; ++page) {
            const QString text = pageTexts(saved).value(page);
            QVERIFY2(text.contains(cyrillic), qPrintable(text));
            QVERIFY2(text.contains(cjk), qPrintable(text));
            QVERIFY2(text.contains(mixed), qPrintable(text));
        }
        // Regular and bold DejaVu plus Droid Sans Fallback: three programs for two pages.
        QCOMPARE(saved.count("/FontFile2"), 3);
        // The glyphs are really drawn, not blank.
        const QImage image = renderPage(saved, 0);
        // Row 126 lies four pixels above the point where the CJK line is drawn. More than five
        // dark pixels across 100 columns there shows that glyph strokes were painted.
        int dark = 0;
        for (int x = 40; x < 140; ++x)
            dark += image.pixelColor(x, 126).lightness() < 128;
        QVERIFY(dark > 5);
    }
};

QTEST_GUILESS_MAIN(TestPainter)
#include "tst_painter.moc"
