// papyrion-cli's transforms and forms from outside: protect, compress, watermark, text,
// form-fields and fill-form, checked with qpdf, pdftotext and the command's own JSON.
#include "cli_run.h"
#include "file_bytes.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "test_paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// `qpdf --check` of a file, with a password when one is given; empty when it is clean.
QString checkProblems(const QString &path, const QString &password = {})
{
    // --password is put before the other arguments; exit code 0 means qpdf found nothing wrong,
    // and otherwise both output streams are returned so the failure shows qpdf's message.
    QStringList arguments {"--check", path};
    if (!password.isEmpty())
        arguments.prepend("--password=" + password);
    const ToolRun run = runTool("qpdf", arguments);
    return run.exitCode == 0 ? QString() : QString::fromUtf8(run.out + run.err);
}

// The letters and digits of a text, sorted: pdftotext reads slanted text in pieces and in its
// own order, so texts are compared by what they are made of.
QString letters(const QString &text)
{
    // Spaces, punctuation and line ends are dropped, so only the characters themselves are
    // compared.
    QString kept;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            kept.append(c);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Gives an empty array when the command fails, as well as when the document has no form.
QJsonArray formFields(const QString &path)
{
    const CliRun run = runCli({"form-fields", path});
    if (run.exitCode != 0)
        return {};
    return QJsonDocument::fromJson(run.out).array();
}

// A missing key yields "<no field KEY>" instead of an empty string, so a value expected to be
// empty cannot match a field that is absent.
QString fieldValue(const QJsonArray &fields, const QString &key)
{
    for (const QJsonValue &field : fields) {
        if (field.toObject().value("key").toString() == key)
            return field.toObject().value("value").toString();
    }
    return QStringLiteral("<no field %1>").arg(key);
}

} // namespace

class TestCliTransforms : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString in(const QString &name) const { return dir.filePath(name); }
    // A real form whose fields, values and options are listed in formFieldsOfARealForm.
    const QString form = realWorldFixture("form_lo_text_radio_check_combo.pdf");

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Fails the whole run at once when PAPYRION_CLI is unset, instead of in every test.
        QVERIFY(!qEnvironmentVariable("PAPYRION_CLI").isEmpty());
        writeAll(in("three.pdf"), makePdf(3));
        // Permissions only: it opens without a password; "the owner" owns it.
        QCOMPARE(runTool("qpdf",
                     {"--encrypt", "", "the owner", "256", "--print=none", "--", in("three.pdf"),
                         in("owner-only.pdf")})
                     .exitCode,
            0);
        // The user password of the RC4 fixture, used by the --password-file rows.
        writeAll(in("openpassword.txt"), "openpassword\n");
    }

    // Runs before every test function and data row, so each "out.pdf does not exist" check and
    // each output read is about the current run.
    void init() { QFile::remove(in("out.pdf")); }

    // The password comes from the first line of standard input; the switches take away
    // printing and copying, never extraction for accessibility.
    void protect_data()
    {
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("allowed");
        // These are the permission lines as qpdf --show-encryption prints them.
        const QString accessibility = "extract for accessibility: allowed";
        const QString copy = "extract for any purpose: allowed";
        const QStringList print {"print low resolution: allowed", "print high resolution: allowed"};
        QTest::newRow("everything allowed")
            << QStringList {} << QByteArray("s3cret pass\n") << "s3cret pass"
            << (QStringList {accessibility, copy} + print);
        QTest::newRow("no printing") << QStringList {"--no-print"} << QByteArray("s3cret pass\n")
                                     << "s3cret pass" << QStringList {accessibility, copy};
        QTest::newRow("no copying") << QStringList {"--no-copy"} << QByteArray("s3cret pass\n")
                                    << "s3cret pass" << (QStringList {accessibility} + print);
        QTest::newRow("neither") << QStringList {"--no-copy", "--no-print"}
                                 << QByteArray("s3cret pass\n") << "s3cret pass"
                                 << QStringList {accessibility};
        // Only the first line counts; its spaces are kept, its line end is not.
        QTest::newRow("first line, as typed")
            << QStringList {} << QByteArray("  pass word  \r\nsecond line\n") << "  pass word  "
            << (QStringList {accessibility, copy} + print);
        // Without a line end the whole input is the password, non-ASCII UTF-8 included.
        QTest::newRow("no line end") << QStringList {} << QByteArray("émile-zola") << "émile-zola"
                                     << (QStringList {accessibility, copy} + print);
    }

    void protect()
    {
        QFETCH(QStringList, switches);
        QFETCH(QByteArray, input);
        QFETCH(QString, password);
        QFETCH(QStringList, allowed);
        const QString source = realWorldFixture("multicolumn_3p.pdf");
        const CliRun run = runCli(QStringList {"protect", source, in("out.pdf")} + switches, input);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());

        // Keeps only the revision, the allowed permissions and the encryption methods from qpdf's
        // report.
        const ToolRun shown
            = runTool("qpdf", {"--show-encryption", "--password=" + password, in("out.pdf")});
        QStringList report;
        for (const QString &line : QString::fromUtf8(shown.out).split('\n')) {
            if (line.startsWith("R = ") || line.endsWith(": allowed")
                || line.contains("encryption method"))
                report << line;
        }
        // Revision 6 with AESv3 for streams, strings and the file is 256-bit AES.
        QStringList expected {"R = 6"};
        expected << allowed;
        for (const char *what : {"stream", "string", "file"})
            expected << QStringLiteral("%1 encryption method: AESv3").arg(what);
        QCOMPARE(report, expected);

        // It opens with the password only, and then reads as the original.
        QCOMPARE(checkProblems(in("out.pdf"), password), QString());
        // qpdf --check exits with 2 when it cannot open the file: without a password or with a
        // wrong one.
        QCOMPARE(runTool("qpdf", {"--check", in("out.pdf")}).exitCode, 2);
        QCOMPARE(runTool("qpdf", {"--check", "--password=wrong pass", in("out.pdf")}).exitCode, 2);
        // With the user password, pdftotext reads exactly the source's text.
        QCOMPARE(runTool("pdftotext", {"-upw", password, in("out.pdf"), "-"}).out,
            runTool("pdftotext", {source, "-"}).out);
    }

    void protectRefusesAShortPassword_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("five characters") << QByteArray("abc12\n");
        // The two-character line end is dropped completely, so the password is still five
        // characters long.
        QTest::newRow("five and a line end of two") << QByteArray("abc12\r\n");
        // Empty input gives an empty password, refused by the same length rule.
        QTest::newRow("nothing on standard input") << QByteArray();
    }

    void protectRefusesAShortPassword()
    {
        QFETCH(QByteArray, input);
        const CliRun run = runCli({"protect", in("three.pdf"), in("out.pdf")}, input);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, "The password must be at least 6 characters long.\n");
        QVERIFY(!QFile::exists(in("out.pdf")));
    }

    // The password comes from standard input and must own the document.
    void unprotect_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("failure"); // empty: it succeeds
        const QString aes = realWorldFixture("enc_aes256_r6_unicode_pw.pdf");
        const QString rc4 = realWorldFixture("enc_rc4_user_openpassword.pdf");
        // The wrong-password row differs from this one by a single character.
        QTest::newRow("AES-256") << aes << QStringLiteral("Password\u5F33!\n").toUtf8() << "";
        QTest::newRow("AES-256, wrong password")
            << aes << QStringLiteral("Password\u5F53!\n").toUtf8()
            << "The password does not open this document.";
        // The RC4 fixture has an owner password and a user password ("openpassword"); only the
        // owner password can remove the protection.
        QTest::newRow("RC4, owner password") << rc4 << QByteArray("permissionpassword\n") << "";
        QTest::newRow("RC4, user password") << rc4 << QByteArray("openpassword\n")
                                            << "Removing the protection needs the owner password.";
        // owner-only.pdf has an empty user password and "the owner" as owner password, as made in
        // initTestCase.
        QTest::newRow("owner only") << in("owner-only.pdf") << QByteArray("the owner\n") << "";
        QTest::newRow("owner only, no password")
            << in("owner-only.pdf") << QByteArray()
            << "Removing the protection needs the owner password.";
        QTest::newRow("not protected")
            << in("three.pdf") << QByteArray("anything\n") << "This document is not protected.";
    }

    // On failure the error text must match exactly and no output file may be left.
    void unprotect()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, input);
        QFETCH(QString, failure);
        const CliRun run = runCli({"unprotect", file, in("out.pdf")}, input);
        if (!failure.isEmpty()) {
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.err, failure + "\n");
            QVERIFY(!QFile::exists(in("out.pdf")));
            return;
        }
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        // Succeeded: qpdf sees no encryption and finds the file clean without a password.
        QVERIFY(runTool("qpdf", {"--show-encryption", in("out.pdf")})
                    .out.contains("File is not encrypted"));
        QCOMPARE(checkProblems(in("out.pdf")), QString());
    }

    // Every subcommand that reads a PDF opens a protected one with --password-file (one
    // password a line, each tried) or standard input, says which file when none is given, and
    // keeps the protection in what it writes.
    void protectedInputs_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("failure"); // empty: it succeeds
        const QString rc4 = realWorldFixture("enc_rc4_user_openpassword.pdf");
        const QString file = in("openpassword.txt");
        QTest::newRow("info, password file")
            << QStringList {"info", rc4, "--password-file", file} << QByteArray() << "";
        QTest::newRow("info, standard input")
            << QStringList {"info", rc4} << QByteArray("openpassword\n") << "";
        // When no password is given, the message quotes the path of the file that needs one.
        QTest::newRow("info, none given")
            << QStringList {"info", rc4} << QByteArray()
            << QStringLiteral(
                   "\"%1\" is protected with a password: give it with --password-file F.")
                   .arg(rc4);
        QTest::newRow("info, wrong one")
            << QStringList {"info", rc4} << QByteArray("closedpassword\n")
            << "The password does not open this document.";
        QTest::newRow("text") << QStringList {"text", rc4, "--password-file", file} << QByteArray()
                              << "";
        QTest::newRow("outline") << QStringList {"outline", rc4, "--password-file", file}
                                 << QByteArray() << "";
        QTest::newRow("labels, standard input")
            << QStringList {"labels", rc4} << QByteArray("openpassword\n") << "";
        QTest::newRow("rotate keeps the protection")
            << QStringList {"rotate", rc4, in("out.pdf"), "-", "--password-file", file}
            << QByteArray() << "";
        // Here the old password comes from the file and the new one from standard input.
        QTest::newRow("protect reads the old password from its file")
            << QStringList {"protect", rc4, in("out.pdf"), "--password-file", file}
            << QByteArray("new password\n") << "";
    }

    void protectedInputs()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QString, failure);
        const CliRun run = runCli(arguments, input);
        if (!failure.isEmpty()) {
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.err, failure + "\n");
            return;
        }
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        // The RC4 fixture has one page, no outline and a single page labelled "1".
        if (arguments.first() == "info")
            QCOMPARE(QJsonDocument::fromJson(run.out).object().value("pageCount").toInt(), 1);
        if (arguments.first() == "outline" || arguments.first() == "labels")
            QCOMPARE(QJsonDocument::fromJson(run.out).array(),
                arguments.first() == "outline" ? QJsonArray() : QJsonArray {"1"});
        // The rotated copy still opens with either the user or the owner password and fails
        // without one, so the protection survives.
        if (arguments.first() == "rotate") {
            QCOMPARE(checkProblems(in("out.pdf"), "openpassword"), QString());
            QCOMPARE(checkProblems(in("out.pdf"), "permissionpassword"), QString());
            QCOMPARE(runTool("qpdf", {"--check", in("out.pdf")}).exitCode, 2);
        }
        // The new password opens the copy; the old user password no longer does.
        if (arguments.first() == "protect") {
            QCOMPARE(checkProblems(in("out.pdf"), "new password"), QString());
            QCOMPARE(
                runTool("qpdf", {"--check", "--password=openpassword", in("out.pdf")}).exitCode, 2);
        }
    }

    // Lossless: every page reads as before and qpdf finds nothing wrong.
    void compress_data()
    {
        QTest::addColumn<QString>("file");
        // Object streams, a linearized book with links, and a scan with only an image: inputs
        // where a rewrite could lose structure.
        for (const char *file :
            {"xrefstream_objstm_4p.pdf", "linearized_117p_links.pdf", "image_only_300ppi_logo.pdf"})
            QTest::newRow(file) << realWorldFixture(QString::fromLatin1(file));
    }

    void compress()
    {
        QFETCH(QString, file);
        const CliRun run = runCli({"compress", file, in("out.pdf")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        QCOMPARE(checkProblems(in("out.pdf")), QString());
        // Compares the text of each page, in order, with the source's.
        QCOMPARE(pageTexts(readAll(in("out.pdf"))), pageTexts(readAll(file)));
    }

    // The text lands on every page, trimmed, at the opacity asked for (18 % by default: alpha
    // 45 of 255).
    void watermark_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("opacity");
        // 45 / 255 is about 0.1765, written as 0.176; 250 is clamped to 1.
        QTest::newRow("default opacity") << QStringList {} << "/ca 0.176";
        QTest::newRow("60 %") << QStringList {"--opacity", "60"} << "/ca 0.6";
        QTest::newRow("limited to 100 %") << QStringList {"--opacity=250"} << "/ca 1";
    }

    void watermark()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, opacity);
        const QString source = realWorldFixture("xrefstream_objstm_4p.pdf");
        // Spaces around the text and non-ASCII letters test the trimming and the encoding; the
        // expected text is the trimmed "Brouillon été".
        const CliRun run = runCli(
            QStringList {"watermark", source, in("out.pdf"), "  Brouillon été "} + options);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(checkProblems(in("out.pdf")), QString());
        const QStringList before = pageTexts(readAll(source));
        const QStringList after = pageTexts(readAll(in("out.pdf")));
        QCOMPARE(after.size(), before.size());
        // Each page must hold its own characters plus those of the watermark, whatever order
        // pdftotext reads them in.
        for (qsizetype page = 0; page < after.size(); ++page)
            QCOMPARE(letters(after[page]), letters(before[page] + "Brouillon été"));

        // With object streams off, qpdf's QDF output writes one dictionary entry per line, so
        // every "/ca " line stands alone and there must be exactly one per page, each with the
        // expected alpha.
        const ToolRun expanded
            = runTool("qpdf", {"--qdf", "--object-streams=disable", in("out.pdf"), "-"});
        QStringList alphas;
        for (const QString &line : QString::fromLatin1(expanded.out).split('\n').filter("/ca "))
            alphas << line.trimmed();
        QCOMPARE(alphas, QStringList(before.size(), opacity));
    }

    // The whole text in UTF-8, one form feed between pages, the same characters as pdftotext
    // reads on each page.
    void text_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("Arabic, turned pages")
            << realWorldFixture("rotated_90_180_270_360_arabic.pdf");
        QTest::newRow("CJK") << realWorldFixture("unicode_cjk_pdf20.pdf");
        QTest::newRow("three pages") << in("three.pdf");
    }

    void text()
    {
        QFETCH(QString, file);
        const CliRun run = runCli({"text", file});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        // The output's pages are split at form feeds and compared page by page with pdftotext's
        // reading.
        const QStringList pages = QString::fromUtf8(run.out).split('\f');
        const QStringList expected = pageTexts(readAll(file));
        QCOMPARE(pages.size(), expected.size());
        for (qsizetype page = 0; page < pages.size(); ++page)
            QCOMPARE(letters(pages[page]), letters(expected[page]));
    }

    void textOfThreePagesExactly()
    {
        const CliRun run = runCli({"text", in("three.pdf")});
        // Pages are joined by a single form feed, and the output ends with one newline.
        QCOMPARE(run.out, QByteArray("Page 1\fPage 2\fPage 3\n"));
    }

    void formFieldsOfARealForm()
    {
        const CliRun run = runCli({"form-fields", form});
        QCOMPARE(run.exitCode, 0);
        const QJsonArray fields = QJsonDocument::fromJson(run.out).array();
        QStringList summary;
        for (const QJsonValue &value : fields) {
            const QJsonObject field = value.toObject();
            QStringList options;
            for (const QJsonValue &option : field.value("options").toArray())
                options << option.toString();
            // One line per field: key, label, kind, value, "r" or "-" for read-only, and the
            // options joined by commas.
            summary << QStringList {field.value("key").toString(), field.value("label").toString(),
                field.value("kind").toString(), field.value("value").toString(),
                field.value("readOnly").toBool() ? "r" : "-", options.join(',')}
                           .join('|');
        }
        QCOMPARE(summary,
            (QStringList {"First Name|First Name|text|Alice|-|", "Last Name|Last Name|text||-|",
                "female|Female|radio||-|1,2", "Birthday|Birthday|text||-|",
                "gdpr|Gdpr|checkbox|false|-|", "other|Other|checkbox|false|-|",
                "First Name_2|First Name 2|text|Bob|-|",
                "Nationality|Nationality|combo||-|Unknown,German,Indonesian,US-American,French,"
                "Spanish,Italian"}));
    }

    void formFieldsWithoutAForm()
    {
        // A document without a form is not an error: the command prints an empty JSON array and
        // exits 0.
        const CliRun run = runCli({"form-fields", in("three.pdf")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QJsonDocument::fromJson(run.out).isArray());
        QCOMPARE(QJsonDocument::fromJson(run.out).array().size(), 0);
    }

    // Filled, the fields hold the new values; flattened, the form is gone and the values are
    // part of the page.
    void fillForm_data()
    {
        QTest::addColumn<bool>("flatten");
        QTest::newRow("filled") << false;
        QTest::newRow("filled and flattened") << true;
    }

    void fillForm()
    {
        QFETCH(bool, flatten);
        // Only some fields are named; the others must keep their current values.
        writeAll(in("values.json"),
            R"({"text": {"Last Name": "Lovelace", "Birthday": "1815-12-10"},
                "check": {"gdpr": true},
                "choice": {"Nationality": "French"}})");
        QStringList arguments {"fill-form", form, in("out.pdf"), in("values.json")};
        if (flatten)
            arguments << "--flatten";
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        QCOMPARE(checkProblems(in("out.pdf")), QString());

        const QJsonArray fields = formFields(in("out.pdf"));
        if (!flatten) {
            QCOMPARE(fieldValue(fields, "Last Name"), "Lovelace");
            QCOMPARE(fieldValue(fields, "Birthday"), "1815-12-10");
            QCOMPARE(fieldValue(fields, "gdpr"), "true");
            QCOMPARE(fieldValue(fields, "Nationality"), "French");
            QCOMPARE(fieldValue(fields, "First Name"), "Alice"); // not asked for, kept
            return;
        }
        // Flattened, no field is left, and every value, new ones and the untouched "Alice" and
        // "Bob" alike, is part of the page text.
        QCOMPARE(fields.size(), 0);
        const QString text = pageTexts(readAll(in("out.pdf"))).join(' ');
        for (const char *value : {"Lovelace", "1815-12-10", "French", "Alice", "Bob"})
            QVERIFY2(text.contains(QLatin1String(value)), qPrintable(text));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("values"); // written to values.json first
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

        const QString locked = realWorldFixture("enc_rc4_user_openpassword.pdf");
        // "form" and the relative file names in these rows are replaced with real paths in
        // failures().
        const QStringList fill {"fill-form", "form", "out.pdf", "values.json"};
        QTest::newRow("values not JSON")
            << fill << QByteArray("{\"text\": ") << 1 << "values.json is not valid JSON";
        QTest::newRow("values not an object")
            << fill << QByteArray("[1, 2]") << 1 << "values.json must hold a JSON object.";
        // The message quotes the full path of values.json.
        QTest::newRow("unknown part") << fill << QByteArray(R"({"texts": {}})") << 1
                                      << R"(In )" + in("values.json")
                + R"(, "texts" is not one of "text", "check", "choice", "radio" and "list".)";
        QTest::newRow("check not a boolean")
            << fill << QByteArray(R"({"check": {"gdpr": "yes"}})") << 1
            << R"("check" must map field keys to true or false.)";
        QTest::newRow("text not a string") << fill << QByteArray(R"({"text": {"Birthday": 1815}})")
                                           << 1 << R"("text" must map field keys to strings.)";
        QTest::newRow("values missing")
            << QStringList {"fill-form", "form", "out.pdf", "missing.json"} << QByteArray() << 1
            << "missing.json";
        // Every row gets "s3cret pass" on standard input, which does not open the locked document,
        // so reading it fails with a message about the password.
        QTest::newRow("text of a locked document")
            << QStringList {"text", locked} << QByteArray() << 1 << "password";
        QTest::newRow("compress a locked document")
            << QStringList {"compress", locked, "out.pdf"} << QByteArray() << 1 << "password";
        // truncated.pdf is written in failures() as the first third of a real fixture.
        QTest::newRow("form-fields of a truncated document") << QStringList {"form-fields",
            "truncated.pdf"} << QByteArray() << 1 << "could not be read";
        QTest::newRow("mistyped switch")
            << QStringList {"protect", "three.pdf", "out.pdf", "--no-prnt"} << QByteArray() << 2
            << "usage: papyrion-cli protect";
        // A password given as an argument is refused as wrong usage, not taken as the password.
        QTest::newRow("password as an argument") << QStringList {"protect", "three.pdf", "out.pdf",
            "s3cret pass"} << QByteArray() << 2 << "usage: papyrion-cli protect";
        QTest::newRow("opacity not a number")
            << QStringList {"watermark", "three.pdf", "out.pdf", "DRAFT", "--opacity", "half"}
            << QByteArray() << 2 << "usage: papyrion-cli watermark";
        QTest::newRow("opacity without a value")
            << QStringList {"watermark", "three.pdf", "out.pdf", "DRAFT", "--opacity"}
            << QByteArray() << 2 << "usage: papyrion-cli watermark";
        QTest::newRow("blank watermark") << QStringList {"watermark", "three.pdf", "out.pdf", "  "}
                                         << QByteArray() << 2 << "usage: papyrion-cli watermark";
        QTest::newRow("text of two files") << QStringList {"text", "three.pdf", "three.pdf"}
                                           << QByteArray() << 2 << "usage: papyrion-cli text";
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, values);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QByteArray fixture = readAll(realWorldFixture("xrefstream_objstm_4p.pdf"));
        // Rewritten for every row, together with the row's values.json.
        writeAll(in("truncated.pdf"), fixture.left(fixture.size() / 3));
        writeAll(in("values.json"), values);
        // Index 0, the subcommand, is skipped; any other argument that contains a dot and does not
        // start with '/' is taken as a file in the temporary directory, so absolute fixture paths
        // and words such as "DRAFT" pass through unchanged.
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            if (arguments[i] == "form")
                arguments[i] = form;
            else if (!arguments[i].startsWith('/') && arguments[i].contains('.'))
                arguments[i] = in(arguments[i]);
        }
        // Every row gets the same standard input; it matters only to the commands that read a
        // password.
        const CliRun run = runCli(arguments, "s3cret pass\n");
        QCOMPARE(run.exitCode, exitCode);
        // Only a part of the message is matched, ignoring case.
        QVERIFY2(run.err.contains(message, Qt::CaseInsensitive), qPrintable(run.err));
        // A failing command writes nothing to standard output and leaves no output file.
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFile::exists(in("out.pdf")));
    }

    void helpForEveryCommand()
    {
        const CliRun overview = runCli({"--help"});
        QCOMPARE(overview.exitCode, 0);
        // Every one of these commands must be named in the overall help and must print its own
        // usage line with --help, exiting 0.
        for (const char *command :
            {"protect", "compress", "watermark", "text", "form-fields", "fill-form"}) {
            QVERIFY2(overview.out.contains(command), command);
            const CliRun help = runCli({QString::fromLatin1(command), "--help"});
            QCOMPARE(help.exitCode, 0);
            QVERIFY(help.out.startsWith("usage: papyrion-cli " + QByteArray(command)));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliTransforms)
#include "tst_cli_transforms.moc"
