/*
 * Tests PdfService's form handling: listing the fields of a document's interactive form, filling
 * them with typed values with or without flattening them into page content, and reporting scripts
 * the form relies on. Fields are checked through summary, which reduces each described field to
 * one pipe-separated line, and through qpdf reads and text extraction of the written file.
 * Generated forms come from FieldSpec lists passed to makeForm; real forms are read as shared
 * fixtures. Each written file must pass qpdf's check with no problems.
 */
#include "services/pdf_service.h"

#include "form_fixtures.h"
#include "markup_fixtures.h"
#include "pdf/pdf_library.h"
#include "pdf/user_error.h"
#include "pdf_fixtures.h"
#include "pdf_tool_checks.h"

#include <QTest>

#include <qpdf/QPDF.hh>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// key|label|kind|value|r(ead-only) or -|options joined by ","; a check box's value is "true" or
// "false".
QStringList summary(const QList<FormFieldInfo> &fields)
{
    // Kinds missing from this map print as a question mark, so an unmapped kind shows up in a
    // failing comparison instead of as an empty column.
    const QMap<FormFieldKind, QString> kinds {{FormFieldKind::text, QStringLiteral("text")},
        {FormFieldKind::checkBox, QStringLiteral("checkbox")},
        {FormFieldKind::radio, QStringLiteral("radio")},
        {FormFieldKind::combo, QStringLiteral("combo")},
        {FormFieldKind::listBox, QStringLiteral("list")},
        {FormFieldKind::pushButton, QStringLiteral("button")},
        {FormFieldKind::signature, QStringLiteral("signature")}};
    QStringList lines;
    for (const auto &field : fields) {
        // Only check boxes report their state through checked. Every other kind, radio groups
        // included, reports its text.
        const QString value = field.kind != FormFieldKind::checkBox ? field.text
            : field.checked                                         ? QStringLiteral("true")
                                                                    : QStringLiteral("false");
        // Fields without options still end in a bar, as in locked|Locked|text|Fixed|r|, where the
        // last column is empty.
        lines << QStringList {field.key, field.label, kinds.value(field.kind, QStringLiteral("?")),
            value, field.readOnly ? QStringLiteral("r") : QStringLiteral("-"),
            field.options.join(QLatin1Char(','))}
                     .join(QLatin1Char('|'));
    }
    return lines;
}

// Every kind of field, unnamed ones among them, whose positions name them.
QList<FieldSpec> everyKind()
{
    // Unnamed fields get keys and labels from their position in this list: index 0 becomes
    // __field_0 labelled Field 1, and index 11 becomes __field_11 labelled Field 12.
    return {
        FieldSpec::text(), // 0: unnamed
        FieldSpec::text("zipCode", "10115").withParent("billingAddress"),
        FieldSpec::text("locked", "Fixed").asReadOnly(),
        FieldSpec::checkBox({}, false, "Checked"), // 3: unnamed, with its own on-state name
        FieldSpec::listBox("colours", {"Red", "Blue"}),
        FieldSpec::signature("signature"),
        FieldSpec::radio("size"),
        FieldSpec::pushButton("submit"),
        FieldSpec::text("shared"),
        FieldSpec::text("shared"), // a second field of the same name
        FieldSpec::combo("country", {"de|Germany", "fr|France"}, "fr"),
        FieldSpec::text(), // 11: unnamed, after the skipped kinds
        FieldSpec::text("twin").withWidgets(2), // one field shown twice
        FieldSpec::checkBox("agree", true),
    };
}

QPDFObjectHandle fieldNamed(QPDF &pdf, const std::string &name)
{
    // Only top-level entries of /Fields are searched by their /T name, so a child such as zipCode
    // under billingAddress is not found. A name not found returns a null object.
    for (auto field : pdf.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayAsVector()) {
        if (field.getKey("/T").isString() && field.getKey("/T").getUTF8Value() == name)
            return field;
    }
    return QPDFObjectHandle::newNull();
}

size_t pageCount(const QByteArray &bytes)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // Warnings are silenced because only the number of pages matters here.
    pdf.processMemoryFile("document", bytes.constData(), size_t(bytes.size()));
    return pdf.getAllPages().size();
}

int countOf(const QString &text, const QString &what)
{
    return int(text.count(what));
}

} // namespace

class TestPdfServiceForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initialisePdfLibrary(); }

    void humanise_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label"); // null: nothing
        QTest::newRow("underscore") << "first_name"
                                    << "First name";
        // Labels split names at separators and at lower-to-upper case changes, and capitalise only
        // the first letter: billingAddress.zipCode gives Billing Address zip Code, while DOB stays
        // whole.
        QTest::newRow("dots and humps") << "billingAddress.zipCode"
                                        << "Billing Address zip Code";
        QTest::newRow("capitals") << "DOB"
                                  << "DOB";
        QTest::newRow("runs of separators") << "a__b.-c"
                                            << "A b c";
        QTest::newRow("white space") << "  tax \t year "
                                     << "Tax year";
        // A null label column means humanise must return no value, as for absent, blank and
        // separator-only names.
        QTest::newRow("absent") << QString() << QString();
        QTest::newRow("blank") << "   " << QString();
        QTest::newRow("separators only") << "_.-" << QString();
        // Capitalising the first letter also works beyond ASCII, é becoming É.
        QTest::newRow("non-ASCII") << "élan_vital"
                                   << "Élan vital";
    }

    void humanise()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        const auto result = PdfService::humanise(name);
        // has_value is compared first, so an unexpected empty result fails the test before it
        // could be dereferenced.
        QCOMPARE(result.has_value(), !label.isNull());
        if (result)
            QCOMPARE(*result, label);
    }

    void describeRealForms_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        // The LibreOffice form's radio group offers its buttons' export values.
        QTest::newRow("LibreOffice") << "form_lo_text_radio_check_combo.pdf"
                                     << QStringList {
                                            "First Name|First Name|text|Alice|-|",
                                            "Last Name|Last Name|text||-|",
                                            "female|Female|radio||-|1,2",
                                            "Birthday|Birthday|text||-|",
                                            "gdpr|Gdpr|checkbox|false|-|",
                                            "other|Other|checkbox|false|-|",
                                            "First Name_2|First Name 2|text|Bob|-|",
                                            "Nationality|Nationality|combo||-|Unknown,German,"
                                            "Indonesian,US-American,French,Spanish,Italian",
                                        };
        QTest::newRow("LaTeX, push button listed")
            << "form_latex_text_check_push.pdf"
            << QStringList {"Name|Name|text||-|", "Check|Check|checkbox|false|-|",
                   "Submit|Submit|button||-|"};
        // The full dotted name stays the key, while the label breaks it at dots, underscores and
        // case changes.
        QTest::newRow("hierarchical name")
            << "webcapture_links_fields_3p.pdf"
            << QStringList {"xhbmV0c2ZvdW5kYXRpb24ub3JnLwA=.form1.search_block_form|Xhbm V0c2Zvd "
                            "W5k YXRpb24ub3Jn Lw A= form1 search block form|text||-|",
                   "xhbmV0c2ZvdW5kYXRpb24ub3JnLwA=.form1.op|Xhbm V0c2Zvd W5k YXRpb24ub3Jn Lw A= "
                   "form1 op|button||-|"};
    }

    void describeRealForms()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        QCOMPARE(summary(PdfService::describeFormFields(readSharedFixture(file))), expected);
    }

    void describeLongForm()
    {
        const auto fields
            = PdfService::describeFormFields(readSharedFixture("mixed_orientation_form_90p.pdf"));
        // All 18 fields of the 90-page form are text. The last two are checked in full, and the
        // report number keeps the carriage returns it is stored with.
        QCOMPARE(fields.size(), 18);
        for (const auto &field : fields)
            QCOMPARE(field.kind, FormFieldKind::text);
        QCOMPARE(summary(fields.mid(16)),
            (QStringList {
                "Title & Subtitle|Title & Subtitle|text|Owners of Nuclear Power Plants|-|",
                "Report No|Report No|text|\rNUREG/CR-6500, Rev. 1\rORNL/TM-13297/R1|-|"}));
    }

    void describeGeneratedForm()
    {
        // Both fields named shared are listed, but twin, which has two widgets, is listed once.
        // The combo shows France, the display text for the fr it was given, and lists its options
        // by display text too.
        const QStringList expected {
            "__field_0|Field 1|text||-|",
            "billingAddress.zipCode|Billing Address zip Code|text|10115|-|",
            "locked|Locked|text|Fixed|r|",
            "__field_3|Field 4|checkbox|false|-|",
            "colours|Colours|list||-|Red,Blue",
            "signature|Signature|signature||-|",
            "size|Size|radio||-|choice1,choice2",
            "submit|Submit|button||-|",
            "shared|Shared|text||-|",
            "shared|Shared|text||-|",
            "country|Country|combo|France|-|Germany,France",
            "__field_11|Field 12|text||-|",
            "twin|Twin|text||-|",
            "agree|Agree|checkbox|true|-|",
        };
        QCOMPARE(summary(PdfService::describeFormFields(makeForm(everyKind()))), expected);
    }

    // Each widget's page, rectangle (points, from the bottom left; and from the top left as the
    // viewer places it), place in its page's tab order (rows from the top, whatever order the
    // form lists the fields in) and, for a radio button, the value choosing it fills.
    void describeWidgetPlaces()
    {
        const QByteArray form = makeForm(
            {
                FieldSpec::text("second").onPage(1),
                FieldSpec::text("top"),
                FieldSpec::radio("shift"),
                FieldSpec::listBox("skills", {"a", "b"}).onPage(1),
            },
            {.pages = 2});
        QMap<QString, QList<FormWidgetInfo>> places;
        for (const auto &field : PdfService::describeFormFields(form))
            places.insert(field.key, field.widgets);
        // US letter pages, 792 points tall.
        const auto at = [](int page, QRectF rect, int tab, QString exportValue = {}) {
            // Flips the rectangle to a top-left origin: for (100, 680, 200, 20), the bottom edge
            // is 700, so the top-left y is 792 - 700 = 92, as the last check states.
            const QRectF bounds(rect.left(), 792 - rect.bottom(), rect.width(), rect.height());
            return FormWidgetInfo {PageIndex(page), rect, tab, bounds, exportValue};
        };
        // Tab order counts per page from the top. On page 0, top at y 680 is tab 0 and the radio
        // buttons below it are 1 and 2. Page 1 restarts at 0 with second, although second is
        // listed first in the form.
        QCOMPARE(places.value("top"), (QList<FormWidgetInfo> {at(0, {100, 680, 200, 20}, 0)}));
        QCOMPARE(places.value("shift"),
            (QList<FormWidgetInfo> {
                at(0, {100, 650, 20, 20}, 1, "choice1"), at(0, {100, 620, 20, 20}, 2, "choice2")}));
        QCOMPARE(places.value("second"), (QList<FormWidgetInfo> {at(1, {100, 680, 200, 20}, 0)}));
        QCOMPARE(places.value("skills"), (QList<FormWidgetInfo> {at(1, {100, 620, 200, 50}, 1)}));
        QCOMPARE(places.value("top").first().bounds, QRectF(100, 92, 200, 20));
    }

    void describeWithoutForm()
    {
        // A document without a form and a form with no fields both give an empty list.
        QVERIFY(PdfService::describeFormFields(readSharedFixture("pdf20_simple.pdf")).isEmpty());
        QVERIFY(PdfService::describeFormFields(makeForm({})).isEmpty());
    }

    void unreadableDocument()
    {
        // Bytes that are not a PDF raise UserError from both describing and filling.
        QVERIFY_THROWS_EXCEPTION(UserError, PdfService::describeFormFields("not a PDF"));
        QVERIFY_THROWS_EXCEPTION(UserError, PdfService::fillForm("not a PDF", {}, false));
    }

    void fillSetsValuesAndLeavesReadOnly_data()
    {
        QTest::addColumn<bool>("needAppearances");
        QTest::newRow("appearances present") << false;
        QTest::newRow("viewer asked to draw") << true;
    }

    void fillSetsValuesAndLeavesReadOnly()
    {
        QFETCH(bool, needAppearances);
        const QByteArray form = makeForm(everyKind(), {.needAppearances = needAppearances});
        // locked is read-only and keeps Fixed; unknown names no field and is ignored; shared fills
        // both fields of that name.
        const QMap<QString, QString> texts {{"__field_0", "Ada"},
            {"billingAddress.zipCode", "20095"}, {"locked", "Changed"}, {"shared", "Both"},
            {"__field_11", "Zed"}, {"twin", "Pair"}, {"unknown", "ignored"}};
        // The last argument is false, so the fields stay fillable; flattenBakesFieldsOnly passes
        // true.
        const QByteArray filled = PdfService::fillForm(form,
            {.texts = texts,
                .checks = {{"__field_3", true}, {"agree", false}},
                .choices = {{"country", "Germany"}}},
            false);

        QCOMPARE(qpdfCheckProblems(filled), QString());
        const QStringList expected {
            "__field_0|Field 1|text|Ada|-|",
            "billingAddress.zipCode|Billing Address zip Code|text|20095|-|",
            "locked|Locked|text|Fixed|r|",
            "__field_3|Field 4|checkbox|true|-|",
            "colours|Colours|list||-|Red,Blue",
            "signature|Signature|signature||-|",
            "size|Size|radio||-|choice1,choice2",
            "submit|Submit|button||-|",
            "shared|Shared|text|Both|-|",
            "shared|Shared|text|Both|-|",
            "country|Country|combo|Germany|-|Germany,France",
            "__field_11|Field 12|text|Zed|-|",
            "twin|Twin|text|Pair|-|",
            "agree|Agree|checkbox|false|-|",
        };
        QCOMPARE(summary(PdfService::describeFormFields(filled)), expected);

        QPDF pdf;
        pdf.processMemoryFile("filled", filled.constData(), size_t(filled.size()));
        // The check box is on under its own state name, not a generic /Yes.
        auto box = pdf.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(3);
        QCOMPARE(box.getKey("/V").getName(), std::string("/Checked"));
        QCOMPARE(box.getKey("/AS").getName(), std::string("/Checked"));
        QCOMPARE(fieldNamed(pdf, "agree").getKey("/AS").getName(), std::string("/Off"));
        // The combo box stores the chosen item's export value.
        QCOMPARE(fieldNamed(pdf, "country").getKey("/V").getUTF8Value(), std::string("de"));
        // Whichever row ran, the filled file no longer asks the viewer to draw appearances,
        // because the new values are drawn into the appearances themselves.
        QVERIFY(!pdf.getRoot().getKey("/AcroForm").hasKey("/NeedAppearances"));

        // Every viewer shows the new values: they are drawn into the widgets' appearances.
        const QString text = pdftotext(filled);
        for (const char *value : {"Ada", "20095", "Zed", "Germany", "Fixed"})
            QVERIFY2(text.contains(value), value);
        // Each value shows twice: once per field for shared, and once per widget for twin.
        QCOMPARE(countOf(text, "Both"), 2);
        QCOMPARE(countOf(text, "Pair"), 2);
        // The refused change to the read-only field must not reach the page.
        QVERIFY(!text.contains("Changed"));
    }

    void flattenBakesFieldsOnly()
    {
        // otherAnnotations adds non-field annotations to the page, so the test can show that
        // flattening removes only the form's widgets.
        const QByteArray form = makeForm(everyKind(), {.otherAnnotations = true});
        const QByteArray flat = PdfService::fillForm(form,
            {.texts = {{"__field_0", "Ada"}, {"twin", "Pair"}},
                .checks = {{"__field_3", true}},
                .choices = {{"country", "Germany"}}},
            true);

        QCOMPARE(qpdfCheckProblems(flat), QString());
        // After flattening, no fields remain to describe and the /AcroForm entry is gone.
        QVERIFY(PdfService::describeFormFields(flat).isEmpty());
        QPDF pdf;
        pdf.processMemoryFile("flat", flat.constData(), size_t(flat.size()));
        QVERIFY(!pdf.getRoot().hasKey("/AcroForm"));
        QStringList kinds;
        for (auto annotation :
            QPDFObjectHandle(pdf.getAllPages().front()).getKey("/Annots").getArrayAsVector())
            kinds << QString::fromStdString(annotation.getKey("/Subtype").getName());
        // The other annotations remain, in their original order, while the widget annotations are
        // gone.
        QCOMPARE(kinds, (QStringList {"/Highlight", "/Text", "/Link"}));

        const QString text = pdftotext(flat);
        // Values left untouched, such as 10115 and the read-only Fixed, are baked in along with
        // the new ones.
        for (const char *value : {"Ada", "10115", "Fixed", "Germany", "Generated form"})
            QVERIFY2(text.contains(value), value);
        QCOMPARE(countOf(text, "Pair"), 2);
    }

    // The values of real forms reach the page, check marks included, whatever their on-state
    // look: LibreOffice draws one, LaTeX leaves it to the viewer.
    void fillAndFlattenRealForms_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("textKey");
        QTest::addColumn<QString>("checkKey");
        QTest::addColumn<QString>("comboKey");
        QTest::newRow("LibreOffice") << "form_lo_text_radio_check_combo.pdf"
                                     << "Last Name"
                                     << "gdpr"
                                     << "Nationality";
        QTest::newRow("LaTeX") << "form_latex_text_check_push.pdf"
                               << "Name"
                               << "Check"
                               << "";
        QTest::newRow("web capture") << "webcapture_links_fields_3p.pdf"
                                     << "xhbmV0c2ZvdW5kYXRpb24ub3JnLwA=.form1.search_block_form"
                                     << ""
                                     << "";
    }

    void fillAndFlattenRealForms()
    {
        QFETCH(QString, file);
        QFETCH(QString, textKey);
        QFETCH(QString, checkKey);
        QFETCH(QString, comboKey);
        const QByteArray original = readSharedFixture(file);
        // Rows with an empty key skip that kind of field, because not every form has a check box
        // or a combo box.
        QMap<QString, bool> checks;
        QMap<QString, QString> choices;
        if (!checkKey.isEmpty())
            checks.insert(checkKey, true);
        if (!comboKey.isEmpty())
            choices.insert(comboKey, "Indonesian");
        const QByteArray flat = PdfService::fillForm(original,
            {.texts = {{textKey, "Lovelace"}}, .checks = checks, .choices = choices}, true);

        QCOMPARE(newCheckProblems(original, flat), QString());
        QVERIFY(PdfService::describeFormFields(flat).isEmpty());
        // Flattening must keep every page.
        QCOMPARE(pageCount(flat), pageCount(original));
        const QString text = pdftotext(flat);
        QVERIFY(text.contains("Lovelace"));
        if (!comboKey.isEmpty())
            QVERIFY(text.contains("Indonesian"));
        if (!checkKey.isEmpty()) {
            const QByteArray unchecked
                = PdfService::fillForm(original, {.checks = {{checkKey, false}}}, true);
            // The check box's area is located in the original at 150 dpi. Dark pixels inside it
            // are then counted in a checked and an unchecked flattening, and the check mark must
            // add more than ten.
            constexpr int dpi = 150;
            const QRect box = widgetPixels(original, checkKey, dpi);
            QVERIFY(!box.isEmpty());
            const int marked = darkPixels(renderPage(flat, 0, dpi), box);
            const int empty = darkPixels(renderPage(unchecked, 0, dpi), box);
            QVERIFY2(
                marked > empty + 10, qPrintable(QStringLiteral("%1 vs %2").arg(marked).arg(empty)));
        }
    }

    void flattenWithoutValuesKeepsCurrentOnes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("values");
        // Flattening with no values keeps what the fields already hold, both when the form asks
        // the viewer to draw appearances and when they are already drawn.
        QTest::newRow("viewer asked to draw")
            << "form_lo_text_radio_check_combo.pdf" << QStringList {"Alice", "Bob"};
        QTest::newRow("90 pages, drawn")
            << "mixed_orientation_form_90p.pdf"
            << QStringList {"Owners of Nuclear Power Plants", "NUREG/CR-6500", "Unclassified"};
    }

    void flattenWithoutValuesKeepsCurrentOnes()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, values);
        const QByteArray original = readSharedFixture(file);
        const QByteArray flat = PdfService::fillForm(original, {}, true);
        QCOMPARE(newCheckProblems(original, flat), QString());
        QVERIFY(PdfService::describeFormFields(flat).isEmpty());
        const QString text = pdftotext(flat);
        for (const auto &value : values)
            QVERIFY2(text.contains(value), qPrintable(value));
    }

    // What a form relies on that is not run here: an XFA form without a field to fill, and
    // calculation scripts (listed in /CO, or a field's own calculate action).
    void formScripts_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("xfaOnly");
        QTest::addColumn<bool>("calculations");
        QTest::newRow("no form") << "none" << false << false;
        QTest::newRow("a plain form") << "plain" << false << false;
        QTest::newRow("XFA without fields") << "xfa" << true << false;
        // xfaOnly holds when XFA data comes without any field that can be filled: a lone push
        // button still counts as XFA-only, while text fields beside the XFA data clear it.
        QTest::newRow("XFA with only a push button") << "xfa button" << true << false;
        QTest::newRow("XFA beside fillable fields") << "xfa fields" << false << false;
        QTest::newRow("a calculation order") << "order" << false << true;
        QTest::newRow("a field's calculate action") << "action" << false << true;
    }

    void formScripts()
    {
        QFETCH(QString, form);
        QFETCH(bool, xfaOnly);
        QFETCH(bool, calculations);
        QList<FieldSpec> fields;
        // The form column picks the fields: none for the bare XFA row, a single push button, or
        // two text fields for every other row.
        if (form == "xfa button")
            fields = {FieldSpec::pushButton("send")};
        else if (form != "none" && form != "xfa")
            fields = {FieldSpec::text("total", "12"), FieldSpec::text("price", "4")};
        // none is a document without a form, and plain is a form without scripts. The other rows
        // add XFA data, a /CO calculation order or a calculate action to a generated form.
        const QByteArray pdf = form == "none" ? makePdf(1)
            : form == "plain"                 ? makeForm(fields)
                                              : withFormScripts(makeForm(fields),
                                                  {.xfa = form.startsWith("xfa"),
                                                      .calculationOrder = form == "order",
                                                      .calculateAction = form == "action"});

        const FormScripts scripts = PdfService::readFormScripts(pdf);
        QCOMPARE(scripts.xfaOnly, xfaOnly);
        QCOMPARE(scripts.calculations, calculations);
    }

    void fillWithoutForm()
    {
        const QByteArray plain = readSharedFixture("pdf20_simple.pdf");
        for (bool flatten : {false, true}) {
            // Filling a document without a form, flattened or not, must leave a valid file with
            // the same text; the field name matches nothing and changes nothing.
            const QByteArray result = PdfService::fillForm(plain, {.texts = {{"a", "b"}}}, flatten);
            QCOMPARE(qpdfCheckProblems(result), QString());
            QCOMPARE(pdftotext(result), pdftotext(plain));
        }
    }
};

QTEST_GUILESS_MAIN(TestPdfServiceForms)
#include "tst_pdf_service_forms.moc"
