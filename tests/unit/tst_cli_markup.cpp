// papyrion-cli's markup, note, stamp, signature and clearing subcommands, run as the real
// executable: what they write, where it shows, the stamp presets, and their failures.
#include "cli_run.h"
#include "file_bytes.h"
#include "markup_fixtures.h"
#include "pdf/pdf_document.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// The subtypes of the annotations of one page (0-based), in order.
QStringList annotationSubtypes(const QByteArray &bytes, int pageIndex)
{
    // Loads the bytes with PdfDocument; subtypes come back as PDF names with their slash, e.g.
    // "/Highlight", as the expected lists are written.
    PdfDocument document = PdfDocument::load(bytes);
    QStringList result;
    for (auto &annotation : document.page(pageIndex).getAnnotations())
        result.append(QString::fromStdString(annotation.getSubtype()));
    return result;
}

// Counts every pixel that sameColour matches to colour at tolerance 30, scanning the whole image
// one pixel at a time.
int pixelsOfColour(const QImage &image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += sameColour(image.pixelColor(x, y), colour, 30) ? 1 : 0;
    }
    return count;
}

} // namespace

// initTestCase writes the shared fixtures once into the temporary folder; the tests then write
// out.pdf, and twice.pdf, there as well.
class TestCliMarkup : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString in(const QString &name) const { return dir.filePath(name); }

    // The arguments with every file name (anything with a dot that is not a number) made a
    // path in the test's folder.
    QStringList withPaths(QStringList arguments) const
    {
        // Index 0, the subcommand, is never rewritten. "text.pdf" and "missing.png" become paths;
        // "1", "0.2" and "-30" parse as numbers and stay; "--x=0.2" has a dot but starts with '-'
        // and stays; "quarterly REPORT" and "0,128,0" have no dot and stay.
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            bool number = false;
            arguments[i].toDouble(&number);
            if (!number && arguments[i].contains(QLatin1Char('.'))
                && !arguments[i].startsWith(QLatin1Char('-')))
                arguments[i] = in(arguments[i]);
        }
        return arguments;
    }

    // Runs a subcommand that writes out.pdf and returns what it wrote; empty on failure.
    QByteArray output(const QStringList &arguments) const
    {
        // Removing the old output first keeps a previous case's file from being read back after a
        // failed run.
        QFile::remove(in("out.pdf"));
        const CliRun run = runCli(withPaths(arguments));
        if (run.exitCode != 0)
            qWarning("exit %d: %s", run.exitCode, qPrintable(run.err));
        // On failure the exit code and error text go to the test log, and the empty result is left
        // for the caller to check.
        return run.exitCode == 0 ? readAll(in("out.pdf")) : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The tests stop here unless PAPYRION_CLI is set in the environment.
        QVERIFY(!qEnvironmentVariable("PAPYRION_CLI").isEmpty());
        // Page 1 holds three lines of text near its top-left corner; page 2 is empty.
        writeAll(in("text.pdf"),
            textDocument({TextPage {612, 792, 0, {},
                              {QStringLiteral("Hello"), QStringLiteral("World"),
                                  QStringLiteral("Quarterly report")}},
                TextPage {}}));
        // Two pages built with .annotations set to 2 and 1; clear-annotations must leave none,
        // while text.pdf, with none, serves as the nothing-to-clear failure.
        writeAll(in("annotated.pdf"),
            makePdf(QList<FixturePage> {{.annotations = 2}, {.annotations = 1}}));
        // An opaque dark-blue signature, twice as wide as high.
        QImage signature(200, 100, QImage::Format_RGB32);
        // The 2:1 shape makes the placed signature half as high as wide: 183.6 points wide gives
        // 91.8 high in itemsShowWhereAsked.
        signature.fill(QColor(20, 30, 120));
        QVERIFY(signature.save(in("signature.png"), "PNG"));
        // Plain text that sign-image must refuse as not an image.
        writeAll(in("notes.txt"), "Not an image.\n");
    }

    void commandsWriteCleanDocuments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("subtypes"); // page 1's annotations afterwards

        // "quarterly REPORT" matches the fixture's "Quarterly report", so matching ignores case.
        QTest::newRow("highlight one line, any case") << QStringList {"mark", "text.pdf", "out.pdf",
            "1", "highlight", "quarterly REPORT"} << QStringList {"/Highlight"};
        // The newline and stray spaces still match "Hello" and "World" across two lines, and the
        // result is a single /Underline.
        QTest::newRow("underline across two lines") << QStringList {"mark", "text.pdf", "out.pdf",
            "1", "underline", "Hello\n  World "} << QStringList {"/Underline"};
        QTest::newRow("strikethrough") << QStringList {"mark", "text.pdf", "out.pdf", "1",
            "strikethrough", "World"} << QStringList {"/StrikeOut"};
        // The kind "StrikeOut" gives the same subtype as "strikethrough".
        QTest::newRow("strikeout names the same") << QStringList {"mark", "text.pdf", "out.pdf",
            "1", "StrikeOut", "World"} << QStringList {"/StrikeOut"};
        QTest::newRow("note") << QStringList {"note", "text.pdf", "out.pdf", "1", "300", "400",
            "Call me"} << QStringList {"/Text"};
        // Stamps are expected to add no annotation: page 1 stays without any, and info's
        // annotationCount must be 0 as well.
        QTest::newRow("stamp") << QStringList {"stamp", "text.pdf", "out.pdf", "1", "DRAFT"}
                               << QStringList {};
        // Both "--x=0.2" and "--y 0.9" option forms are accepted; the stamp goes on page 2, so
        // page 1 stays empty.
        QTest::newRow("custom stamp with every option") << QStringList {"stamp", "text.pdf",
            "out.pdf", "2", "Paid", "--glyph", "star", "--rgb", "0,128,0", "--x=0.2", "--y", "0.9",
            "--width", "1", "--rotation", "45"} << QStringList {};
        // Placed on page 2 with a negative rotation; page 1 keeps no annotations.
        QTest::newRow("signature image") << QStringList {"sign-image", "text.pdf", "out.pdf", "2",
            "signature.png", "--rotation", "-30"}
                                         << QStringList {};
        // All three fixture annotations go, leaving page 1 empty and annotationCount 0.
        QTest::newRow("clear annotations of every page")
            << QStringList {"clear-annotations", "annotated.pdf", "out.pdf"} << QStringList {};
    }

    void commandsWriteCleanDocuments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, subtypes);
        QFile::remove(in("out.pdf"));
        const CliRun run = runCli(withPaths(arguments));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        const QByteArray out = readAll(in("out.pdf"));
        // The written file must pass qpdf's check with nothing reported.
        QCOMPARE(qpdfCheckProblems(out), QString());
        QCOMPARE(annotationSubtypes(out, 0), subtypes);

        const QJsonObject info
            = QJsonDocument::fromJson(runCli({"info", in("out.pdf")}).out).object();
        // Both fixtures have two pages, so no command may add or drop a page.
        QCOMPARE(info.value("pageCount").toInt(), 2);
        // info's annotationCount must equal page 1's subtype count in every row, including those
        // that act on page 2.
        QCOMPARE(info.value("annotationCount").toInt(), subtypes.size());
    }

    // Every failure prints the operation's sentence on one line, exits 1 and writes nothing.
    void failuresWriteNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message"); // the start of the line on standard error

        // Text absent from the page is a failure with exit 1, not a usage error.
        QTest::newRow("text not on the page") << QStringList {"mark", "text.pdf", "out.pdf", "1",
            "highlight", "nowhere at all"} << "The selected text was not found on page 1.";
        QTest::newRow("text on another page") << QStringList {"mark", "text.pdf", "out.pdf", "2",
            "underline", "Hello"} << "The selected text was not found on page 2.";
        // Whitespace-only text gets its own message here, unlike whitespace-only note text, which
        // wrongUsageExitsTwo treats as usage.
        QTest::newRow("blank text") << QStringList {"mark", "text.pdf", "out.pdf", "1", "highlight",
            " \n "} << "Select some text in the document first.";
        // Page 3 of a two-page document is a runtime failure; page 0 is a usage error in
        // wrongUsageExitsTwo.
        QTest::newRow("note beyond the last page") << QStringList {"note", "text.pdf", "out.pdf",
            "3", "10", "10", "Hi"} << "Page 3 does not exist (the document has 2).";
        QTest::newRow("stamp beyond the last page") << QStringList {"stamp", "text.pdf", "out.pdf",
            "9", "VOID"} << "Page 9 does not exist (the document has 2).";
        QTest::newRow("signature that is no image") << QStringList {"sign-image", "text.pdf",
            "out.pdf", "1", "notes.txt"} << "The signature image could not be read";
        // withPaths rewrites missing.png, so the message must carry the full path in the test
        // folder.
        QTest::newRow("missing signature") << QStringList {"sign-image", "text.pdf", "out.pdf", "1",
            "missing.png"} << "Could not read " + in("missing.png");
        // text.pdf has no annotations, so clearing it fails instead of writing an unchanged copy.
        QTest::newRow("nothing to clear") << QStringList {"clear-annotations", "text.pdf",
            "out.pdf"} << "There are no annotations to remove.";
    }

    void failuresWriteNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QFile::remove(in("out.pdf"));
        const CliRun run = runCli(withPaths(arguments));
        QCOMPARE(run.exitCode, 1);
        // startsWith allows more text after the given start on the same line.
        QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
        // Exactly one newline in all: the message is a single terminated line.
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QVERIFY(!QFile::exists(in("out.pdf")));
    }

    // mark marks what find finds: an annotation for each occurrence (or the first), each with a
    // quadrilateral around each of find's rectangles, a word inside another word included.
    void markMarksWhatFindFinds_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("marked");
        // "the cat and the hat" holds "the" twice and "then the end" holds it in "then" and "the",
        // so four matches, one inside a word.
        QTest::newRow("every occurrence") << QStringList {} << 4;
        // --first marks only find's first match.
        QTest::newRow("the first") << QStringList {"--first"} << 1;
    }

    void markMarksWhatFindFinds()
    {
        QFETCH(QStringList, options);
        QFETCH(int, marked);
        // A crop box moves the page frame away from PDF user space.
        writeAll(in("twice.pdf"),
            textDocument({TextPage {500, 400, 0, QPointF(30, 20),
                {QStringLiteral("the cat and the hat"), QStringLiteral("then the end")}}}));
        // find's JSON gives, under pages[0].matches, each match's text and its rectangles in the
        // page frame; those become the expected annotations.
        const CliRun found = runCli({"find", in("twice.pdf"), "the"});
        QCOMPARE(found.exitCode, 0);
        const QJsonArray matches = QJsonDocument::fromJson(found.out)
                                       .object()
                                       .value("pages")
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value("matches")
                                       .toArray();
        QCOMPARE(matches.size(), 4);
        // The options are appended after the positional arguments.
        const QByteArray out = output(
            QStringList {"mark", "twice.pdf", "out.pdf", "1", "highlight", "the"} + options);
        QVERIFY(!out.isEmpty());

        PdfDocument document = PdfDocument::load(out);
        const PageBox box = document.pageBox(0);
        const auto annotations = document.page(0).getAnnotations();
        QCOMPARE(int(annotations.size()), marked);
        // Annotations are checked in find's order, so the m-th annotation must belong to the m-th
        // match.
        for (int m = 0; m < marked; ++m) {
            const QJsonObject match = matches.at(m).toObject();
            QPDFObjectHandle annotation = annotations.at(size_t(m)).getObjectHandle();
            QCOMPARE(QString::fromStdString(annotation.getKey("/Contents").getUTF8Value()),
                match.value("text").toString());
            const QJsonArray rects = match.value("rects").toArray();
            auto quads = annotation.getKey("/QuadPoints").getArrayAsVector();
            // Eight numbers per rectangle: an x and a y for each of four corners.
            QCOMPARE(quads.size(), size_t(8 * rects.size()));
            for (qsizetype r = 0; r < rects.size(); ++r) {
                const QJsonObject rect = rects.at(r).toObject();
                // The frame's top-left is the crop box's upper-left corner, y downward.
                const double left = box.llx + rect.value("x").toDouble();
                const double top = box.ury - rect.value("y").toDouble();
                const double right = left + rect.value("width").toDouble();
                const double bottom = top - rect.value("height").toDouble();
                // Corner order expected: upper-left, upper-right, lower-left, lower-right.
                const QList<double> expected {left, top, right, top, left, bottom, right, bottom};
                for (int i = 0; i < 8; ++i) {
                    const double got = quads.at(size_t(8 * r + i)).getNumericValue();
                    QVERIFY2(qAbs(got - expected[i]) < 0.02, // find writes two decimals
                        qPrintable(QStringLiteral("corner value %1: %2, find says %3")
                                       .arg(i)
                                       .arg(got)
                                       .arg(expected[i])));
                }
            }
        }
    }

    // Where the placed item shows on page 1 (612 × 792 points, rendered at one pixel a point).
    void itemsShowWhereAsked_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QRectF>("expected");

        // The note's 24-point square has its lower-left corner at the given point.
        QTest::newRow("note") << QStringList {"note", "text.pdf", "out.pdf", "1", "300", "400",
            "Call me"} << QRectF(300, 376, 24, 24);
        // 0.3 × 612 = 183.6 wide, 0.32 of that high, centred at (0.25 × 612, 0.75 × 792).
        QTest::newRow("stamp") << QStringList {"stamp", "text.pdf", "out.pdf", "1", "APPROVED",
            "--x", "0.25", "--y", "0.75", "--width", "0.3", "--rotation", "0"}
                               << QRectF(153 - 91.8, 594 - 29.38, 183.6, 58.75);
        // 0.3 × 612 = 183.6 wide by default, half as high as the image, upright.
        QTest::newRow("signature image") << QStringList {"sign-image", "text.pdf", "out.pdf", "1",
            "signature.png", "--x", "0.75", "--y", "0.25"}
                                         << QRectF(459 - 91.8, 198 - 45.9, 183.6, 91.8);
    }

    void itemsShowWhereAsked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QRectF, expected);
        const QByteArray out = output(arguments);
        QVERIFY(!out.isEmpty());
        // changedArea bounds every pixel that differs between the original and output renders, so
        // any change besides the placed item would widen the box and fail the check.
        const QRect changed
            = changedArea(renderPage(readAll(in("text.pdf")), 0), renderPage(out, 0));
        QVERIFY(!changed.isNull());
        // Each edge may be off by up to 3 pixels.
        const double slack = 3;
        // QRect::right() is left + width − 1, hence the +1 before comparing with the QRectF's
        // exclusive edge.
        QVERIFY2(qAbs(changed.left() - expected.left()) <= slack
                && qAbs(changed.top() - expected.top()) <= slack
                && qAbs(changed.right() + 1 - expected.right()) <= slack
                && qAbs(changed.bottom() + 1 - expected.bottom()) <= slack,
            qPrintable(QStringLiteral("changed %1,%2 %3×%4")
                           .arg(changed.x())
                           .arg(changed.y())
                           .arg(changed.width())
                           .arg(changed.height())));
    }

    // A label naming a preset, in any case,, draws the preset's label, colour and glyph unless
    // the options say otherwise; other labels are blue with the doc glyph.
    void stampPresetsAreTheDefaults_data()
    {
        QTest::addColumn<QStringList>("shorthand");
        QTest::addColumn<QStringList>("spelledOut");
        QTest::addColumn<bool>("same");

        // Lower-case "approved" must render exactly like "APPROVED" with the preset's colour and
        // glyph spelled out.
        QTest::newRow("approved") << QStringList {"approved"}
                                  << QStringList {"APPROVED", "--rgb", "46,125,50", "--glyph",
                                         "check"}
                                  << true;
        // A leading space and mixed case still pick the preset.
        QTest::newRow("not approved")
            << QStringList {" Not Approved"}
            << QStringList {"NOT APPROVED", "--rgb", "198,40,40", "--glyph", "cross"} << true;
        QTest::newRow("original") << QStringList {"ORIGINAL"}
                                  << QStringList {"ORIGINAL", "--rgb", "78,52,46", "--glyph",
                                         "badge"}
                                  << true;
        QTest::newRow("no preset")
            << QStringList {"Paid"} << QStringList {"Paid", "--rgb", "21,101,192", "--glyph", "doc"}
            << true;
        // The false rows show each option changes the render even over a preset: a glyph, a
        // colour, or an explicit rotation 0, which also shows the default rotation is not 0.
        QTest::newRow("glyph overrides the preset")
            << QStringList {"APPROVED"} << QStringList {"APPROVED", "--glyph", "cross"} << false;
        QTest::newRow("colour overrides the preset")
            << QStringList {"APPROVED"} << QStringList {"APPROVED", "--rgb", "198,40,40"} << false;
        QTest::newRow("placement still counts")
            << QStringList {"APPROVED"} << QStringList {"APPROVED", "--rotation", "0"} << false;
    }

    void stampPresetsAreTheDefaults()
    {
        QFETCH(QStringList, shorthand);
        QFETCH(QStringList, spelledOut);
        QFETCH(bool, same);
        const QStringList head {"stamp", "text.pdf", "out.pdf", "1"};
        // Each render is taken from bytes read before the next command overwrites out.pdf; the
        // comparison is pixel-exact with QImage ==.
        const QImage left = renderPage(output(head + shorthand), 0);
        const QImage right = renderPage(output(head + spelledOut), 0);
        QVERIFY(!left.isNull() && !right.isNull());
        QCOMPARE(left == right, same);
    }

    void presetStampTakesThePresetsLabelAndColour()
    {
        const QByteArray out
            = output({"stamp", "text.pdf", "out.pdf", "1", "approved", "--rotation", "0"});
        // value(0) is the first page's text, or empty if there is none.
        const QString text = pageTexts(out).value(0);
        QVERIFY2(text.contains(QStringLiteral("APPROVED")), qPrintable(text));
        // The label typed in lower case is replaced by the preset's upper-case label.
        QVERIFY(!text.contains(QStringLiteral("approved")));
        // More than 300 pixels near the preset green show its colour is drawn.
        QVERIFY(pixelsOfColour(renderPage(out, 0), QColor(46, 125, 50)) > 300);
        const QByteArray blue
            = output({"stamp", "text.pdf", "out.pdf", "1", "approved", "--rgb", "0,0,255"});
        // With --rgb the preset green must vanish entirely, with more than 300 blue pixels in its
        // place.
        QCOMPARE(pixelsOfColour(renderPage(blue, 0), QColor(46, 125, 50)), 0);
        QVERIFY(pixelsOfColour(renderPage(blue, 0), QColor(0, 0, 255)) > 300);
    }

    void wrongUsageExitsTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");

        // Base lists that each row extends; mark still lacks its page, and note its position and
        // text.
        const QStringList mark {"mark", "text.pdf", "out.pdf"};
        const QStringList note {"note", "text.pdf", "out.pdf", "1"};
        const QStringList stamp {"stamp", "text.pdf", "out.pdf", "1", "VOID"};
        const QStringList sign {"sign-image", "text.pdf", "out.pdf", "1", "signature.png"};
        QTest::newRow("mark without text") << mark + QStringList {"1", "highlight"};
        QTest::newRow("mark of an unknown kind") << mark + QStringList {"1", "circle", "Hello"};
        // Page 0 is a usage error since pages count from 1, while a page beyond the end fails with
        // exit 1 in failuresWriteNothing.
        QTest::newRow("page 0") << mark + QStringList {"0", "highlight", "Hello"};
        QTest::newRow("mark with a mistyped switch")
            << mark + QStringList {"1", "highlight", "Hello", "--frist"};
        QTest::newRow("page not a number") << mark + QStringList {"one", "highlight", "Hello"};
        QTest::newRow("note at no number") << note + QStringList {"left", "10", "Hi"};
        // Whitespace-only note text is usage, exit 2, unlike blank mark text, which exits 1.
        QTest::newRow("note without text") << note + QStringList {"10", "10", "  \n"};
        // note takes no placement options.
        QTest::newRow("note with an option") << note + QStringList {"10", "10", "Hi", "--x", "1"};
        QTest::newRow("two colour components") << stamp + QStringList {"--rgb", "1,2"};
        QTest::newRow("colour beyond 255") << stamp + QStringList {"--rgb", "0,0,256"};
        QTest::newRow("unknown glyph") << stamp + QStringList {"--glyph", "heart"};
        QTest::newRow("centre off the page") << stamp + QStringList {"--x", "1.5"};
        // Non-finite values are usage errors: "nan" for width here, "inf" for rotation next.
        QTest::newRow("width not a number") << stamp + QStringList {"--width", "nan"};
        QTest::newRow("endless rotation") << stamp + QStringList {"--rotation", "inf"};
        // An option at the end with no value is a usage error too.
        QTest::newRow("option without value") << stamp + QStringList {"--y"};
        QTest::newRow("unknown option") << stamp + QStringList {"--colour", "red"};
        QTest::newRow("stamp without label") << QStringList {"stamp", "text.pdf", "out.pdf", "1"};
        QTest::newRow("signature above the page") << sign + QStringList {"--y", "-0.1"};
        // --glyph belongs to stamp; sign-image rejects it.
        QTest::newRow("signature with a glyph") << sign + QStringList {"--glyph", "pen"};
        // clear-annotations clears every page and takes no page number.
        QTest::newRow("clear with a page")
            << QStringList {"clear-annotations", "annotated.pdf", "out.pdf", "1"};
    }

    void wrongUsageExitsTwo()
    {
        QFETCH(QStringList, arguments);
        QFile::remove(in("out.pdf"));
        const CliRun run = runCli(withPaths(arguments));
        // withPaths never touches arguments[0], so the usage line is checked against the
        // subcommand as typed.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith(QStringLiteral("usage: papyrion-cli %1 ").arg(arguments[0])),
            qPrintable(run.err));
        QVERIFY(!QFile::exists(in("out.pdf")));
    }

    void helpForEveryCommand()
    {
        const CliRun overview = runCli({"--help"});
        QCOMPARE(overview.exitCode, 0);
        // Each command must appear in the overall help and answer its own --help with exit 0 and a
        // usage line on standard output.
        for (const char *command : {"mark", "note", "stamp", "sign-image", "clear-annotations"}) {
            QVERIFY2(overview.outText().contains(QLatin1String(command)), command);
            const CliRun help = runCli({QString::fromLatin1(command), "--help"});
            QCOMPARE(help.exitCode, 0);
            QVERIFY(
                help.outText().startsWith(QStringLiteral("usage: papyrion-cli %1 ").arg(command)));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliMarkup)
#include "tst_cli_markup.moc"
