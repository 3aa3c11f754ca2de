// Every kind of form field filled through papyrion-cli fill-form and read back through
// form-fields, checked in the file's objects, with pdftotext, pdftoppm renders and qpdf --check.
#include "cli_run.h"
#include "file_bytes.h"
#include "form_fixtures.h"
#include "markup_fixtures.h"
#include "pdf_checks.h"
#include "pdf_tool_checks.h"
#include "test_paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>

using namespace papyrion;
using namespace papyrion::test;

using Values = QMap<QString, QString>;

namespace {

// One resolution serves both page renders and widgetPixels, so each widget's pixel box lands on
// the same area of the before and after images.
constexpr int dpi = 100;

// "key=value" for each field of form-fields' output; a list box's value is every selected item,
// joined by "|".
QMap<QString, QString> fieldValues(const QString &path)
{
    // Runs the real form-fields subcommand; if its output is not a JSON array,
    // QJsonDocument::array() gives an empty array and the map comes back empty, which is the state
    // the flattened pass expects.
    const CliRun run = runCli({"form-fields", path});
    QMap<QString, QString> values;
    for (const QJsonValue &item : QJsonDocument::fromJson(run.out).array()) {
        const QJsonObject field = item.toObject();
        // A missing or non-string value reads as an empty string, which is how the unfilled push
        // button and signature are expected to appear.
        QString value = field.value("value").toString();
        // List boxes keep the order form-fields prints, not the order requested: filling skills
        // with Driving then Welding is expected to read back as "Welding|Driving".
        if (field.value("kind").toString() == "list") {
            QStringList all;
            for (const QJsonValue &entry : field.value("values").toArray())
                all << entry.toString();
            value = all.join('|');
        }
        // A repeated key overwrites the earlier entry, so each key keeps only its last value.
        values.insert(field.value("key").toString(), value);
    }
    return values;
}

// The field of a fully qualified name, for its objects.
QPDFFormFieldObjectHelper fieldNamed(QPDFAcroFormDocumentHelper &form, const QString &name)
{
    // Linear scan of every field; the first whose fully qualified name matches is returned.
    for (auto &field : form.getFormFields()) {
        if (QString::fromStdString(field.getFullyQualifiedName()) == name)
            return field;
    }
    // With no match the result is a default-constructed helper; nothing here reports the missing
    // name.
    return QPDFFormFieldObjectHelper();
}

// A generated form with every kind of field, the fillable ones empty.
QByteArray everyKindForm(const FormOptions &options = {})
{
    // The fields serve the refusal rows too: zip's five-character limit is what "101155" exceeds,
    // colour is the single-choice list given two items, and department is editable while the fill
    // gives it "Night desk", none of its listed items.
    return makeForm(
        {
            FieldSpec::text("name"),
            FieldSpec::text("notes").asMultiLine(),
            FieldSpec::text("city"),
            FieldSpec::text("zip").withMaxLength(5, true),
            FieldSpec::checkBox("agree"),
            FieldSpec::radio("shift"),
            FieldSpec::combo("department", {"fin|Finance", "Engineering", "Sales"}).asEditable(),
            FieldSpec::listBox("skills", {"Welding", "Typing", "Driving"}).asMultiSelect(),
            FieldSpec::listBox("colour", {"Red", "Green"}),
            FieldSpec::pushButton("submit"),
            FieldSpec::signature("signature"),
        },
        options);
}

} // namespace

// Every test function shares one temporary folder, rewriting form.pdf, values.json and out.pdf in
// it on each data row.
class TestCliForms : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString in(const QString &name) const { return dir.filePath(name); }

private Q_SLOTS:
    // Filled through fill-form, every value reads back through form-fields and is drawn where
    // its field is, by the form's own appearances; flattened, the values stay on the page and
    // the fields are gone.
    void fillEveryKind_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QByteArray>("values");
        // key → what form-fields must print (list boxes: items joined by "|").
        QTest::addColumn<Values>("expected");
        QTest::addColumn<QStringList>("texts"); // what pdftotext must read
        QTest::addColumn<QString>("radio"); // the radio group, its chosen widget (0-based) after
        QTest::addColumn<int>("chosen"); // and the list box whose /V and /I are checked
        // An empty radio or list name skips that part of the object checks; the LaTeX row leaves
        // both empty, so only the read-back, text and pixel checks apply to it.
        QTest::addColumn<QString>("list");

        // The "\n" inside the notes string is a JSON escape, so the multi-line field receives a
        // real line break; the other values mix accented Latin, Cyrillic, Greek and CJK
        // characters, all of which must survive the round trip.
        const QByteArray values = R"({
            "text": {"name": "Zoë Ørsted", "notes": "Дмитрий Иванов\nΑθήνα", "city": "東京",
                     "zip": "10115"},
            "check": {"agree": true},
            "radio": {"shift": "choice2"},
            "choice": {"department": "Night desk"},
            "list": {"skills": ["Driving", "Welding"], "colour": ["Green"]}})";
        // Submit and signature are never filled yet must still be listed with an empty value; a
        // key absent from form-fields reads "<missing>" and fails the comparison.
        const QMap<QString, QString> expected {{"name", "Zoë Ørsted"},
            {"notes", "Дмитрий Иванов\nΑθήνα"}, {"city", "東京"}, {"zip", "10115"},
            {"agree", "true"}, {"shift", "choice2"}, {"department", "Night desk"},
            {"skills", "Welding|Driving"}, {"colour", "Green"}, {"submit", ""}, {"signature", ""}};
        // The notes value is looked for as its two lines separately; the check box and radio
        // button have no entry here and are covered only by the pixel and object checks.
        const QStringList texts {"Zoë Ørsted", "Дмитрий Иванов", "Αθήνα", "東京", "Night desk",
            "Welding", "Driving", "Green"};
        // "choice2" is the shift group's second widget, hence chosen index 1; the bare-dingbats
        // row picks "choice1" and index 0.
        QTest::newRow("generated, every kind")
            << everyKindForm() << values << expected << texts << "shift" << 1 << "skills";
        // Same values and expectations with the form asking the viewer to build appearances, so
        // the fill must give the same result either way.
        QTest::newRow("generated, viewer asked to draw")
            << everyKindForm({.needAppearances = true}) << values << expected << texts << "shift"
            << 1 << "skills";
        // Check marks drawn with /ZaDb that no resource names: the fill adds the font.
        QTest::newRow("generated, bare dingbats")
            << everyKindForm({.bareDingbats = true})
            << QByteArray(R"({"check": {"agree": true}, "radio": {"shift": "choice1"}})")
            << QMap<QString, QString> {{"agree", "true"}, {"shift", "choice1"}} << QStringList()
            << "shift" << 0 << "";
        // The LibreOffice fixture also has fields this fill leaves alone: "other" must still read
        // false and "First Name" Alice, so untouched values survive the fill.
        QTest::newRow("LibreOffice")
            << readSharedFixture("form_lo_text_radio_check_combo.pdf")
            << QByteArray(R"({"text": {"Last Name": "Ørsted", "Birthday": "1815-12-10"},
                "check": {"gdpr": true}, "radio": {"female": "1"},
                "choice": {"Nationality": "Indonesian"}})")
            << QMap<QString, QString> {{"Last Name", "Ørsted"}, {"Birthday", "1815-12-10"},
                   {"gdpr", "true"}, {"other", "false"}, {"female", "1"},
                   {"Nationality", "Indonesian"}, {"First Name", "Alice"}}
            << QStringList {"Ørsted", "1815-12-10", "Indonesian"} << "female" << 0 << "";
        // With radio and list empty the chosen index is never used.
        QTest::newRow("LaTeX")
            << readSharedFixture("form_latex_text_check_push.pdf")
            << QByteArray(R"({"text": {"Name": "Grace Hopper"}, "check": {"Check": true}})")
            << QMap<QString, QString> {{"Name", "Grace Hopper"}, {"Check", "true"}}
            << QStringList {"Grace Hopper"} << "" << 0 << "";
    }

    void fillEveryKind()
    {
        QFETCH(QByteArray, form);
        QFETCH(QByteArray, values);
        QFETCH(Values, expected);
        QFETCH(QStringList, texts);
        QFETCH(QString, radio);
        QFETCH(int, chosen);
        QFETCH(QString, list);
        // Both passes below read the same inputs and overwrite out.pdf.
        writeAll(in("form.pdf"), form);
        writeAll(in("values.json"), values);

        // The plain pass runs first; the flattened pass repeats the text and pixel checks but
        // skips the object checks at the end.
        for (const bool flatten : {false, true}) {
            QStringList arguments {"fill-form", in("form.pdf"), in("out.pdf"), in("values.json")};
            if (flatten)
                arguments << "--flatten";
            const CliRun run = runCli(arguments);
            // Success must be silent: any text at all on standard error fails the row.
            QCOMPARE(run.err, QString());
            QCOMPARE(run.exitCode, 0);
            const QByteArray filled = readAll(in("out.pdf"));
            QCOMPARE(newCheckProblems(form, filled), QString());

            // Reading back goes through the CLI again, not through qpdf, so fill-form and
            // form-fields must agree.
            const QMap<QString, QString> read = fieldValues(in("out.pdf"));
            if (flatten) {
                QVERIFY(read.isEmpty());
            } else {
                // Only expected keys are compared; extra fields that form-fields reports are not
                // checked.
                for (auto it = expected.begin(); it != expected.end(); ++it)
                    QCOMPARE(read.value(it.key(), "<missing>"), it.value());
            }
            const QString text = pdftotext(filled);
            for (const QString &value : texts)
                QVERIFY2(text.contains(value), qPrintable(value + " not in: " + text));

            // Each filled field looks different from the empty form where it stands (the
            // chosen radio button's widget).
            const QImage before = renderPage(form, 0, dpi);
            // Only page 0 is rendered, so every field checked below must have its widget on the
            // first page.
            const QImage after = renderPage(filled, 0, dpi);
            for (auto it = expected.begin(); it != expected.end(); ++it) {
                const QString &key = it.key();
                // Fields are checked only when their quoted key appears in the raw values JSON:
                // "\"agree\"" does, while submit, signature, and the LibreOffice row's "other" and
                // "First Name" never do and are skipped.
                if (!values.contains(("\"" + key + "\"").toUtf8()))
                    continue;
                // The box is located on the unfilled form; for the radio group it is the chosen
                // widget's box, for other fields the first widget's.
                const QRect box = widgetPixels(form, key, dpi, key == radio ? chosen : 0);
                QVERIFY2(!box.isEmpty(), qPrintable(key));
                // changedArea must find some difference inside the box; identical crops give a
                // null result and fail with the key named.
                QVERIFY2(!changedArea(before.copy(box), after.copy(box)).isNull(),
                    qPrintable(QStringLiteral("%1 unchanged%2")
                                   .arg(key, flatten ? " once flattened" : "")));
            }
            if (flatten)
                continue;

            // The filled bytes are parsed in memory by qpdf; "filled" is only the description qpdf
            // uses in its messages.
            QPDF pdf;
            pdf.processMemoryFile("filled", filled.constData(), size_t(filled.size()));
            QPDFAcroFormDocumentHelper helper(pdf);
            if (!radio.isEmpty()) {
                auto group = fieldNamed(helper, radio);
                // chosen indexes this list, so it follows the order in which qpdf returns the
                // group's widgets.
                const auto widgets = helper.getAnnotationsForField(group);
                for (size_t i = 0; i < widgets.size(); ++i) {
                    auto widget = widgets[i].getObjectHandle();
                    // Each widget's /AS must be /Off except the chosen one, whose state must equal
                    // the group's /V; with "choice2", widget 1 carries /V's name and widget 0
                    // shows /Off.
                    const std::string state = widget.getKey("/AS").getName();
                    if (int(i) == chosen) {
                        QVERIFY(state != "/Off");
                        QCOMPARE(group.getValue().getName(), state);
                    } else {
                        QCOMPARE(state, std::string("/Off"));
                    }
                }
            }
            if (!list.isEmpty()) {
                // /I holds the indexes of the items /V names, ascending.
                auto field = fieldNamed(helper, list);
                // /Opt is read with inheritance, so an option list held on a parent field is also
                // found.
                auto options = field.getInheritableFieldValue("/Opt");
                QStringList byIndex;
                // Each /I entry indexes /Opt: for skills, /Opt is Welding, Typing, Driving, and
                // choosing Driving and Welding should give /I [0 2], which reads back as
                // "Welding|Driving".
                for (auto index : field.getObjectHandle().getKey("/I").getArrayAsVector())
                    byIndex << QString::fromStdString(
                        options.getArrayItem(index.getIntValueAsInt()).getUTF8Value());
                // Comparing with the form-fields expectation ties /I's order to what form-fields
                // prints.
                QCOMPARE(byIndex.join('|'), expected.value(list));
            }
        }
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QString>("message");
        // Messages name the field capitalised, "Shift" for the key "shift", and the radio refusal
        // lists the group's export names.
        QTest::newRow("no such radio choice")
            << QByteArray(R"({"radio": {"shift": "evening"}})")
            << "\u201cShift\u201d has no choice \u201cevening\u201d; its choices are choice1, "
               "choice2.";
        QTest::newRow("no such list item")
            << QByteArray(R"({"list": {"skills": ["Juggling"]}})")
            << "\u201cSkills\u201d has no item \u201cJuggling\u201d.";
        QTest::newRow("two items for a single list")
            << QByteArray(R"({"list": {"colour": ["Red", "Green"]}})")
            << "\u201cColour\u201d takes only one item.";
        // Six characters against zip's limit of five.
        QTest::newRow("too long for its cells") << QByteArray(R"({"text": {"zip": "101155"}})")
                                                << "\u201cZip\u201d takes at most 5 characters.";
        // Wrong JSON types are refused for the whole group, naming the group rather than the
        // field.
        QTest::newRow("list not of strings") << QByteArray(R"({"list": {"skills": "Typing"}})")
                                             << "\"list\" must map field keys to lists of strings.";
        QTest::newRow("radio not a string") << QByteArray(R"({"radio": {"shift": 2}})")
                                            << "\"radio\" must map field keys to strings.";
    }

    void refusals()
    {
        QFETCH(QByteArray, values);
        QFETCH(QString, message);
        writeAll(in("form.pdf"), everyKindForm());
        writeAll(in("values.json"), values);
        // Removing out.pdf first means the existence check at the end proves this run wrote
        // nothing.
        QFile::remove(in("out.pdf"));
        const CliRun run = runCli({"fill-form", in("form.pdf"), in("out.pdf"), in("values.json")});
        QCOMPARE(run.exitCode, 1);
        // contains, not startsWith, so the message may sit inside longer error text.
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!QFile::exists(in("out.pdf")));
    }
};

QTEST_GUILESS_MAIN(TestCliForms)
#include "tst_cli_forms.moc"
