// What merging, reordering, moving and duplicating pages keep of forms and annotations: every
// field with its value and its widgets, every widget under its field, notes with their popups and
// replies, links to other pages; checked on generated forms and on forms of other producers.

#include "form_fixtures.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "task_outcome.h"
#include "test_paths.h"

#include "pdf/form_fields.h"
#include "services/pdf_worker.h"

#include <QFile>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>

#include <map>
#include <memory>
#include <set>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// Reads a fixture of another producer whole; a missing file ends the entire test run with qFatal
// instead of failing a single row, since every row built from it would be meaningless.
QByteArray readFixture(const QString &name)
{
    QFile file(realWorldFixture(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// A filled two-page form with a field of every kind. Page 1: id (read-only), agree, size,
// colours, delivery (two radio buttons), email, submit, notes (first widget), a note with its
// popup and a reply, a link to page 2. Page 2: a second field named email, an unnamed field,
// signature, extra, address.city, notes (second widget).
QByteArray filledForm()
{
    using F = FieldSpec;
    // The list box is built first so its value can be set to "Green", which the expected lists
    // then show as "colours /Ch Green".
    F colours = F::listBox("colours", {"Red", "Green"});
    colours.value = "Green";
    FormOptions options;
    options.pages = 2;
    options.notesAndLinks = true;
    return makeForm(
        {F::text("id", "A-17").asReadOnly(), F::checkBox("agree", true),
            F::combo("size", {"S", "M", "L"}, "M"), colours, F::radio("delivery", "choice2"),
            F::text("email", "ada@example.org"), F::pushButton("submit"),
            F::text("notes", "see both pages").onPages({0, 1}),
            F::text("email", "ada@work.example").onPage(1), F::text({}, "no name").onPage(1),
            F::signature("signature").onPage(1), F::checkBox("extra").onPage(1),
            F::text("city", "Paris").withParent("address").onPage(1)},
        options);
}

// Lets the expected lists below be written as chains of plain string literals; the list is taken
// by value, so each + returns a new list and leaves its left operand unchanged.
QStringList operator+(QStringList list, const char *entry)
{
    list.append(QString::fromUtf8(entry));
    return list;
}

// Entries use fieldsOf's format: delivery counts its two radio widgets, notes its widget on each
// page, the two email fields stay separate, and "-" marks a field with no value, as text() renders
// null.
const QStringList wholeForm = QStringList {} + "address.city /Tx Paris ×1" + "agree /Btn /Yes ×1"
    + "colours /Ch Green ×1" + "delivery /Btn /choice2 ×2" + "email /Tx ada@example.org ×1"
    + "email /Tx ada@work.example ×1" + "extra /Btn /Off ×1" + "id /Tx A-17 ×1"
    + "notes /Tx see both pages ×2" + "signature /Sig - ×1" + "size /Ch M ×1" + "submit /Btn - ×1"
    + "(unnamed) /Tx no name ×1";
// What is left when only page 1 survives: notes keeps just its page-1 widget, and no field that
// lives only on page 2 remains.
const QStringList firstPageFields = QStringList {} + "agree /Btn /Yes ×1" + "colours /Ch Green ×1"
    + "delivery /Btn /choice2 ×2" + "email /Tx ada@example.org ×1" + "id /Tx A-17 ×1"
    + "notes /Tx see both pages ×1" + "size /Ch M ×1" + "submit /Btn - ×1";
// A copy's fields start with the original's values and take the first free "+n" suffix.
const QStringList firstPageCopies = QStringList {} + "agree+1 /Btn /Yes ×1"
    + "colours+1 /Ch Green ×1" + "delivery+1 /Btn /choice2 ×2" + "email+1 /Tx ada@example.org ×1"
    + "id+1 /Tx A-17 ×1" + "notes+1 /Tx see both pages ×1" + "size+1 /Ch M ×1"
    + "submit+1 /Btn - ×1";
// The suffix lands on the parent, so address.city becomes address+1.city, while the unnamed copy
// still lists as "(unnamed)".
const QStringList secondPageCopies = QStringList {} + "address+1.city /Tx Paris ×1"
    + "email+1 /Tx ada@work.example ×1" + "extra+1 /Btn /Off ×1" + "notes+1 /Tx see both pages ×1"
    + "signature+1 /Sig - ×1" + "(unnamed) /Tx no name ×1";
// Both pages copied together: the copy of notes is one field with both widgets.
const QStringList bothPagesCopies = QStringList {} + "address+1.city /Tx Paris ×1"
    + "agree+1 /Btn /Yes ×1" + "colours+1 /Ch Green ×1" + "delivery+1 /Btn /choice2 ×2"
    + "email+1 /Tx ada@example.org ×1" + "email+1 /Tx ada@work.example ×1" + "extra+1 /Btn /Off ×1"
    + "id+1 /Tx A-17 ×1" + "notes+1 /Tx see both pages ×2" + "signature+1 /Sig - ×1"
    + "size+1 /Ch M ×1" + "submit+1 /Btn - ×1" + "(unnamed) /Tx no name ×1";

// The page handles come from this QPDF and are only read while it lives; holding it through a
// unique_ptr keeps it in place when a Loaded is returned.
struct Loaded
{
    std::unique_ptr<QPDF> pdf = std::make_unique<QPDF>();
    std::vector<QPDFObjectHandle> pages;
};

Loaded load(const QByteArray &bytes)
{
    Loaded loaded;
    // Warnings are silenced so that damaged output does not flood the log; the slots check
    // structure through qpdfCheckProblems instead.
    loaded.pdf->setSuppressWarnings(true);
    loaded.pdf->processMemoryFile("result", bytes.constData(), size_t(bytes.size()));
    loaded.pages = loaded.pdf->getAllPages();
    return loaded;
}

// Strings come back as UTF-8, names with their leading slash (a checked box gives "/Yes"), a
// missing value as "-", and anything else in its PDF syntax.
QString text(QPDFObjectHandle value)
{
    if (value.isString())
        return QString::fromStdString(value.getUTF8Value());
    if (value.isName())
        return QString::fromStdString(value.getName());
    return value.isNull() ? QStringLiteral("-") : QString::fromStdString(value.unparse());
}

// Where each annotation sits: its page index.
std::map<QPDFObjGen, int> annotationPages(Loaded &document)
{
    // emplace keeps the first page when an annotation is listed twice; linkProblems reports that
    // case through its own set.
    std::map<QPDFObjGen, int> pages;
    for (size_t i = 0; i < document.pages.size(); ++i) {
        auto annotations = document.pages[i].getKey("/Annots");
        if (!annotations.isArray())
            continue;
        for (auto annotation : annotations.aitems())
            pages.emplace(annotation.getObjGen(), int(i));
    }
    return pages;
}

// Every terminal field of the form as "{name} {type} {value} ×{widgets on pages}", sorted.
QStringList fieldsOf(const QByteArray &bytes)
{
    // The annotation map lets each widget count only if some page still lists it.
    Loaded document = load(bytes);
    const auto placed = annotationPages(document);
    QStringList fields;
    for (const FormField &field : formFields(*document.pdf)) {
        QPDFFormFieldObjectHelper helper(field.node);
        int widgets = 0;
        // A widget that no page lists adds 0, so notes shows ×1 once page 2 is gone.
        for (const auto &widget : field.widgets)
            widgets += int(placed.count(widget.getObjGen()));
        fields.append(QStringLiteral("%1 %2 %3 ×%4")
                          .arg(field.name.isEmpty() ? QStringLiteral("(unnamed)") : field.name,
                              QString::fromStdString(helper.getFieldType()),
                              text(helper.getInheritableFieldValue("/V")))
                          .arg(widgets));
    }
    // Sorting makes the result independent of the field tree's order; formsSurvive sorts its
    // expected list the same way.
    fields.sort();
    return fields;
}

void collectTree(QPDFObjectHandle node, std::set<QPDFObjGen> &into)
{
    // The insert test stops at a node already visited, so shared or looping /Kids are walked once;
    // non-dictionaries are ignored.
    if (!node.isDictionary() || !into.insert(node.getObjGen()).second)
        return;
    auto kids = node.getKey("/Kids");
    if (kids.isArray()) {
        for (auto kid : kids.aitems())
            collectTree(kid, into);
    }
}

// What is wrong with the links between annotations, pages and fields; empty when nothing is.
QStringList linkProblems(const QByteArray &bytes)
{
    Loaded document = load(bytes);
    const auto placed = annotationPages(document);
    // Every node reachable from /AcroForm /Fields, used both ways: widgets on pages must be in it,
    // and widgets in it must be on a page.
    std::set<QPDFObjGen> tree;
    auto fields = document.pdf->getRoot().getKey("/AcroForm").getKey("/Fields");
    if (fields.isArray()) {
        for (auto field : fields.aitems())
            collectTree(field, tree);
    }
    QStringList problems;
    // Shared across all pages, so an annotation in two /Annots arrays is reported on the second
    // page that lists it.
    std::set<QPDFObjGen> seen;
    for (size_t i = 0; i < document.pages.size(); ++i) {
        auto annotations = document.pages[i].getKey("/Annots");
        if (!annotations.isArray())
            continue;
        const QString where = QStringLiteral("page %1: ").arg(i + 1);
        for (auto annotation : annotations.aitems()) {
            const QString what = where + text(annotation.getKey("/Subtype"));
            if (!seen.insert(annotation.getObjGen()).second)
                problems.append(what + " is on two pages");
            // /P is optional; it is only checked when present.
            auto page = annotation.getKey("/P");
            if (!page.isNull() && page.getObjGen() != document.pages[i].getObjGen())
                problems.append(what + " names another page");
            if (annotation.getKey("/Subtype").isNameAndEquals("/Widget")
                && !tree.count(annotation.getObjGen()))
                problems.append(what + " is not in the form's field tree");
            auto popup = annotation.getKey("/Popup");
            // A popup must be listed on the same page and name this annotation as /Parent; a
            // copied note still pointing at the original's popup fails here.
            if (!popup.isNull()
                && (placed.count(popup.getObjGen()) == 0 || placed.at(popup.getObjGen()) != int(i)
                    || popup.getKey("/Parent").getObjGen() != annotation.getObjGen()))
                problems.append(what + " has a popup that is not its own on its page");
            auto reply = annotation.getKey("/IRT");
            // A reply only needs its target on some page, not the same one.
            if (!reply.isNull() && placed.count(reply.getObjGen()) == 0)
                problems.append(what + " replies to an annotation on no page");
        }
    }
    // The reverse check catches fields whose widgets stayed in the tree after their page went.
    for (const auto &node : tree) {
        auto object = document.pdf->getObjectByObjGen(node);
        if (object.getKey("/Subtype").isNameAndEquals("/Widget") && !placed.count(node))
            problems.append(QStringLiteral("a widget of the field tree is on no page"));
    }
    return problems;
}

// The first three words of every page: enough to tell the pages apart, before the field values
// that viewers draw differently.
QStringList pageHeads(const QByteArray &bytes)
{
    QStringList heads = pageTexts(bytes);
    for (QString &head : heads)
        head = head.section(QLatin1Char(' '), 0, 2);
    return heads;
}

// The head (see pageHeads) of the page every link with an explicit destination leads to ("" for a
// link whose page is gone), in page order.
QStringList linkTargets(const QByteArray &bytes)
{
    Loaded document = load(bytes);
    const QStringList texts = pageHeads(bytes);
    // Pages are matched by object identity, which is what a /Dest array's first item refers to.
    std::map<QPDFObjGen, int> pageIndex;
    for (size_t i = 0; i < document.pages.size(); ++i)
        pageIndex.emplace(document.pages[i].getObjGen(), int(i));
    QStringList targets;
    for (auto &page : document.pages) {
        auto annotations = page.getKey("/Annots");
        if (!annotations.isArray())
            continue;
        for (auto annotation : annotations.aitems()) {
            auto destination = annotation.getKey("/Dest");
            // Only /Link annotations with an array /Dest count; named destinations and actions are
            // skipped.
            if (!annotation.getKey("/Subtype").isNameAndEquals("/Link") || !destination.isArray())
                continue;
            const auto found = pageIndex.find(destination.getArrayItem(0).getObjGen());
            // A null first item or a page not in this document yields an empty string.
            targets.append(found == pageIndex.end() || destination.getArrayItem(0).isNull()
                    ? QString()
                    : texts.value(found->second));
        }
    }
    return targets;
}

int annotationCount(const QByteArray &bytes)
{
    Loaded document = load(bytes);
    // Counts distinct annotation objects, so one listed on two pages counts once.
    return int(annotationPages(document).size());
}

enum class Operation { merge, rebuild, move };

// For rebuild, arguments name the source page of each output page; for move, the page from and to;
// merge ignores them. Each call gets a callback that fails the test if invoked.
QByteArray run(Operation operation, const QList<QByteArray> &documents, const QList<int> &arguments)
{
    QCoro::Task<QByteArray> task = operation == Operation::merge
        ? PdfWorker::merge(documents, [] { QFAIL("the pages were redrawn"); })
        : operation == Operation::rebuild
        ? PdfWorker::rebuildPages(documents.first(), test::pageIndexes(arguments),
            [] { QFAIL("the pages were redrawn"); })
        : PdfWorker::movePage(documents.first(), PageIndex(arguments.value(0)),
            PageIndex(arguments.value(1)), 2, [] { QFAIL("the pages were redrawn"); });
    const auto outcome = awaitTask(std::move(task));
    // A failure is logged and turns into an empty array, which the slots reject before any other
    // check.
    if (outcome.failed())
        qWarning("%s", qPrintable(outcome.error));
    return outcome.value.value_or(QByteArray());
}

} // namespace

class TestPageCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // fields, pages and linkTargets hold the expected fieldsOf result, the page heads in order,
    // and the heads of the pages links lead to.
    void formsSurvive_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QList<QByteArray>>("documents");
        QTest::addColumn<QList<int>>("arguments");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QStringList>("linkTargets");

        const QByteArray form = filledForm();
        const QByteArray office = readFixture("form_lo_text_radio_check_combo.pdf");
        // The other producer's fields are read from the fixture itself, so these rows only demand
        // that they pass through unchanged.
        const QStringList officeFields = fieldsOf(office);
        const QString one = QStringLiteral("Generated form A-17");
        const QString two = QStringLiteral("Generated form, page");
        const QString officeText = pageHeads(office).value(0);

        // Arguments are source indexes: the output is page 2 then page 1, and the link still leads
        // to page "two".
        QTest::newRow("reorder 2,1")
            << Operation::rebuild << QList<QByteArray> {form} << QList<int> {1, 0} << wholeForm
            << QStringList {two, one} << QStringList {two};
        QTest::newRow("move page 2 up")
            << Operation::move << QList<QByteArray> {form} << QList<int> {1, 0} << wholeForm
            << QStringList {two, one} << QStringList {two};
        // With two pages, moving page 1 down gives the same document as moving page 2 up.
        QTest::newRow("move page 1 down")
            << Operation::move << QList<QByteArray> {form} << QList<int> {0, 1} << wholeForm
            << QStringList {two, one} << QStringList {two};
        // Page 2 goes: its fields with it, and the links to it, which would lead nowhere.
        QTest::newRow("reorder 1,1")
            << Operation::rebuild << QList<QByteArray> {form} << QList<int> {0, 0}
            << (firstPageFields + firstPageCopies) << QStringList {one, one} << QStringList {};
        // The copy of page 1 brings its own link, so both links lead to the one page 2.
        QTest::newRow("duplicate page 1") << Operation::rebuild << QList<QByteArray> {form}
                                          << QList<int> {0, 0, 1} << (wholeForm + firstPageCopies)
                                          << QStringList {one, one, two} << QStringList {two, two};
        // Page 2 holds no link, so its copy adds none.
        QTest::newRow("duplicate page 2")
            << Operation::rebuild << QList<QByteArray> {form} << QList<int> {0, 1, 1}
            << (wholeForm + secondPageCopies) << QStringList {one, two, two} << QStringList {two};
        QTest::newRow("duplicate both pages")
            << Operation::rebuild << QList<QByteArray> {form} << QList<int> {0, 0, 1, 1}
            << (wholeForm + bothPagesCopies) << QStringList {one, one, two, two}
            << QStringList {two, two};
        // The second copy of the form is treated like duplicated pages, taking the same "+1" names
        // as duplicating both pages.
        QTest::newRow("merge with itself")
            << Operation::merge << QList<QByteArray> {form, form} << QList<int> {}
            << (wholeForm + bothPagesCopies) << QStringList {one, two, one, two}
            << QStringList {two, two};
        // No "+1" names are expected, so none of the other producer's fields clash with this
        // form's names.
        QTest::newRow("merge a form of another producer")
            << Operation::merge << QList<QByteArray> {form, office} << QList<int> {}
            << (wholeForm + officeFields) << QStringList {one, two, officeText}
            << QStringList {two};
        // The appended form's link leads to its own second page, copied after the first.
        QTest::newRow("merge into a form of another producer")
            << Operation::merge << QList<QByteArray> {office, form} << QList<int> {}
            << (officeFields + wholeForm) << QStringList {officeText, one, two}
            << QStringList {two};
    }

    void formsSurvive()
    {
        QFETCH(Operation, operation);
        QFETCH(QList<QByteArray>, documents);
        QFETCH(QList<int>, arguments);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, pages);
        QFETCH(QStringList, linkTargets);
        // fieldsOf returns a sorted list, so the expected one is sorted to match.
        fields.sort();

        const QByteArray result = run(operation, documents, arguments);
        QVERIFY(!result.isEmpty());
        QCOMPARE(qpdfCheckProblems(result), QString());
        QCOMPARE(pageHeads(result), pages);
        QCOMPARE(fieldsOf(result), fields);
        QCOMPARE(linkProblems(result), QStringList());
        // The leading :: reaches the helper, which the fetched local of the same name hides.
        QCOMPARE(::linkTargets(result), linkTargets);
    }

    // Notes made in another application, each with its popup: every copy gets its own.
    void notesKeepTheirPopups_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QList<QByteArray>>("documents");
        QTest::addColumn<QList<int>>("arguments");
        QTest::addColumn<int>("annotations");

        const QByteArray notes = readFixture("annots_adobe_note_popup_highlight.pdf");
        // The expected counts give four annotations per copy of the fixture's page: 8 for two
        // copies, 12 for three.
        QTest::newRow("duplicated")
            << Operation::rebuild << QList<QByteArray> {notes} << QList<int> {0, 0} << 8;
        QTest::newRow("three times")
            << Operation::rebuild << QList<QByteArray> {notes} << QList<int> {0, 0, 0} << 12;
        QTest::newRow("merged") << Operation::merge << QList<QByteArray> {notes, notes}
                                << QList<int> {} << 8;
        // 23 is the note fixture's 4 plus 19 from the generated form.
        QTest::newRow("merged after a form")
            << Operation::merge << QList<QByteArray> {filledForm(), notes} << QList<int> {} << 23;
    }

    // Beyond the count, linkProblems checks that each copied note has its own popup on its own
    // page.
    void notesKeepTheirPopups()
    {
        QFETCH(Operation, operation);
        QFETCH(QList<QByteArray>, documents);
        QFETCH(QList<int>, arguments);
        QFETCH(int, annotations);

        const QByteArray result = run(operation, documents, arguments);
        QVERIFY(!result.isEmpty());
        QCOMPARE(qpdfCheckProblems(result), QString());
        QCOMPARE(annotationCount(result), annotations);
        QCOMPARE(linkProblems(result), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPageCopy)
#include "tst_page_copy.moc"
