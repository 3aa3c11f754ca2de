// papyrion-cli from outside: exit statuses, what each subcommand writes, and its messages.
#include "cli_run.h"
#include "file_bytes.h"
#include "form_fixtures.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "test_paths.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

// Runs papyrion-cli as a separate process through runCli. The input files and out.pdf live in one
// temporary folder shared by every test, so each test that writes out.pdf reads back only its own
// result.
class TestCli : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Maps a bare file name into the shared temporary folder.
    QString in(const QString &name) const { return dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Every test depends on PAPYRION_CLI, so the run stops here when it is unset.
        QVERIFY(!qEnvironmentVariable("PAPYRION_CLI").isEmpty());
        // Five plain pages whose texts read "Page 1" to "Page 5", as the expected texts below
        // assume.
        writeAll(in("five.pdf"), makePdf(5));
        // Page 3 is turned and carries two annotations: the lossless paths keep both.
        writeAll(in("three.pdf"),
            makePdf(QList<FixturePage> {{}, {}, {.rotation = 90, .annotations = 2}}));
    }

    // Real-world fixtures with offset crop boxes, mixed rotations and a damaged file, so info's
    // page sizes are checked against pdfinfo on awkward input.
    void infoMatchesPdfinfo_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *name :
            {"rotated_90_180_270_360_arabic.pdf", "rot90_cropbox_offset_53p.pdf",
                "cropbox_offset_20p.pdf", "mixed_orientation_form_90p.pdf",
                "damaged_one_byte_missing.pdf", "pdf20_offset_start.pdf"})
            QTest::newRow(name) << realWorldFixture(QString::fromLatin1(name));
    }

    void infoMatchesPdfinfo()
    {
        QFETCH(QString, file);
        const CliRun run = runCli({"info", file});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject info = QJsonDocument::fromJson(run.out).object();
        const QJsonArray pages = info.value("pages").toArray();
        QCOMPARE(info.value("pageCount").toInt(), pages.size());
        // Asks pdfinfo for pages 1 to n, with n taken from our output. The size comparison then
        // catches pdfinfo seeing a different page count.
        const QList<PageInfo> expected = pdfinfoPages(file, 1, int(pages.size()));
        QCOMPARE(expected.size(), pages.size());
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const QJsonObject page = pages.at(i).toObject();
            // Widths and heights are in points and must agree within 0.01. Rotation must match
            // exactly.
            QVERIFY(qAbs(page.value("width").toDouble() - expected[i].width) < 0.01);
            QVERIFY(qAbs(page.value("height").toDouble() - expected[i].height) < 0.01);
            QCOMPARE(page.value("rotation").toInt(), expected[i].rotation);
        }
    }

    void pageCommands_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("rotations");

        const QStringList five {"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"};
        // "3,1,3" yields pages 1 and 3 once each: extract drops the repeat and ignores the order
        // given.
        QTest::newRow("extract keeps document order")
            << QStringList {"extract", "five.pdf", "out.pdf", "3,1,3"}
            << QStringList {"Page 1", "Page 3"} << QList<int> {0, 0};
        QTest::newRow("delete a range")
            << QStringList {"delete", "five.pdf", "out.pdf", "2-3"}
            << QStringList {"Page 1", "Page 4", "Page 5"} << QList<int> {0, 0, 0};
        // Inserting after page 5, the last page, appends a sixth page with no text at all.
        QTest::newRow("insert blank after last")
            << QStringList {"insert-blank", "five.pdf", "out.pdf", "5"} << (five + QStringList {""})
            << QList<int> {0, 0, 0, 0, 0, 0};
        // "-" selects every page, and without --ccw each page turns 90° clockwise.
        QTest::newRow("rotate every page") << QStringList {"rotate", "five.pdf", "out.pdf", "-"}
                                           << five << QList<int> {90, 90, 90, 90, 90};
        // --ccw on an unturned page 2 gives 270.
        QTest::newRow("rotate back") << QStringList {"rotate", "five.pdf", "out.pdf", "2", "--ccw"}
                                     << five << QList<int> {0, 270, 0, 0, 0};
        // pdftotext also reads the annotations' appearances on page 3.
        const QString annotated = QStringLiteral("Page 3 Note 1 Note 2");
        // Unlike extract, reorder keeps both the repeat and the order given. Page 3's 90° rotation
        // travels with it to the front.
        QTest::newRow("reorder with repeats")
            << QStringList {"reorder", "three.pdf", "out.pdf", "3,1,1"}
            << QStringList {annotated, "Page 1", "Page 1"} << QList<int> {90, 0, 0};
        // Merge appends the pages of five.pdf after all three pages of three.pdf, eight pages in
        // all, with page 3 still turned 90°.
        QTest::newRow("merge") << QStringList {"merge", "three.pdf", "five.pdf", "out.pdf"}
                               << (QStringList {"Page 1", "Page 2", annotated} + five)
                               << QList<int> {0, 0, 90, 0, 0, 0, 0, 0};
    }

    void pageCommands()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, rotations);
        // The loop starts at 1 so the command name is left alone; only arguments ending in ".pdf"
        // are moved into the temporary folder.
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            if (arguments[i].endsWith(".pdf"))
                arguments[i] = in(arguments[i]);
        }
        // Removes the previous row's output, so a run that writes nothing cannot pass on an old
        // file.
        QFile::remove(in("out.pdf"));
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        const QByteArray out = readAll(in("out.pdf"));
        // An empty string from qpdfCheckProblems means qpdf found nothing to report.
        QCOMPARE(qpdfCheckProblems(out), QString());
        QCOMPARE(pageTexts(out), texts);
        // Rotations are read back through the CLI's own info command.
        const QJsonArray pages = QJsonDocument::fromJson(runCli({"info", in("out.pdf")}).out)
                                     .object()
                                     .value("pages")
                                     .toArray();
        QList<int> actual;
        for (const QJsonValue &page : pages)
            actual.append(page.toObject().value("rotation").toInt());
        QCOMPARE(actual, rotations);
    }

    void losslessReorderKeepsAnnotations()
    {
        // Page 3 appears twice in "3,1,3" and carries two annotations each time, so four
        // annotations mean reorder copied the page with its annotations, twice.
        QCOMPARE(runCli({"reorder", in("three.pdf"), in("out.pdf"), "3,1,3"}).exitCode, 0);
        const QJsonObject info
            = QJsonDocument::fromJson(runCli({"info", in("out.pdf")}).out).object();
        QCOMPARE(info.value("annotationCount").toInt(), 4);
    }

    // Pages are copied in-process: poppler's tools are not needed and nothing is flattened.
    void mergeNeedsNoPoppler()
    {
        // An empty PATH leaves the process no outside program to find. Only the environment
        // argument is set here.
        const CliRun run
            = runCli({"merge", in("three.pdf"), in("five.pdf"), in("out.pdf")}, {}, {{"PATH", ""}});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        const QByteArray out = readAll(in("out.pdf"));
        QCOMPARE(qpdfCheckProblems(out), QString());
        // 3 + 5 pages.
        QCOMPARE(pageTexts(out).size(), 8);
        const QJsonObject info
            = QJsonDocument::fromJson(runCli({"info", in("out.pdf")}).out).object();
        // Only page 3 of three.pdf has annotations, so merging must bring across exactly its two.
        QCOMPARE(info.value("annotationCount").toInt(), 2);
    }

    // A filled two-page form after its pages swap places, and merged with itself: form-fields
    // lists every field with its value, and fill-form fills fields on both pages.
    void formsSurvivePageOperations()
    {
        using test::FieldSpec;
        // The form has two pages, and the last two fields are placed with onPage(1).
        test::FormOptions twoPages;
        twoPages.pages = 2;
        writeAll(in("form.pdf"),
            test::makeForm({FieldSpec::text("name", "Ada"), FieldSpec::checkBox("agree", true),
                               FieldSpec::combo("size", {"S", "M"}, "M").onPage(1),
                               FieldSpec::text("city", "Paris").onPage(1)},
                twoPages));
        // The listing is kept as raw text so the listing after the swap can be compared byte for
        // byte.
        const QString fields = runCli({"form-fields", in("form.pdf")}).outText();
        const QJsonArray listed = QJsonDocument::fromJson(fields.toUtf8()).array();
        QCOMPARE(listed.size(), 4);

        QCOMPARE(
            runCli({"reorder", in("form.pdf"), in("swapped.pdf"), "2,1"}, {}, {{"PATH", ""}}).err,
            QString());
        // Swapping the pages must change nothing in the listing, neither the field order nor any
        // value.
        QCOMPARE(runCli({"form-fields", in("swapped.pdf")}).outText(), fields);
        // Values are grouped by field kind. "size" is not named, so it keeps "M".
        writeAll(in("values.json"),
            R"({"text": {"name": "Grace", "city": "Lyon"}, "check": {"agree": false}})");
        QCOMPARE(
            runCli({"fill-form", in("swapped.pdf"), in("filled.pdf"), in("values.json")}).exitCode,
            0);
        QStringList values;
        for (const QJsonValue &field :
            QJsonDocument::fromJson(runCli({"form-fields", in("filled.pdf")}).out).array())
            values.append(field["key"].toString() + "=" + field["value"].toString());
        // Check box values are listed as the strings "true" and "false".
        QCOMPARE(values, (QStringList {"name=Grace", "agree=false", "size=M", "city=Lyon"}));

        // Merging a form with itself must keep every key unique: the second copy's fields carry a
        // "+1" suffix.
        QCOMPARE(runCli({"merge", in("form.pdf"), in("form.pdf"), in("twice.pdf")}).err, QString());
        QStringList keys;
        for (const QJsonValue &field :
            QJsonDocument::fromJson(runCli({"form-fields", in("twice.pdf")}).out).array())
            keys.append(field["key"].toString() + "=" + field["value"].toString());
        QCOMPARE(keys,
            (QStringList {"name=Ada", "agree=true", "size=M", "city=Paris", "name+1=Ada",
                "agree+1=true", "size+1=M", "city+1=Paris"}));
    }

    // Exit status 1 is a document that cannot be handled and 2 is a usage error. The message is
    // looked up in standard error, ignoring case.
    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

        // An encrypted fixture that needs a user password. Read and write commands alike must
        // refuse it and mention the password.
        const QString password = realWorldFixture("enc_rc4_user_openpassword.pdf");
        QTest::newRow("info needs a password") << QStringList {"info", password} << 1 << "password";
        QTest::newRow("rotate needs a password")
            << QStringList {"rotate", password, "out.pdf", "1"} << 1 << "password";
        QTest::newRow("extract needs a password")
            << QStringList {"extract", password, "out.pdf", "1"} << 1 << "password";
        // truncated.pdf and notes.txt are written by failures() before each row runs.
        QTest::newRow("truncated")
            << QStringList {"info", "truncated.pdf"} << 1 << "could not be read";
        QTest::newRow("not a pdf") << QStringList {"info", "notes.txt"} << 1 << "could not be read";
        QTest::newRow("missing file") << QStringList {"info", "missing.pdf"} << 1 << "missing.pdf";
        // Inserting after page 5 works, as shown above, but page 6 is beyond the five pages.
        QTest::newRow("page out of range") << QStringList {"insert-blank", "five.pdf", "out.pdf",
            "6"} << 1 << "Page 6 does not exist (the document has 5).";
        QTest::newRow("delete every page") << QStringList {"delete", "five.pdf", "out.pdf", "-"}
                                           << 1 << "A document must keep at least one page.";
        // Page 9 does not exist, so the selection is empty and extract reports that rather than
        // naming the page, unlike reorder below.
        QTest::newRow("extract nothing") << QStringList {"extract", "five.pdf", "out.pdf", "9"} << 1
                                         << "Select at least one page to extract.";
        QTest::newRow("reorder outside") << QStringList {"reorder", "five.pdf", "out.pdf",
            "1,9"} << 1 << "Invalid page order: page 9 is outside the 5-page document.";
        QTest::newRow("no arguments") << QStringList {} << 2 << "usage";
        QTest::newRow("unknown command") << QStringList {"frobnicate"} << 2 << "unknown command";
        QTest::newRow("too few arguments") << QStringList {"rotate", "five.pdf"} << 2 << "usage";
        QTest::newRow("bad page number")
            << QStringList {"insert-blank", "five.pdf", "out.pdf", "x"} << 2 << "usage";
        // Merge needs at least two inputs before the output, so one input is a usage error.
        QTest::newRow("merge of one")
            << QStringList {"merge", "five.pdf", "out.pdf"} << 2 << "usage";
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // The first third of a real PDF, so the file starts like a PDF but breaks off.
        const QByteArray fixture = readAll(realWorldFixture("xrefstream_objstm_4p.pdf"));
        writeAll(in("truncated.pdf"), fixture.left(fixture.size() / 3));
        writeAll(in("notes.txt"), "Just some notes.\n");
        // Arguments that are relative and contain a dot are file names and move into the folder.
        // The encrypted fixture's absolute path and page lists such as "1,9" stay as they are.
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            if (!arguments[i].startsWith('/') && arguments[i].contains('.'))
                arguments[i] = in(arguments[i]);
        }
        QFile::remove(in("out.pdf"));
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message, Qt::CaseInsensitive), qPrintable(run.err));
        // No failure may leave an output file behind.
        QVERIFY(!QFile::exists(in("out.pdf")));
    }

    void repairsWhatQpdfCanRepair_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("clean");
        QTest::newRow("offsets off by one")
            << realWorldFixture("damaged_one_byte_missing.pdf") << true;
        // One of its streams is broken beyond repair; qpdf's own rewrite warns about it too.
        QTest::newRow("bad xref") << realWorldFixture("pdf20_utf8_strings_bad_xref.pdf") << false;
    }

    void repairsWhatQpdfCanRepair()
    {
        QFETCH(QString, file);
        QFETCH(bool, clean);
        // The test expects the rewritten output to hold a single page of readable text.
        QCOMPARE(runCli({"rotate", file, in("out.pdf"), "1"}).exitCode, 0);
        const QByteArray out = readAll(in("out.pdf"));
        QCOMPARE(pageTexts(out).size(), 1);
        // Only the fixture marked clean must pass qpdf's check. The bad-xref one keeps a broken
        // stream that qpdf still warns about.
        if (clean)
            QCOMPARE(qpdfCheckProblems(out), QString());
    }

    void garbageAfterTheEndIsRepaired()
    {
        // Appends 5000 bytes of 0x07 and some text after a complete two-page PDF.
        writeAll(in("garbage.pdf"), makePdf(2) + QByteArray(5000, '\x07') + "trailing garbage");
        QCOMPARE(runCli({"extract", in("garbage.pdf"), in("out.pdf"), "2"}).exitCode, 0);
        QCOMPARE(pageTexts(readAll(in("out.pdf"))), QStringList {"Page 2"});
    }

    void render_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("taken"); // already in the folder
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<int>("width"); // pixels of a 612-point page

        // 1275 pixels across 612 points is 612 / 72 × 150, so the default is 150 dpi. Names take
        // the input's base name and a three-digit page number starting at 001.
        QTest::newRow("defaults") << QStringList {} << QStringList {}
                                  << QStringList {"five_001.png", "five_002.png", "five_003.png",
                                         "five_004.png", "five_005.png"}
                                  << 1275;
        // 612 / 72 × 40 = 340 pixels. Because scan_001.png already exists, page 1 is written as
        // "scan_001 (2).png".
        QTest::newRow("dpi and base beside a taken name")
            << QStringList {"--dpi", "40", "--base", "scan"} << QStringList {"scan_001.png"}
            << QStringList {"scan_001 (2).png", "scan_002.png", "scan_003.png", "scan_004.png",
                   "scan_005.png"}
            << 340;
    }

    // The editor's PNG export, rendered in-process with no outside program on the PATH: the
    // pages under their own names, each announced on standard error as it lands, the paths on
    // standard output.
    void render()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, taken);
        QFETCH(QStringList, written);
        QFETCH(int, width);
        QTemporaryDir out;
        // Files already in the folder, with content the CLI must not overwrite.
        for (const QString &name : taken)
            writeAll(out.filePath(name), "not ours");
        const CliRun run = runCli(QStringList {"render", in("five.pdf"), out.path()} + options, {},
            CliEnvironment {{"PATH", ""}});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err,
            QStringLiteral("page 1 of 5\npage 2 of 5\npage 3 of 5\npage 4 of 5\npage 5 of 5\n"));
        QStringList paths;
        for (const QString &name : written)
            paths.append(out.filePath(name));
        // Standard output lists the written paths one per line, in page order.
        QCOMPARE(run.outText().split('\n', Qt::SkipEmptyParts), paths);
        // The folder holds the pre-existing files plus the written ones and nothing else.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), taken.size() + written.size());
        if (!taken.isEmpty())
            QCOMPARE(readAll(out.filePath(taken.first())), QByteArray("not ours"));
        for (const QString &path : paths) {
            const QImage image(path);
            QCOMPARE(image.width(), width);
        }
    }

    void renderFailures_data()
    {
        // "--not-a-pdf" and "--missing-folder" are markers for this test. They are removed from
        // the options before the run and never reach the CLI.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a PDF")
            << QStringList {"--not-a-pdf"} << QString() << 1 << "This document cannot be read.";
        QTest::newRow("dpi zero") << QStringList {"--dpi", "0"} << QString() << 2 << "usage";
        QTest::newRow("dpi not a number")
            << QStringList {"--dpi=high"} << QString() << 2 << "usage";
        QTest::newRow("base with a folder")
            << QStringList {"--base", "a/b"} << QString() << 2 << "usage";
        QTest::newRow("unknown switch") << QStringList {"--gray"} << QString() << 2 << "usage";
        QTest::newRow("no folder") << QStringList {"--missing-folder"} << QString() << 2 << "usage";
    }

    // Nothing is written when the command cannot run.
    void renderFailures()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, path);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir out;
        writeAll(in("junk.pdf"), "not a PDF");
        QStringList arguments {
            "render", options.removeAll("--not-a-pdf") > 0 ? in("junk.pdf") : in("five.pdf")};
        // With the marker present, the folder argument is left out.
        if (options.removeAll("--missing-folder") == 0)
            arguments.append(out.path());
        const CliRun run = runCli(arguments + options, {},
            path.isNull() ? CliEnvironment() : CliEnvironment {{"PATH", path}});
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // The folder must still be empty after the failed run.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }

    void helpForEveryCommand()
    {
        // The general help exits 0 and must name every command listed here.
        const CliRun overview = runCli({"--help"});
        QCOMPARE(overview.exitCode, 0);
        for (const char *command :
            {"info", "merge", "extract", "delete", "insert-blank", "rotate", "reorder", "render"}) {
            QVERIFY2(overview.outText().contains(QLatin1String(command)), command);
            const CliRun help = runCli({QString::fromLatin1(command), "--help"});
            QCOMPARE(help.exitCode, 0);
            // Each command's own help also exits 0 and begins with its usage line.
            QVERIFY(
                help.outText().startsWith(QStringLiteral("usage: papyrion-cli %1").arg(command)));
        }
    }
};

// No GUI is needed; every check runs the CLI as a process.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
