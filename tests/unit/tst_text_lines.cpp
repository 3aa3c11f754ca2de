#include "markup_fixtures.h"
#include "pdf/page_painter.h"
#include "pdf/text_lines.h"
#include "pdf/user_error.h"

#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

class TestTextLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Lines come back whole, in order, and where the painter drew them in the page frame,
    // whatever the page's rotation and CropBox offset.
    void linesInThePageFrame_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QPointF>("cropOffset");
        for (int rotation : {0, 90, 180, 270}) {
            QTest::addRow("rotate %d", rotation) << rotation << QPointF();
            QTest::addRow("rotate %d, crop offset", rotation) << rotation << QPointF(50, 30);
        }
    }

    void linesInThePageFrame()
    {
        QFETCH(int, rotation);
        QFETCH(QPointF, cropOffset);
        const QStringList text {
            QStringLiteral("Hello brave world"), QStringLiteral("Second line of text")};
        const QByteArray bytes = textDocument({TextPage {400, 500, rotation, cropOffset, text}});
        QList<TextLine> lines = textLines(bytes, 0);
        QCOMPARE(lines.size(), 2);
        // Reading order on a turned page is poppler's; on an upright page it is top to bottom.
        if (rotation != 0) {
            std::sort(lines.begin(), lines.end(), [](const TextLine &a, const TextLine &b) {
                return a.bounds.top() < b.bounds.top();
            });
        }
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(lines[i].text, text[i]);
            QCOMPARE(lines[i].words.size(), 3 + i);
            // Drawn from (40, 40 + 20 i) on the baseline in 12-point Helvetica.
            const double width = PagePainter::textWidth(text[i], PdfFont::helvetica, 12);
            const QRectF bounds = lines[i].bounds;
            const QString where = QStringLiteral("%1,%2 %3x%4")
                                      .arg(bounds.x())
                                      .arg(bounds.y())
                                      .arg(bounds.width())
                                      .arg(bounds.height());
            QVERIFY2(qAbs(bounds.left() - 40) < 1.5, qPrintable(where));
            QVERIFY2(qAbs(bounds.right() - (40 + width)) < 1.5, qPrintable(where));
            QVERIFY2(bounds.top() < 40 + 20 * i - 7 && bounds.top() > 40 + 20 * i - 13,
                qPrintable(where));
            QVERIFY2(bounds.bottom() > 40 + 20 * i && bounds.bottom() < 40 + 20 * i + 5,
                qPrintable(where));
        }
    }

    // Which way a line runs in the page frame, for text that reads upright on the turned page
    // and for text that lies sideways on it.
    void lineDirection_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<bool>("upright");
        QTest::addColumn<int>("expected");
        QTest::newRow("upright page") << 0 << false << 0;
        QTest::newRow("rotate 90, sideways") << 90 << false << 0;
        QTest::newRow("rotate 90, upright") << 90 << true << 270;
        QTest::newRow("rotate 180, upright") << 180 << true << 180;
        QTest::newRow("rotate 270, upright") << 270 << true << 90;
    }

    void lineDirection()
    {
        QFETCH(int, rotation);
        QFETCH(bool, upright);
        QFETCH(int, expected);
        const QByteArray bytes = textDocument({TextPage {400, 500, rotation, QPointF(30, 20),
            {QStringLiteral("Which way"), QStringLiteral("I")}, upright}});
        const QList<TextLine> lines = textLines(bytes, 0);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].rotation, expected);
        // One letter cannot tell: it is taken to read upright on the displayed page.
        QCOMPARE(lines[1].rotation, (360 - rotation) % 360);
    }

    void realRotatedPageStaysInsideItsBox()
    {
        // 538 × 718 visible box, shown turned 90 degrees.
        const QList<TextLine> lines
            = textLines(readSharedFixture(QStringLiteral("rot90_cropbox_offset_53p.pdf")), 1);
        QVERIFY(!lines.isEmpty());
        for (const TextLine &line : lines) {
            QVERIFY(!line.text.isEmpty());
            QVERIFY2(QRectF(-1, -1, 540, 720).contains(line.bounds), qPrintable(line.text));
        }
    }

    void unreadableInputFails()
    {
        QVERIFY_THROWS_EXCEPTION(UserError, textLines(QByteArray("not a pdf"), 0));
        QVERIFY_THROWS_EXCEPTION(UserError, textLines(textDocument({TextPage {}}), 1));
    }
};

QTEST_GUILESS_MAIN(TestTextLines)
#include "tst_text_lines.moc"
