/*
 * Tests PdfWorker, which runs PDF jobs away from the calling thread and delivers either a value or
 * an error sentence through the outcome that awaitTask returns. init gives each test function and
 * data row a fresh temporary directory with an empty bin folder. When a row asks for it, useTools
 * links the installed poppler executables into that folder, so merge, movePage and rebuildPages
 * are each checked with and without those tools. The generated PDFs carry "Page n" lines, which
 * pageNumbers reads back to check page order, and annotationTotal checks that annotations survive
 * the copy. LossyProbe records calls of the lossy callback, and the merge, move and rebuild tests
 * all expect zero calls.
 */
#include "services/pdf_service.h"
#include "services/pdf_worker.h"

#include "form_fixtures.h"
#include "pdf/pdf_document.h"
#include "pdf/user_error.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "services/tools.h"
#include "task_outcome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace papyrion;
using papyrion::test::awaitTask;

namespace {

// Builds a fixture page with the given number of annotations and defaults for everything else, for
// use in makePdf's list form.
test::FixturePage annotatedPage(int annotations)
{
    test::FixturePage page;
    page.annotations = annotations;
    return page;
}

// Loads the bytes and sums annotationCount over every page. Merge and rebuild keep this total when
// they copy pages, so the tests compare it with the annotations the source pages carried.
int annotationTotal(const QByteArray &pdf)
{
    auto document = PdfDocument::load(pdf);
    int total = 0;
    for (int i = 0; i < document.pageCount(); ++i)
        total += document.annotationCount(i);
    return total;
}

// The numbers of the "Page {n}" lines, in page order; annotation captions are left out.
QList<int> pageNumbers(const QByteArray &pdf)
{
    // Takes the second space-separated word of each page text and converts it to a number, so
    // "Page 3" gives 3. A page with no such word, such as an inserted blank page, gives 0 because
    // toInt returns 0.
    QList<int> numbers;
    for (const QString &text : test::pageTexts(pdf))
        numbers.append(text.section(' ', 1, 1).toInt());
    return numbers;
}

// Counts calls of onLossy and checks they come on the calling thread.
struct LossyProbe
{
    // Both counters are shared pointers, so the probe can still read them after the lambdas made
    // by callback are stored and run elsewhere.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    std::shared_ptr<bool> onWorker = std::make_shared<bool>(false);

    PdfWorker::LossyCallback callback() const
    {
        // Remembers the thread that called callback(). Each call adds one to calls, and onWorker
        // becomes true once any call comes from another thread; it never goes back to false.
        return [calls = calls, onWorker = onWorker, thread = QThread::currentThread()] {
            ++*calls;
            *onWorker = *onWorker || QThread::currentThread() != thread;
        };
    }
};

} // namespace

class TestPdfWorker : public QObject
{
    Q_OBJECT

private:
    // Created by init and destroyed by cleanup, so the links made by useTools never carry over
    // from one row to the next.
    std::unique_ptr<QTemporaryDir> _dir;
    // The bin folder inside _dir that the tool lookup is pointed at.
    QString _bin;

    // Lets data rows choose between an empty bin folder and one that links to the installed
    // poppler executables.
    enum class Tools { none, real };

    // The poppler tools the lookup finds: none or the real ones. Page operations do without them.
    void useTools(Tools tools)
    {
        // With none, _bin stays empty, so any operation that uses poppler when it is found must
        // take its other path.
        if (tools == Tools::none)
            return;
        // All three executables are linked. If any one is not installed, the whole row is skipped
        // rather than failed.
        for (const QString name : {"pdfseparate", "pdfunite", "pdftoppm"}) {
            const QString path = QStandardPaths::findExecutable(name);
            if (path.isEmpty())
                QSKIP("poppler-utils is not installed");
            QVERIFY(QFile::link(path, _bin + "/" + name));
        }
        // Confirms that a Tools built with _bin as its first setting really finds pdftoppm, so a
        // "with poppler" row cannot quietly run without it.
        QVERIFY(papyrion::Tools({_bin, QString(), {}, {}}).path("pdftoppm"));
    }

private Q_SLOTS:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _bin = _dir->filePath("bin");
        QDir().mkpath(_bin);
    }

    void cleanup() { _dir.reset(); }

    // The job itself compares threads, so true can only come back if the worker ran it on a thread
    // other than the one that awaited it.
    void runsTheJobOnAnotherThread()
    {
        QThread *const caller = QThread::currentThread();
        const auto outcome = awaitTask(
            PdfWorker::run<bool>([caller] { return QThread::currentThread() != caller; }));
        QCOMPARE(outcome.value, std::optional<bool>(true));
    }

    void ordinaryFailureIsNotRetried()
    {
        // The counter is atomic and shared because the job may run on a worker thread while the
        // test thread reads it after awaiting.
        auto calls = std::make_shared<std::atomic<int>>(0);
        const auto outcome = awaitTask(PdfWorker::run<QByteArray>([calls]() -> QByteArray {
            ++*calls;
            throw UserError(QStringLiteral("Select at least one page to extract."));
        }));
        // The UserError text arrives in outcome.error unchanged. A single call shows that a user
        // error ends the job and is not retried.
        QCOMPARE(outcome.error, "Select at least one page to extract.");
        QCOMPARE(calls->load(), 1);

        // The same through an operation.
        const auto extracted = awaitTask(
            PdfWorker::run(PdfService::extractPages, test::makePdf(2), QList<PageIndex>()));
        // An empty page list is forwarded through run's arguments to extractPages, which raises
        // the same sentence.
        QCOMPARE(extracted.error, "Select at least one page to extract.");
    }

    void unsupportedOperationFallsBackToTheCallingThread()
    {
        QThread *const caller = QThread::currentThread();
        // Shared and atomic because the first attempt runs on the worker thread.
        auto calls = std::make_shared<std::atomic<int>>(0);
        const auto outcome = awaitTask(PdfWorker::run<QString>([caller, calls] {
            ++*calls;
            // The job refuses every thread except the caller's, so getting a value back proves the
            // retry ran there.
            if (QThread::currentThread() != caller)
                throw UnsupportedOperation("no background workers here");
            return QStringLiteral("ran on the calling thread");
        }));
        // value_or(error) makes a failure print its error sentence in the comparison message.
        QCOMPARE(outcome.value.value_or(outcome.error), "ran on the calling thread");
        // Two calls: the attempt on the worker that threw UnsupportedOperation, then the retry on
        // the calling thread.
        QCOMPARE(calls->load(), 2);

        // A second UnsupportedOperation, on the calling thread, is the result.
        const auto again = awaitTask(
            PdfWorker::run<int>([]() -> int { throw UnsupportedOperation("not here either"); }));
        QCOMPARE(again.error, "not here either");
    }

    // Each operation hands its own inputs to the matching library operation.
    void pageOperationsReachTheLibrary()
    {
        // Three generated pages reading Page 1 to Page 3, so index k holds page number k + 1.
        const QByteArray pdf = test::makePdf(3);
        // Loads a successful result so it can be inspected. A failed outcome gives an empty
        // document instead, so the count and rotation checks fail cleanly rather than
        // dereferencing an empty optional.
        const auto info = [](const auto &outcome) {
            return outcome.value ? PdfDocument::load(*outcome.value) : PdfDocument::createEmpty();
        };

        // A default DocumentInfo keeps the comparison well defined when inspect fails.
        QCOMPARE(awaitTask(PdfWorker::run(PdfService::inspect, pdf, QByteArray()))
                     .value.value_or(DocumentInfo {})
                     .pageCount,
            3);
        QCOMPARE(awaitTask(PdfWorker::run(PdfService::isPasswordProtected, pdf)).value,
            std::optional<bool>(false));

        auto inserted
            = info(awaitTask(PdfWorker::run(PdfService::insertBlankPage, pdf, PageIndex(0))));
        QCOMPARE(inserted.pageCount(), 4);
        // Inserting at index 0 gives {1, 0, 2, 3}: the blank page, which reads as 0, lands after
        // the first page.
        QCOMPARE(pageNumbers(inserted.save()), (QList<int> {1, 0, 2, 3}));

        const auto extracted = awaitTask(PdfWorker::run(
            PdfService::extractPages, pdf, QList<PageIndex> {PageIndex(2), PageIndex(0)}));
        // Indexes 2 then 0 still produce pages 1 and 3 in document order, so the order of the
        // selection does not change the output.
        QCOMPARE(pageNumbers(extracted.value.value_or(QByteArray())), (QList<int> {1, 3}));
        const auto deleted = awaitTask(
            PdfWorker::run(PdfService::deletePages, pdf, QList<PageIndex> {PageIndex(1)}));
        // Deleting index 1 leaves the same pages 1 and 3 as the extraction above.
        QCOMPARE(pageNumbers(deleted.value.value_or(QByteArray())), (QList<int> {1, 3}));

        auto one = info(awaitTask(PdfWorker::run(PdfService::rotatePage, pdf, PageIndex(1))));
        // Only index 1 turns, by 90 degrees. The other pages keep rotation 0.
        QCOMPARE((QList<int> {one.rotation(0), one.rotation(1), one.rotation(2)}),
            (QList<int> {0, 90, 0}));
        auto all = info(awaitTask(PdfWorker::run(PdfService::rotateAllPages, pdf)));
        QCOMPARE((QList<int> {all.rotation(0), all.rotation(1), all.rotation(2)}),
            (QList<int> {90, 90, 90}));
        // The false flag turns the page the other way, so 0 - 90 wraps round to 270.
        auto back = info(awaitTask(
            PdfWorker::run(PdfService::rotatePages, pdf, QList<PageIndex> {PageIndex(2)}, false)));
        QCOMPARE((QList<int> {back.rotation(0), back.rotation(1), back.rotation(2)}),
            (QList<int> {0, 0, 270}));

        // Index 3 is one past the end of a three-page document. The sentence counts from one, so
        // it names page 4.
        QCOMPARE(awaitTask(PdfWorker::run(PdfService::rotatePage, pdf, PageIndex(3))).error,
            "Page 4 does not exist (the document has 3).");
    }

    // The transforms and form operations reach the library with their own inputs, and a failure
    // raised there arrives with the library's sentence, untouched.
    void transformsReachTheLibrary()
    {
        const QByteArray pdf = test::makePdf(2);
        // A five-character password is refused with the library's own sentence. The six-character
        // password below is accepted.
        QCOMPARE(
            awaitTask(PdfWorker::run(PdfService::protectWithPassword, pdf, "abc12", true, true))
                .error,
            "The password must be at least 6 characters long.");
        const auto locked = awaitTask(
            PdfWorker::run(PdfService::protectWithPassword, pdf, "abc123", false, true));
        QVERIFY2(!locked.failed(), qPrintable(locked.error));
        // The locked bytes go through the same check that reported false for the plain document
        // above.
        QCOMPARE(awaitTask(PdfWorker::run(PdfService::isPasswordProtected, *locked.value)).value,
            std::optional<bool>(true));

        const auto compressed = awaitTask(PdfWorker::run(PdfService::compress, pdf));
        // qpdfCheckProblems returns an empty string when qpdf finds nothing to report.
        QCOMPARE(test::qpdfCheckProblems(compressed.value.value_or(QByteArray())), QString());
        QCOMPARE(pageNumbers(*compressed.value), (QList<int> {1, 2}));

        // pdftotext reads the slanted word in pieces, before or after the page's own line.
        const auto marked = awaitTask(PdfWorker::run(PdfService::addWatermark, pdf, "DRAFT", 30));
        const QStringList markedTexts = test::pageTexts(marked.value.value_or(QByteArray()));
        QCOMPARE(markedTexts.size(), 2);
        for (const QString &page : markedTexts)
            QVERIFY2(QString(page).remove(' ').contains("DRAFT"), qPrintable(page));

        const auto text = awaitTask(PdfWorker::run(PdfService::extractText, pdf));
        QVERIFY2(text.value && text.value->text.contains("Page 2"), qPrintable(text.error));
        // Bytes that are not a PDF must produce a failure, not an empty text.
        QVERIFY(awaitTask(PdfWorker::run(PdfService::extractText, "not a PDF")).failed());

        using test::FieldSpec;
        const QByteArray form = test::makeForm({FieldSpec::text("name", "Ada"),
            FieldSpec::checkBox("agree"), FieldSpec::combo("size", {"S", "M", "L"}, "S")});
        const auto fields = awaitTask(PdfWorker::run(PdfService::describeFormFields, form));
        QCOMPARE(fields.value.value_or(QList<FormFieldInfo> {}).size(), 3);
        // The combo is third in the spec list, and its options come back in the order they were
        // declared.
        QCOMPARE(fields.value->at(2).options, (QStringList {"S", "M", "L"}));

        FormValues wanted;
        wanted.texts = {{"name", "Grace"}};
        wanted.checks = {{"agree", true}};
        wanted.choices = {{"size", "L"}};
        const auto filled = awaitTask(PdfWorker::run(PdfService::fillForm, form, wanted, false));
        const auto refilled = awaitTask(
            PdfWorker::run(PdfService::describeFormFields, filled.value.value_or(QByteArray())));
        const QList<FormFieldInfo> values = refilled.value.value_or(QList<FormFieldInfo> {});
        QCOMPARE(values.size(), 3);
        QCOMPARE(values.at(0).text, QStringLiteral("Grace"));
        QVERIFY(values.at(1).checked);
        // A combo's chosen value is read back through its text field.
        QCOMPARE(values.at(2).text, QStringLiteral("L"));
        const auto flattened
            = awaitTask(PdfWorker::run(PdfService::fillForm, form, FormValues(), true));
        // Passing true with no values flattens the form, so no fields should remain. The
        // one-element default makes a failed call show up as 1 rather than a false 0.
        QCOMPARE(awaitTask(PdfWorker::run(PdfService::describeFormFields,
                               flattened.value.value_or(QByteArray())))
                     .value.value_or(QList<FormFieldInfo> {FormFieldInfo {}})
                     .size(),
            0);
    }

    // Pages are copied with qpdf, with or without poppler's tools: annotations stay and nothing
    // is redrawn.
    void merge_data()
    {
        QTest::addColumn<Tools>("tools");
        QTest::newRow("without poppler") << Tools::none;
        QTest::newRow("with poppler") << Tools::real;
    }

    void merge()
    {
        QFETCH(Tools, tools);
        useTools(tools);
        LossyProbe probe;
        // The first document has two pages with one and two annotations, and the second has one
        // plain page. The result should read 1, 2, 1 with three annotations in total.
        const QByteArray first = test::makePdf({annotatedPage(1), annotatedPage(2)});
        const QByteArray second = test::makePdf(1);

        const auto outcome = awaitTask(PdfWorker::merge({first, second}, probe.callback()));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        // The callback is handed to merge, and neither row may call it.
        QCOMPARE(*probe.calls, 0);
        QCOMPARE(test::qpdfCheckProblems(*outcome.value), QString());
        QCOMPARE(pageNumbers(*outcome.value), (QList<int> {1, 2, 1}));
        QCOMPARE(annotationTotal(*outcome.value), 3);
    }

    void mergeFailures_data()
    {
        QTest::addColumn<QList<QByteArray>>("documents");
        QTest::addColumn<QString>("error");
        // A single document is refused before any reading takes place.
        QTest::newRow("one document")
            << QList<QByteArray> {test::makePdf(1)} << "Merging needs at least two documents.";
        QTest::newRow("not a PDF") << QList<QByteArray> {test::makePdf(1), "not a PDF"}
                                   << "The document could not be read";
    }

    // A document that cannot be read is the user's to know about: nothing is redrawn.
    void mergeFailures()
    {
        QFETCH(QList<QByteArray>, documents);
        QFETCH(QString, error);
        LossyProbe probe;
        const auto outcome = awaitTask(PdfWorker::merge(documents, probe.callback()));
        // Compared with startsWith because the unreadable-document sentence may carry more text
        // after this prefix.
        QVERIFY2(outcome.error.startsWith(error), qPrintable(outcome.error));
        QCOMPARE(*probe.calls, 0);
    }

    void movePage_data()
    {
        QTest::addColumn<Tools>("tools");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("pages");
        // pages lists the page numbers read back after the move. Moving index 0 to index 2 gives
        // 2, 3, 1.
        QTest::newRow("first to last") << Tools::real << 0 << 2 << QList<int> {2, 3, 1};
        QTest::newRow("last to first") << Tools::real << 2 << 0 << QList<int> {3, 1, 2};
        // Moving a page onto its own position leaves the order unchanged.
        QTest::newRow("same place") << Tools::real << 1 << 1 << QList<int> {1, 2, 3};
        QTest::newRow("first to last, no poppler") << Tools::none << 0 << 2 << QList<int> {2, 3, 1};
        QTest::newRow("last to first, no poppler") << Tools::none << 2 << 0 << QList<int> {3, 1, 2};
    }

    void movePage()
    {
        QFETCH(Tools, tools);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, pages);
        useTools(tools);
        LossyProbe probe;
        const auto outcome = awaitTask(PdfWorker::movePage(
            test::makePdf(3), PageIndex(from), PageIndex(to), 3, probe.callback()));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.error));
        QCOMPARE(pageNumbers(*outcome.value), pages);
        QCOMPARE(*probe.calls, 0);
    }

    void moveOutsideTheDocument_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("expected");
        // The sentences count from one, so index 3 to 0 reads as page 4 to position 1, and index
        // -1 reads as page 0 to position 2.
        QTest::newRow("from past the end") << 3 << 0 << "Cannot move page 4 to position 1.";
        QTest::newRow("to past the end") << 0 << 3 << "Cannot move page 1 to position 4.";
        QTest::newRow("negative") << -1 << 1 << "Cannot move page 0 to position 2.";
    }

    void moveOutsideTheDocument()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, expected);
        LossyProbe probe;
        const auto outcome = awaitTask(PdfWorker::movePage(
            test::makePdf(3), PageIndex(from), PageIndex(to), 3, probe.callback()));
        QCOMPARE(outcome.error, expected);
        QCOMPARE(*probe.calls, 0);
    }

    void rebuildPages_data()
    {
        QTest::addColumn<Tools>("tools");
        QTest::addColumn<int>("entries"); // the order is 2, 0, 1, 2, 0, 1 ... of this length
        QTest::addColumn<QString>("error");
        // An empty error string marks a row that is expected to succeed.
        QTest::newRow("with poppler") << Tools::real << 4 << "";
        QTest::newRow("without poppler") << Tools::none << 4 << "";
        // Past the 120 entries the redrawing fallback would take.
        QTest::newRow("121 entries without poppler") << Tools::none << 121 << "";
        QTest::newRow("empty with poppler")
            << Tools::real << 0 << "A document must keep at least one page.";
        QTest::newRow("empty without poppler")
            << Tools::none << 0 << "A document must keep at least one page.";
    }

    void rebuildPages()
    {
        QFETCH(Tools, tools);
        QFETCH(int, entries);
        QFETCH(QString, error);
        useTools(tools);
        LossyProbe probe;
        QList<int> order;
        QList<int> expected;
        // For four entries, order is 2, 0, 1, 2 and the expected page numbers are 3, 1, 2, 3, each
        // one index plus one.
        for (int i = 0; i < entries; ++i) {
            order.append((i + 2) % 3);
            expected.append((i + 2) % 3 + 1);
        }
        // Only the first page has an annotation, so the total after rebuilding equals the number
        // of times index 0 appears in order.
        const QByteArray pdf
            = test::makePdf({annotatedPage(1), annotatedPage(0), annotatedPage(0)});

        const auto outcome
            = awaitTask(PdfWorker::rebuildPages(pdf, test::pageIndexes(order), probe.callback()));
        // Checked before the error, so failing rows must not call back either.
        QCOMPARE(*probe.calls, 0);
        QCOMPARE(outcome.error, error);
        // Failure rows stop here because their outcome holds no value to dereference.
        if (!error.isEmpty())
            return;
        QCOMPARE(test::qpdfCheckProblems(*outcome.value), QString());
        QCOMPARE(pageNumbers(*outcome.value), expected);
        // Every copy of page 1 has its own annotation.
        QCOMPARE(annotationTotal(*outcome.value), order.count(0));
    }

    // A page outside the document is named; nothing is redrawn.
    void invalidOrderIsShown()
    {
        LossyProbe probe;
        // Index 12 in a ten-page document; the sentence names it as page 13.
        const auto outcome = awaitTask(PdfWorker::rebuildPages(
            test::makePdf(10), {PageIndex(0), PageIndex(12)}, probe.callback()));
        QCOMPARE(outcome.error, "Invalid page order: page 13 is outside the 10-page document.");
        QCOMPARE(*probe.calls, 0);
    }
};

// Runs the tests without a GUI application object. The moc include supplies the Q_OBJECT code for
// the class defined in this .cpp.
QTEST_GUILESS_MAIN(TestPdfWorker)
#include "tst_pdf_worker.moc"
