/*
 * Exercises the markup and stamping operations of PdfService: text highlighting, sticky notes,
 * stamps with glyphs, signature images and clearing annotations, plus the PdfWorker wrapper around
 * them. Each test builds a small PDF with the text fixtures or reads a shared fixture file, runs
 * one operation on its bytes, and checks the result in two ways. It reads the annotation
 * dictionaries back through qpdf, and it renders the page before and after so that changedArea
 * gives the bounding box of every pixel that moved, which is then compared with a rectangle worked
 * out from the placement rules. The helpers in the anonymous namespace turn qpdf objects into Qt
 * values and map page-frame rectangles to where a renderer shows them.
 */
#include "markup_fixtures.h"
#include "pdf/page_painter.h"
#include "pdf/pdf_document.h"
#include "pdf/text_lines.h"
#include "pdf/user_error.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "task_outcome.h"

#include <QBuffer>
#include <QTest>

#include <qpdf/QPDFAcroFormDocumentHelper.hh>

using namespace papyrion;
using namespace papyrion::test;
using papyrion::test::awaitTask;

// These registrations let the data-driven tests below keep StampGlyph and MarkupKind values in
// QTest columns and QFETCH them back out.
Q_DECLARE_METATYPE(StampGlyph)
Q_DECLARE_METATYPE(MarkupKind)

namespace {

using Handle = QPDFObjectHandle;

// The four lines of the first page: "Hello" and "World" sit on separate lines, so a search for
// "hello world" has to cross a line break, while the third line holds the same words inside one
// line.
const QStringList helloLines {QStringLiteral("Hello"), QStringLiteral("World"),
    QStringLiteral("Hello world again"), QStringLiteral("Something else entirely")};

// Three pages: a Letter-sized page with the four lines above, a page with a single line that never
// matches "Hello", and a default TextPage with no text at all, which the failure rows use as "page
// 3".
QByteArray helloDocument()
{
    return textDocument({TextPage {612, 792, 0, {}, helloLines},
        TextPage {612, 792, 0, {}, {QStringLiteral("Other page")}}, TextPage {}});
}

// The annotation dictionaries of one page. The document must outlive the handles.
QList<Handle> annotationsOf(PdfDocument &document, int pageIndex)
{
    // Each entry is the dictionary behind one annotation, kept in the page's annotation order, so
    // tests can compare lists of /Contents in the order markText wrote them.
    QList<Handle> result;
    for (auto &annotation : document.page(pageIndex).getAnnotations())
        result.append(annotation.getObjectHandle());
    return result;
}

// Reads a PDF string object as UTF-8, so text-string values such as /Contents and /T compare
// directly with QString literals, including non-Latin text.
QString textOf(Handle string)
{
    return QString::fromStdString(string.getUTF8Value());
}

// Flattens a PDF array into doubles with getNumericValue, which accepts both integer and real
// items.
QList<double> numbers(Handle array)
{
    QList<double> result;
    for (auto &item : array.getArrayAsVector())
        result.append(item.getNumericValue());
    return result;
}

// A three-number /C array is read as RGB components in 0…1; an array of any other length (a PDF
// gray or CMYK colour) gives an invalid QColor instead.
QColor colourOf(Handle array)
{
    const QList<double> c = numbers(array);
    return c.size() == 3 ? QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2])) : QColor();
}

// The message of the UserError work throws; empty when it throws none.
template<typename Work> QString failure(Work &&work)
{
    // Only UserError is caught, so any other exception escapes and fails the test, rather than
    // counting as "no message".
    try {
        work();
    } catch (const UserError &error) {
        return error.message();
    }
    return {};
}

// Encodes the image to PNG in memory, because stampSignature takes encoded image bytes rather than
// a QImage.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Where a page-frame rectangle shows in a 72-dpi rendering of the page.
QRectF displayedRect(const QRectF &r, const PageInfo &info, int rotation)
{
    // toDisplayedFrame maps single points, so the rectangle is rebuilt from two mapped corners and
    // normalised: under a 90 or 270 degree turn the mapped top-left can lie right of or below the
    // mapped bottom-right.
    const QSizeF size(info.width, info.height);
    return QRectF(toDisplayedFrame(r.topLeft(), size, rotation),
        toDisplayedFrame(r.bottomRight(), size, rotation))
        .normalized();
}

// QRect's right() and bottom() are inclusive pixel indices, so one is added to each before
// comparing with the exclusive edge of the QRectF. For example, a 10-pixel-wide area starting at
// 20 has right() 29, which matches an expected right edge of 30.
bool near(const QRect &measured, const QRectF &expected, double tolerance)
{
    return qAbs(measured.left() - expected.left()) <= tolerance
        && qAbs(measured.right() + 1 - expected.right()) <= tolerance
        && qAbs(measured.top() - expected.top()) <= tolerance
        && qAbs(measured.bottom() + 1 - expected.bottom()) <= tolerance;
}

QString describe(const QRect &measured, const QRectF &expected)
{
    return QStringLiteral("measured %1, expected %2").arg(rectText(measured), rectText(expected));
}

// The content stream the last drawing operation appended to a page.
QByteArray lastContent(PdfDocument &document, int pageIndex)
{
    // Only the last stream is read, because the drawing operations append their content after the
    // page's own streams.
    auto streams = document.page(pageIndex).getPageContents();
    if (streams.empty())
        return {};
    // qpdf_dl_generalized decodes filters such as Flate, so the returned bytes are the readable
    // operator text that signatureRotation splits into lines.
    const auto data = streams.back().getStreamData(qpdf_dl_generalized);
    return QByteArray(
        reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize()));
}

} // namespace

// Every test works on fresh in-memory PDF bytes, so no state carries from one slot to the next.
class TestPdfServiceMarkup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each occurrence of the text, found as a search finds it, gets an annotation over exactly
    // its characters: one quadrilateral per line it covers, its own text as the page has it.
    void markTextMarksEachOccurrence_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("firstOnly");
        QTest::addColumn<QStringList>("marked");
        // QuadPoints hold eight numbers per quadrilateral, so the expected count is the number of
        // text lines that occurrence covers.
        QTest::addColumn<QList<int>>("quads"); // per annotation
        // The search text is trimmed and its inner whitespace folded, so it matches "Hello" and
        // "World" across the first line break (two quads) and again inside "Hello world again"
        // (one quad).
        QTest::newRow("across a line break, twice")
            << "  Hello\n  World " << false << QStringList {"Hello World", "Hello world"}
            << QList<int> {2, 1};
        // With Occurrences::first, only the earliest match is marked, and the one on the third
        // line is left alone.
        QTest::newRow("the first only")
            << "hello world" << true << QStringList {"Hello World"} << QList<int> {2};
        QTest::newRow("inside one line, any case")
            << "WORLD AGAIN" << false << QStringList {"world again"} << QList<int> {1};
        QTest::newRow("a word marks only itself")
            << "else" << false << QStringList {"else"} << QList<int> {1};
        // Matches are not restricted to whole words: "thing" is found inside "Something".
        QTest::newRow("part of a word")
            << "thing" << false << QStringList {"thing"} << QList<int> {1};
        QTest::newRow("spacing folded")
            << "something\telse   ENTIRELY" << false << QStringList {"Something else entirely"}
            << QList<int> {1};
    }

    void markTextMarksEachOccurrence()
    {
        QFETCH(QString, text);
        QFETCH(bool, firstOnly);
        QFETCH(QStringList, marked);
        QFETCH(QList<int>, quads);
        // The rows differ only in the search text and the occurrence mode; the document is always
        // the same three pages.
        const QByteArray bytes = helloDocument();
        const QByteArray result = PdfService::markText(bytes, PageIndex(0), text,
            MarkupKind::highlight, firstOnly ? Occurrences::first : Occurrences::every);
        // The output must pass qpdf's own check before its objects are trusted for the comparisons
        // below.
        QCOMPARE(qpdfCheckProblems(result), QString());
        PdfDocument document = PdfDocument::load(result);
        QStringList contents;
        QList<int> quadCounts;
        for (Handle annotation : annotationsOf(document, 0)) {
            // /Contents is the page's text for the match, keeping the page's case rather than the
            // casing of the search string.
            contents << textOf(annotation.getKey("/Contents"));
            quadCounts << int(numbers(annotation.getKey("/QuadPoints")).size() / 8);
        }
        QCOMPARE(contents, marked);
        QCOMPARE(quadCounts, quads);
        // The second page gets no annotations, because marking stays on the one page it is asked
        // for.
        QCOMPARE(document.annotationCount(1), 0);
    }

    void markTextKinds_data()
    {
        QTest::addColumn<MarkupKind>("kind");
        QTest::addColumn<QString>("subtype");
        QTest::addColumn<QColor>("colour");
        // Each kind maps to its PDF subtype and a fixed colour, which is compared within a
        // tolerance of one unit per channel.
        QTest::newRow("highlight") << MarkupKind::highlight << "/Highlight" << QColor(255, 235, 59);
        QTest::newRow("underline") << MarkupKind::underline << "/Underline" << QColor(33, 150, 243);
        QTest::newRow("strikethrough")
            << MarkupKind::strikethrough << "/StrikeOut" << QColor(211, 47, 47);
    }

    void markTextKinds()
    {
        QFETCH(MarkupKind, kind);
        QFETCH(QString, subtype);
        QFETCH(QColor, colour);
        PdfDocument document = PdfDocument::load(
            PdfService::markText(helloDocument(), PageIndex(0), QStringLiteral("else"), kind));
        const QList<Handle> annotations = annotationsOf(document, 0);
        QCOMPARE(annotations.size(), 1);
        Handle annotation = annotations.first();
        QCOMPARE(QString::fromStdString(annotation.getKey("/Subtype").getName()), subtype);
        QVERIFY(sameColour(colourOf(annotation.getKey("/C")), colour, 1));
        // A normal appearance stream must be present, so that viewers draw the mark without
        // generating their own appearance.
        QVERIFY(annotation.getKey("/AP").getKey("/N").isStream());
        // The fourth line's baseline starts at (40, 100) from the top of a 792-point page; the
        // word follows "Something ".
        const QList<double> rect = numbers(annotation.getKey("/Rect"));
        QCOMPARE(rect.size(), 4);
        // Worked position: the word starts at 40 plus the Helvetica 12 width of "Something "
        // (including its trailing space). The box must then be exactly as wide as "else", within
        // one point.
        const double left
            = 40 + PagePainter::textWidth(QStringLiteral("Something "), PdfFont::helvetica, 12);
        QVERIFY2(qAbs(rect[0] - left) < 1, qPrintable(QString::number(rect[0])));
        QVERIFY2(qAbs(rect[2] - rect[0]
                     - PagePainter::textWidth(QStringLiteral("else"), PdfFont::helvetica, 12))
                < 1,
            qPrintable(QString::number(rect[2])));
        // The baseline sits 100 points below the top, at PDF y = 792 − 100 = 692. The box must
        // reach below it (for descenders) and more than 7 points above it (for the letters).
        QVERIFY(rect[1] < 692 && rect[3] > 692 + 7);
        // QuadPoints: upper-left, upper-right, lower-left, lower-right of the line.
        const QList<double> quad = numbers(annotation.getKey("/QuadPoints"));
        // The expected quad is derived from /Rect, so a single-line mark's quadrilateral has to
        // coincide with its bounding box to within 0.01.
        const QList<double> expected {
            rect[0], rect[3], rect[2], rect[3], rect[0], rect[1], rect[2], rect[1]};
        QCOMPARE(quad.size(), 8);
        for (int i = 0; i < 8; ++i)
            QVERIFY(qAbs(quad[i] - expected[i]) < 0.01);
    }

    void markTextFailures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pageIndex");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("message");
        const QByteArray bytes = helloDocument();
        // The data is not a PDF, yet the selection error is expected, so a whitespace-only
        // selection has to be rejected before the bytes are parsed.
        QTest::newRow("empty selection, checked before loading")
            << QByteArray("not a pdf") << 0 << " \n\t"
            << "Select some text in the document first.";
        QTest::newRow("not on that page") << bytes << 1 << "Hello"
                                          << "The selected text was not found on page 2.";
        // A page that has no text at all gives the same "not found" message as a page whose text
        // lacks the selection.
        QTest::newRow("page without text") << bytes << 2 << "Hello"
                                           << "The selected text was not found on page 3.";
        // Page numbers in messages are one-based, and the total counts every page, including the
        // empty one.
        QTest::newRow("no such page") << bytes << 3 << "Hello"
                                      << "Page 4 does not exist (the document has 3).";
    }

    void markTextFailures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, pageIndex);
        QFETCH(QString, selected);
        QFETCH(QString, message);
        // failure returns an empty string when nothing is thrown, so a call that succeeded would
        // fail this comparison as well.
        QCOMPARE(failure([&] {
            PdfService::markText(bytes, PageIndex(pageIndex), selected, MarkupKind::highlight);
        }),
            message);
    }

    // The marks show over the word as its reader sees it, whichever way the text runs on a
    // turned page: a highlight covers the word, an underline runs along the bottom of its
    // letters, a strike-out through their middle.
    void markTextShowsOnTheLine_data()
    {
        // The rotation is the page's /Rotate. "upright" chooses whether the text was laid out to
        // read upright on the turned page or to run sideways with it.
        QTest::addColumn<int>("rotation");
        QTest::addColumn<bool>("upright");
        QTest::addColumn<MarkupKind>("kind");
        // The rows at 0 degrees use a crop offset of (30, 20), which the mapping helpers have to
        // absorb.
        QTest::newRow("highlight, crop offset") << 0 << false << MarkupKind::highlight;
        QTest::newRow("underline, crop offset") << 0 << false << MarkupKind::underline;
        QTest::newRow("highlight, rotate 90, upright") << 90 << true << MarkupKind::highlight;
        QTest::newRow("underline, rotate 90, upright") << 90 << true << MarkupKind::underline;
        QTest::newRow("strike-out, rotate 270, upright")
            << 270 << true << MarkupKind::strikethrough;
        QTest::newRow("underline, rotate 180, upright") << 180 << true << MarkupKind::underline;
        QTest::newRow("underline, rotate 90, sideways") << 90 << false << MarkupKind::underline;
        QTest::newRow("strike-out, rotate 270, sideways")
            << 270 << false << MarkupKind::strikethrough;
    }

    void markTextShowsOnTheLine()
    {
        // Each row places one three-word line, then checks that the changed pixels land where the
        // mark for the second word ("this") belongs.
        QFETCH(int, rotation);
        QFETCH(bool, upright);
        QFETCH(MarkupKind, kind);
        const QByteArray bytes = textDocument({TextPage {
            400, 500, rotation, QPointF(30, 20), {QStringLiteral("Mark this line")}, upright}});
        const QByteArray result
            = PdfService::markText(bytes, PageIndex(0), QStringLiteral("this"), kind);
        // The document must still pass qpdf's check after the annotation is added.
        QCOMPARE(qpdfCheckProblems(result), QString());

        // Where the mark belongs, worked out in the frame the text reads upright in.
        const PageInfo info = PdfService::inspect(bytes).pages.first();
        // When the text runs sideways, its reading frame is the unturned page, so the mark
        // geometry is worked out at rotation 0.
        const int readingRotation = upright ? rotation : 0;
        // Word 1 of the first line is "this". Its bounds are mapped into the frame where that word
        // reads left to right, so "bottom" and "middle" mean what a reader sees.
        const QRectF line
            = displayedRect(textLines(bytes, 0).first().words.at(1).bounds, info, readingRotation);
        QRectF mark = line;
        // An underline is a 2-point band ending at the word's bottom; a strike-out is a 2-point
        // band centred on the word's middle; a highlight covers the whole word box.
        if (kind == MarkupKind::underline)
            mark = QRectF(line.left(), line.bottom() - 2, line.width(), 2);
        else if (kind == MarkupKind::strikethrough)
            mark = QRectF(line.left(), line.center().y() - 1, line.width(), 2);
        // Back to the page frame, then as displayed.
        const QSizeF size(info.width, info.height);
        // The mark is taken back to the page frame using the reading rotation, then forward to the
        // display using the page's real rotation. For sideways text these two rotations differ.
        const QRectF onPage = QRectF(toPageFrame(mark.topLeft(), size, readingRotation),
            toPageFrame(mark.bottomRight(), size, readingRotation))
                                  .normalized();
        const QRectF expected = displayedRect(onPage, info, rotation);
        // A threshold of 25 ignores small anti-aliasing differences between the two renderings,
        // and the result has to match within 2 pixels on each edge.
        const QRect changed = changedArea(renderPage(bytes, 0), renderPage(result, 0), 25);
        QVERIFY2(near(changed, expected, 2), qPrintable(describe(changed, expected)));
    }

    // The note's square is kept on the page; its lower-left corner is at the click otherwise.
    void noteRectangleIsClamped_data()
    {
        // position is the click in the visible box, with y counted from its top. topLeft is where
        // the 24-point square's upper-left corner should end up in that same frame.
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<QPointF>("topLeft");
        const QSizeF page(600, 800);
        // Inside the page, the square's lower-left sits on the click, so its top is at 100 − 24 =
        // 76.
        QTest::newRow("inside") << page << QPointF(100, 100) << QPointF(100, 76);
        // At the right edge, x is pulled back to 600 − 24 = 576 so the square stays on the page.
        QTest::newRow("right edge") << page << QPointF(600, 100) << QPointF(576, 76);
        // A click on the top edge would put the top at −24, so it is clamped to 0.
        QTest::newRow("top edge") << page << QPointF(100, 0) << QPointF(100, 0);
        QTest::newRow("bottom edge") << page << QPointF(100, 800) << QPointF(100, 776);
        QTest::newRow("left of the page") << page << QPointF(-20, 50) << QPointF(0, 26);
        QTest::newRow("beyond bottom right") << page << QPointF(900, 1000) << QPointF(576, 776);
        // When the page is smaller than the note, both coordinates clamp to 0 and the square
        // overhangs the page.
        QTest::newRow("page smaller than the note")
            << QSizeF(20, 10) << QPointF(15, 5) << QPointF(0, 0);
    }

    void noteRectangleIsClamped()
    {
        QFETCH(QSizeF, page);
        QFETCH(QPointF, position);
        QFETCH(QPointF, topLeft);
        // The visible box starts 50 points right of and 30 points above the MediaBox origin.
        const QByteArray bytes = textDocument(
            {TextPage {page.width() + 50, page.height() + 30, 0, QPointF(50, 30), {}}});
        const QByteArray result
            = PdfService::addNote(bytes, PageIndex(0), position, QStringLiteral("Check"));
        QCOMPARE(qpdfCheckProblems(result), QString());
        PdfDocument document = PdfDocument::load(result);
        const QList<double> rect = numbers(annotationsOf(document, 0).first().getKey("/Rect"));
        const double top = page.height() + 30;
        // The conversion flips y from the top of the box to PDF's upward axis. For the "inside"
        // row, top is 830, giving {150, 730, 174, 754}.
        const QList<double> expected {
            50 + topLeft.x(), top - topLeft.y() - 24, 50 + topLeft.x() + 24, top - topLeft.y()};
        QCOMPARE(rect, expected);
    }

    void noteIsAClosedStickyNote()
    {
        // Accented, CJK and dash characters check that /Contents keeps text that is not Latin-1.
        const QString text = QString::fromUtf8("Réunion — 会議 at 10");
        const QByteArray bytes = textDocument({TextPage {400, 500, 90, QPointF(30, 20), {}}});
        const QByteArray result = PdfService::addNote(bytes, PageIndex(0), QPointF(100, 200), text);
        PdfDocument document = PdfDocument::load(result);
        Handle note = annotationsOf(document, 0).first();
        QCOMPARE(note.getKey("/Subtype").getName(), std::string("/Text"));
        QCOMPARE(note.getKey("/Name").getName(), std::string("/Note"));
        QCOMPARE(textOf(note.getKey("/T")), QStringLiteral("Papyrion"));
        QCOMPARE(textOf(note.getKey("/Contents")), text);
        // /Open has to be an explicit false boolean, not merely missing, so viewers show the note
        // closed.
        QVERIFY(note.getKey("/Open").isBool() && !note.getKey("/Open").getBoolValue());
        QVERIFY(sameColour(colourOf(note.getKey("/C")), QColor(255, 196, 0), 1));
        // Besides print, the no-zoom and no-rotate flags keep the icon at a fixed size and upright
        // whatever the view or the page's /Rotate.
        QCOMPARE(note.getKey("/F").getIntValue(), 4 | 8 | 16); // print, no zoom, no rotate
        // On the turned page the icon stands upright, hanging from the displayed position of
        // the rectangle's upper-left corner (top-left in the page frame).
        const PageInfo info = PdfService::inspect(bytes).pages.first();
        // A click at (100, 200) puts the square's lower-left there, so its top-left in the page
        // frame is (100, 176). That point, displayed under the 90-degree turn, is where the
        // upright icon starts.
        const QPointF corner
            = toDisplayedFrame(QPointF(100, 176), QSizeF(info.width, info.height), 90);
        const QRectF square(corner, QSizeF(24, 24));
        // No threshold is given here, and a tolerance of 3 pixels absorbs the edges of the icon's
        // drawing.
        const QRect changed = changedArea(renderPage(bytes, 0), renderPage(result, 0));
        QVERIFY2(near(changed, square, 3), qPrintable(describe(changed, square)));
    }

    void noteFailsOnAMissingPage()
    {
        // PageIndex is zero-based, so index 2 of a two-page document is "Page 3" in the message.
        QCOMPARE(failure([] {
            PdfService::addNote(makePdf(2), PageIndex(2), QPointF(), QStringLiteral("x"));
        }),
            QStringLiteral("Page 3 does not exist (the document has 2)."));
    }

    void fitFontSize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("expected");
        // 19.2 × 0.7 = 13.44, and the text fits easily within 1000 points, so the starting size is
        // kept.
        QTest::newRow("fits at 0.7 of the base") << "OK" << 1000.0 << 19.2 << 13.44;
        // 200 × 0.7 = 140, which is capped at 72.
        QTest::newRow("never above 72") << "OK" << 1000.0 << 200.0 << 72.0;
        // APPROVED is 5.612 em wide in Helvetica-Bold: 60 points hold it up to 10.69 points.
        QTest::newRow("steps one point at a time") << "APPROVED" << 60.0 << 40.0 << 10.0;
        // The text never fits in 50 points, so the size bottoms out at the floor of 6.
        QTest::newRow("never below 6")
            << "FOR PUBLIC RELEASE FOR PUBLIC RELEASE" << 50.0 << 100.0 << 6.0;
        // 8 × 0.7 = 5.6 is below the floor, so it is raised to 6 even though the text would fit.
        QTest::newRow("small base raised to 6") << "A" << 1000.0 << 8.0 << 6.0;
    }

    void fitFontSize()
    {
        QFETCH(QString, text);
        QFETCH(double, maxWidth);
        QFETCH(double, base);
        QFETCH(double, expected);
        QCOMPARE(
            qRound(PdfService::fitFontSize(text, maxWidth, base) * 100), qRound(expected * 100));
    }

    // The frame is ratio width × page width, kept within 60 … 0.95 × page width, and 0.32 of that
    // high; the rendered stamp is as large as its frame plus the pen.
    void stampSize_data()
    {
        QTest::addColumn<double>("widthRatio");
        QTest::addColumn<double>("width");
        // 0.02 × 600 = 12, which is raised to the 60-point minimum.
        QTest::newRow("2 percent rises to 60") << 0.02 << 60.0;
        QTest::newRow("half") << 0.5 << 300.0;
        // 1.0 × 600 = 600 exceeds 0.95 × 600 = 570, so the width is capped.
        QTest::newRow("100 percent falls to 570") << 1.0 << 570.0;
    }

    void stampSize()
    {
        QFETCH(double, widthRatio);
        QFETCH(double, width);
        const QByteArray bytes = textDocument({TextPage {600, 800, 0, {}, {}}});
        const QByteArray result
            = PdfService::stampPage(bytes, PageIndex(0), QStringLiteral("APPROVED"),
                QColor(46, 125, 50), StampGlyph::check, PlacementRatio {0.5, 0.5, widthRatio, 0});
        QCOMPARE(qpdfCheckProblems(result), QString());
        QVERIFY(pageTexts(result).value(0).contains(QStringLiteral("APPROVED")));
        // The pen is width / 75, but never thinner than 1.5: 60 points gives 0.8, raised to 1.5,
        // while 300 points gives 4.
        const double pen = std::max(width / 75, 1.5);
        // The frame is centred on (300, 400), which is the 0.5, 0.5 ratio of a 600 × 800 page. It
        // grows by half a pen on every side because the stroke straddles the frame's edge.
        const QRectF frame(300 - width / 2 - pen / 2, 400 - 0.32 * width / 2 - pen / 2, width + pen,
            0.32 * width + pen);
        const QRect changed = changedArea(renderPage(bytes, 0), renderPage(result, 0));
        QVERIFY2(near(changed, frame, 1.5), qPrintable(describe(changed, frame)));
    }

    // A stamp lands at its ratio of the visible box, on turned pages and offset CropBoxes alike.
    void stampLandsWhereMeant_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("real rot90 cropbox offset")
            << readSharedFixture(QStringLiteral("rot90_cropbox_offset_53p.pdf"));
        QTest::newRow("real cropbox offset")
            << readSharedFixture(QStringLiteral("cropbox_offset_20p.pdf"));
        QTest::newRow("rotate 270, crop offset")
            << textDocument({TextPage {500, 700, 270, QPointF(60, 40), {}}});
    }

    void stampLandsWhereMeant()
    {
        QFETCH(QByteArray, bytes);
        // An empty fixture means the shared file could not be read, and the test stops here rather
        // than stamping nothing.
        QVERIFY(!bytes.isEmpty());
        const PlacementRatio ratio {0.3, 0.25, 0.4, 0};
        const QByteArray result = PdfService::stampPage(bytes, PageIndex(0),
            QStringLiteral("RECEIVED"), QColor(21, 101, 192), StampGlyph::clock, ratio);
        // newCheckProblems compares against the input, so problems the real fixture files already
        // had do not fail the test.
        QCOMPARE(newCheckProblems(bytes, result), QString());
        const PageInfo info = PdfService::inspect(bytes).pages.first();
        // Width and centre are ratios of the page as PageInfo reports it, and 0.16 × w is half of
        // the 0.32 × w frame height. Without the 1.5 floor used in stampSize, the pen formula
        // needs w / 75 to reach 1.5, which means pages at least about 281 points wide.
        const double w = 0.4 * info.width;
        const double pen = w / 75;
        const QRectF frame(0.3 * info.width - w / 2 - pen / 2,
            0.25 * info.height - 0.16 * w - pen / 2, w + pen, 0.32 * w + pen);
        // The frame is computed in the page frame and then shown through the page's own rotation,
        // so turned pages and crop offsets go through the same mapping.
        const QRectF expected = displayedRect(frame, info, info.rotation);
        const QRect changed = changedArea(renderPage(bytes, 0), renderPage(result, 0));
        QVERIFY2(near(changed, expected, 2), qPrintable(describe(changed, expected)));
    }

    // Each glyph draws something of its own inside its box.
    void everyGlyphDrawsItsOwnShape()
    {
        const QByteArray bytes = textDocument({TextPage {600, 400, 0, {}, {}}});
        const QImage blank = renderPage(bytes, 0);
        // Width 540, height 172.8, inset 27.648: the glyph box is 117.5 points square.
        const QRectF glyphBox(30 + 27.648, 200 - 86.4 + 27.648, 117.504, 117.504);
        QSet<QByteArray> drawings;
        // The loop walks every enumerator from 0 up to badge, stamping with empty text so that
        // only the glyph and frame are drawn.
        for (int g = 0; g <= int(StampGlyph::badge); ++g) {
            const QByteArray result = PdfService::stampPage(bytes, PageIndex(0), QString(),
                Qt::black, StampGlyph(g), PlacementRatio {0.5, 0.5, 0.9, 0});
            const QImage image = renderPage(result, 0);
            // Trimming a pixel from each side keeps the comparison inside the glyph box.
            const QImage glyph = image.copy(glyphBox.toAlignedRect().adjusted(1, 1, -1, -1));
            const QRect changed
                = changedArea(blank.copy(glyphBox.toAlignedRect().adjusted(1, 1, -1, -1)), glyph);
            // The glyph has to change an area more than 40 pixels wide and high, not just a few
            // pixels.
            QVERIFY2(changed.width() > 40 && changed.height() > 40, qPrintable(QString::number(g)));
            // Identical renderings collapse into one set entry, so reaching 12 entries requires
            // the glyphs' pixels to differ from one another.
            drawings.insert(
                QByteArray(reinterpret_cast<const char *>(glyph.constBits()), glyph.sizeInBytes()));
        }
        QCOMPARE(drawings.size(), 12);
    }

    void starPoints()
    {
        const QRectF box(10, 20, 100, 50);
        const QList<QPointF> points = PdfService::starPoints(box);
        QCOMPARE(points.size(), 10);
        // The box centre is (60, 45), and the first point lies straight above it at the outer
        // radius of 24, which is 0.48 of the 50-point height.
        QCOMPARE(points.first(), QPointF(60, 45 - 24));
        for (int k = 0; k < 10; ++k) {
            const QPointF d = points[k] - box.center();
            // Points alternate between the outer radius of 24 (even k) and the inner radius of 9.6
            // = 0.4 × 24 (odd k).
            QVERIFY(qAbs(std::hypot(d.x(), d.y()) - (k % 2 ? 9.6 : 24)) < 1e-9);
        }
    }

    // The lens runs through its corners and its top and bottom points, and is open inside.
    void lensShape()
    {
        const QByteArray bytes = textDocument({TextPage {200, 200, 0, {}, {}}});
        PdfDocument document = PdfDocument::load(bytes);
        PagePainter graphics(document, 0);
        PdfService::drawLens(graphics, PdfPen {Qt::blue, 3, true}, QRectF(20, 50, 160, 100));
        // finish is called before saving, so the drawing is on the page when the document is
        // written out.
        graphics.finish();
        const QImage image = renderPage(document.save(), 0);
        // a = 67.2, s = 20 around the centre (100, 100).
        for (QPoint on : {QPoint(100, 80), QPoint(100, 119), QPoint(34, 100), QPoint(166, 100)})
            QVERIFY2(sameColour(image.pixelColor(on), Qt::blue, 90),
                qPrintable(QStringLiteral("%1,%2").arg(on.x()).arg(on.y())));
        // The centre, points beyond the top and bottom, and a point outside the left corner must
        // stay white.
        for (QPoint off : {QPoint(100, 100), QPoint(100, 70), QPoint(100, 130), QPoint(25, 100)})
            QVERIFY(sameColour(image.pixelColor(off), Qt::white, 10));
    }

    void signatureSize_data()
    {
        QTest::addColumn<double>("widthRatio");
        QTest::addColumn<double>("width");
        // 0.01 × 600 = 6, which is raised to a 30-point minimum.
        QTest::newRow("1 percent rises to 30") << 0.01 << 30.0;
        QTest::newRow("a third") << 1.0 / 3 << 200.0;
        // 1.5 × 600 = 900 exceeds the page, so the width falls to the page's 600.
        QTest::newRow("beyond the page falls to its width") << 1.5 << 600.0;
    }

    void signatureSize()
    {
        QFETCH(double, widthRatio);
        QFETCH(double, width);
        // The ink is 200 × 100, so the placed image keeps a 2:1 shape and its height is half its
        // width.
        QImage ink(200, 100, QImage::Format_ARGB32);
        ink.fill(Qt::black);
        const QByteArray bytes = textDocument({TextPage {600, 800, 0, {}, {}}});
        const QByteArray result = PdfService::stampSignature(
            bytes, png(ink), PageIndex(0), PlacementRatio {0.5, 0.5, widthRatio, 0});
        QCOMPARE(qpdfCheckProblems(result), QString());
        // Centred on (300, 400): the top is at 400 − width / 4 because the height is width / 2.
        // Unlike stamps, there is no pen margin.
        const QRectF expected(300 - width / 2, 400 - width / 4, width, width / 2);
        const QRect changed = changedArea(renderPage(bytes, 0), renderPage(result, 0));
        QVERIFY2(near(changed, expected, 1), qPrintable(describe(changed, expected)));
    }

    // No rotation is applied at 0 degrees; any other angle turns the image.
    void signatureRotation()
    {
        QImage ink(20, 10, QImage::Format_ARGB32);
        ink.fill(Qt::black);
        const QByteArray bytes = textDocument({TextPage {}});
        auto rotates = [&](double degrees) {
            PdfDocument document = PdfDocument::load(PdfService::stampSignature(
                bytes, png(ink), PageIndex(0), PlacementRatio {0.5, 0.5, 0.3, degrees}));
            // A cm operator has six operands, a b c d e f. Its b and c terms are zero for pure
            // scaling and translation, so a non-zero b or c shows that the image is turned.
            for (const QByteArray &line : lastContent(document, 0).split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() == 7 && parts.last() == "cm"
                    && (parts[1].toDouble() != 0 || parts[2].toDouble() != 0))
                    return true;
            }
            return false;
        };
        // At 0 degrees, only scaling and translation may appear; at −8 degrees, the matrix must
        // turn.
        QVERIFY(!rotates(0));
        QVERIFY(rotates(-8));
    }

    void signatureFailures()
    {
        QVERIFY(failure([] {
            // The PNG is decoded before the page is checked, so bad image bytes fail with a
            // message that starts with this prefix.
            PdfService::stampSignature(
                makePdf(1), QByteArray("not a png"), PageIndex(0), PlacementRatio {});
        }).startsWith(QStringLiteral("The signature image could not be read: ")));
        QImage ink(2, 2, QImage::Format_ARGB32);
        ink.fill(Qt::black);
        QCOMPARE(failure([&] {
            PdfService::stampSignature(makePdf(1), png(ink), PageIndex(1), PlacementRatio {});
        }),
            QStringLiteral("Page 2 does not exist (the document has 1)."));
        QCOMPARE(failure([] {
            // A negative index is reported one-based too, as "Page 0".
            PdfService::stampPage(makePdf(1), PageIndex(-1), QStringLiteral("VOID"),
                QColor(1, 2, 3), StampGlyph::ban, {});
        }),
            QStringLiteral("Page 0 does not exist (the document has 1)."));
    }

    void clearAnnotationsRemovesEveryOne_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Three fixture pages with annotations on the first and last: the empty middle page checks
        // that clearing skips pages without any.
        QList<FixturePage> pages(3);
        pages[0].annotations = 2;
        pages[2].annotations = 3;
        QTest::newRow("several pages") << makePdf(pages);
        // markText on the first page plus addNote on the second puts annotations this service made
        // on two pages.
        QTest::newRow("markup and notes we made")
            << PdfService::addNote(PdfService::markText(helloDocument(), PageIndex(0),
                                       QStringLiteral("hello"), MarkupKind::underline),
                   PageIndex(1), QPointF(50, 50), QStringLiteral("note"));
        QTest::newRow("real stamps and popups")
            << readSharedFixture(QStringLiteral("stamps_popups_101p.pdf"));
        QTest::newRow("real form")
            << readSharedFixture(QStringLiteral("form_lo_text_radio_check_combo.pdf"));
    }

    void clearAnnotationsRemovesEveryOne()
    {
        QFETCH(QByteArray, bytes);
        // Each row has to start with annotations, because clearing a document that has none is an
        // error (see the last test).
        QVERIFY(PdfService::inspect(bytes).annotationCount > 0);
        const QByteArray result = PdfService::clearAnnotations(bytes);
        QCOMPARE(newCheckProblems(bytes, result), QString());
        QCOMPARE(PdfService::inspect(result).annotationCount, 0);
        // Removing annotations must not drop or add pages.
        QCOMPARE(PdfService::inspect(result).pageCount, PdfService::inspect(bytes).pageCount);
        // Form fields go with their widgets, so none is left that cannot be seen.
        PdfDocument document = PdfDocument::load(result);
        // Widget annotations are cleared, and the form's field tree is emptied with them.
        QCOMPARE(QPDFAcroFormDocumentHelper(document.qpdf()).getFormFields().size(), size_t(0));
    }

    // The worker hands placements, colours and a note's position to the operations unchanged.
    void workerPassesPlacementsThrough()
    {
        const QByteArray bytes = textDocument({TextPage {600, 800, 0, {}, {}}});
        const QImage blank = renderPage(bytes, 0);

        // PdfWorker::run takes the operation and its arguments, and awaitTask blocks until the
        // outcome holds either a value or an error message.
        const auto stamped = awaitTask(PdfWorker::run(PdfService::stampPage, bytes, PageIndex(0),
            QStringLiteral("FINAL"), QColor(27, 94, 32), StampGlyph::flag,
            PlacementRatio {.x = 0.3, .y = 0.75, .width = 0.5, .rotation = 0}));
        QVERIFY2(!stamped.failed(), qPrintable(stamped.error));
        // 300 × 96 centred on (180, 600), with a 4-point pen.
        const QRectF frame(180 - 152, 600 - 48 - 2, 304, 96 + 4);
        QRect changed = changedArea(blank, renderPage(*stamped.value, 0));
        QVERIFY2(near(changed, frame, 1.5), qPrintable(describe(changed, frame)));

        QImage ink(100, 50, QImage::Format_ARGB32);
        ink.fill(Qt::black);
        const auto signed_ = awaitTask(PdfWorker::run(PdfService::stampSignature, bytes, png(ink),
            PageIndex(0), PlacementRatio {.x = 0.75, .y = 0.25, .width = 0.2}));
        QVERIFY2(!signed_.failed(), qPrintable(signed_.error));
        // 0.2 × 600 = 120 wide, and the 100 × 50 ink makes it 60 high, centred on (450, 200).
        const QRectF signature(450 - 60, 200 - 30, 120, 60);
        changed = changedArea(blank, renderPage(*signed_.value, 0));
        QVERIFY2(near(changed, signature, 1), qPrintable(describe(changed, signature)));

        const auto noted = awaitTask(PdfWorker::run(
            PdfService::addNote, bytes, PageIndex(0), QPointF(100, 300), QStringLiteral("n")));
        QVERIFY2(!noted.failed(), qPrintable(noted.error));
        PdfDocument document = PdfDocument::load(*noted.value);
        // A click at (100, 300) on an 800-point page puts the square's bottom at PDF y = 800 − 300
        // = 500 and its top at 524.
        QCOMPARE(numbers(annotationsOf(document, 0).first().getKey("/Rect")),
            (QList<double> {100, 500, 124, 524}));

        const auto missing = awaitTask(PdfWorker::run(PdfService::markText, bytes, PageIndex(0),
            QStringLiteral("absent"), MarkupKind::highlight, Occurrences::every));
        // A UserError thrown inside the worker comes back as the outcome's error text instead of
        // escaping the task.
        QCOMPARE(missing.error, QStringLiteral("The selected text was not found on page 1."));
        // The worker's noted result feeds the next operation, clearing the single note that was
        // just added.
        const auto cleared = awaitTask(PdfWorker::run(PdfService::clearAnnotations, *noted.value));
        QVERIFY2(!cleared.failed(), qPrintable(cleared.error));
        QCOMPARE(PdfService::inspect(*cleared.value).annotationCount, 0);
    }

    void clearAnnotationsWithoutAnyFails()
    {
        // Three pages with no annotations: clearing refuses to run and says why.
        QCOMPARE(failure([] { PdfService::clearAnnotations(makePdf(3)); }),
            QStringLiteral("There are no annotations to remove."));
    }
};

// The suite runs without a GUI application object, and the moc output is included because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPdfServiceMarkup)
#include "tst_pdf_service_markup.moc"
