// The page commands of the editor on real documents: which pages they mean, how they name the
// edit, where the view comes back to, and when they refuse or warn.

#include "editor_host.h"
#include "form_fixtures.h"
#include "pdf_checks.h"
#include "pdf_fixtures.h"
#include "task_outcome.h"

#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/page_commands.h"
#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "services/tools.h"
#include "widgets/app_toast.h"
#include "widgets/page_range_dialog.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_view.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;
using namespace std::chrono_literals;

namespace {

// Builds the page texts a result is expected to read, in order, for comparison with pageTexts; {1,
// 0, 2} gives "Page 1", an empty entry for the blank page, then "Page 2".
QStringList pageNames(std::initializer_list<int> pages) // 0 = a blank page
{
    QStringList names;
    for (int page : pages)
        names.append(page == 0 ? QString() : QStringLiteral("Page %1").arg(page));
    return names;
}

// Yields an empty array when the file cannot be opened, so a missing file shows up as a failed
// check rather than a stop.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed open or a short write stops the whole test program with qFatal, because the fill-form
// step below reads this file.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// One rotation per page in document order, as PdfService::inspect reports it; commands compares
// the list against its rotations column, such as {0, 0, 90, 0, 0}.
QList<int> rotationsOf(const QByteArray &bytes)
{
    QList<int> rotations;
    for (const PageInfo &page : PdfService::inspect(bytes).pages)
        rotations.append(page.rotation);
    return rotations;
}

// Wraps raw 0-based indexes in PageIndex, keeping their order and any repeats.
QList<PageIndex> pagesOf(const QList<int> &indexes)
{
    QList<PageIndex> pages;
    for (int index : indexes)
        pages.append(PageIndex(index));
    return pages;
}

// Repeated indexes collapse here, as a selection holds each page once.
QSet<PageIndex> setOf(const QList<int> &indexes)
{
    const QList<PageIndex> pages = pagesOf(indexes);
    return QSet<PageIndex>(pages.cbegin(), pages.cend());
}

// Runs one page command by name; arguments are its indexes, or its delta or from and to.
QCoro::Task<> runCommand(EditorScreen &editor, const QString &command, const QList<int> &arguments)
{
    // Built for every command, but only the selection commands use it; the others read single
    // values with value(), which gives 0 when the list is empty.
    const QList<PageIndex> pages = pagesOf(arguments);
    // Each branch returns the command's task without awaiting it; the caller awaits it with
    // awaitDone.
    if (command == QLatin1String("rotatePage"))
        return editor.pages().rotatePage();
    if (command == QLatin1String("rotateAll"))
        return editor.pages().rotateAll();
    if (command == QLatin1String("insertBlankPage"))
        return editor.pages().insertBlankPage();
    // The index is 0-based, so argument 0 means after page 1.
    if (command == QLatin1String("insertBlankAfter"))
        return editor.pages().insertBlankAfter(PageIndex(arguments.value(0)));
    if (command == QLatin1String("deleteCurrentPage"))
        return editor.pages().deleteCurrentPage();
    // The argument is a delta: -1 moves the current page up one place, 1 moves it down.
    if (command == QLatin1String("movePage"))
        return editor.pages().movePage(arguments.value(0));
    // From and to are both 0-based positions; {0, 4} drags page 1 to the end of five pages.
    if (command == QLatin1String("movePageTo"))
        return editor.pages().movePageTo(
            PageIndex(arguments.value(0)), PageIndex(arguments.value(1)));
    if (command == QLatin1String("duplicateSelection"))
        return editor.pages().duplicateSelection(pages);
    if (command == QLatin1String("deleteSelection"))
        return editor.pages().deleteSelection(pages);
    // True turns the pages clockwise (90 in the data), false turns them back (270).
    if (command == QLatin1String("rotateSelection"))
        return editor.pages().rotateSelection(pages, true);
    if (command == QLatin1String("rotateSelectionBack"))
        return editor.pages().rotateSelection(pages, false);
    if (command == QLatin1String("extractSelection"))
        return editor.pages().extractSelection(pages);
    // A misspelled command name ends the test program instead of passing silently.
    qFatal("no such command %s", qPrintable(command));
}

} // namespace

// Each test builds its own EditorHost, and init gives each a fresh temporary directory that holds
// a.pdf's path and the missing tools of noTools.
class TestEditorPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> files;

    // Opens a document of pageCount pages named a.pdf, as a file from disk.
    void openDocument(EditorHost &host, int pageCount)
    {
        EditorScreen &editor = *host.editor;
        editor.runner().setPageRestoreDelay(1h); // the restore page stays readable after the run
        // Loading with a file path gives the document a filePath, which commands checks survives
        // every edit but extraction.
        QVERIFY(awaitDone(editor.documents().loadBytes(makePdf(pageCount), QStringLiteral("a.pdf"),
            files->filePath(QStringLiteral("a.pdf")))));
        // The page count is known as soon as the load is done.
        QCOMPARE(editor.document().pageCount(), pageCount);
        // Clears the load's toast, so toastsIn afterwards sees only the command's own toasts.
        AppToast::dismissAll();
    }

    // Brings the editor's viewer to page (1-based) as the user would, and waits until the editor
    // took it as the user's page.
    void showPage(EditorScreen &editor, int page)
    {
        // Waits until the viewer holds every page of the document before jumping, so the jump
        // targets a page the viewer has.
        QTRY_COMPARE(editor.viewerController().pageCount(), editor.document().pageCount());
        editor.viewerController().jumpToPage(PageIndex::fromNumber(page));
        // The stored restore page is what shows the editor took the viewer's page; fromNumber is
        // 1-based, so page 3 is PageIndex(2).
        QTRY_COMPARE(editor.document().storedRestorePage(), PageIndex::fromNumber(page));
        QCOMPARE(editor.pages().pageIndex(), PageIndex::fromNumber(page));
    }

    // Tools that are nowhere to be found.
    ToolsOptions noTools() const
    {
        // The tools path points into the fresh temporary directory, where no file of that name is
        // ever created.
        return {QString(), files->filePath(QStringLiteral("none")), {}, {}};
    }

private Q_SLOTS:
    // Keeps the application running while host windows close between tests.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        AppToast::dismissAll();
        // Replacing the pointer destroys the previous directory, and with it the previous test's
        // files.
        files = std::make_unique<QTemporaryDir>();
    }

    // Dismisses any toast left over so it cannot appear in the next test's toastsIn.
    void cleanup() { AppToast::dismissAll(); }

    // Five pages, the view on page 3, pages 2 and 5 selected in the panel.
    void commands_data()
    {
        // restorePage is 1-based, pages are the expected page texts, rotations are in degrees, and
        // clearsSelection says whether the selection ends up empty.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("arguments");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("restorePage");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QList<int>>("rotations");
        QTest::addColumn<bool>("clearsSelection");

        const QStringList same = pageNames({1, 2, 3, 4, 5});
        const QList<int> upright {0, 0, 0, 0, 0};

        // The current page is 3, so the label names page 3 and only index 2 turns.
        QTest::newRow("rotate the current page")
            << "rotatePage" << QList<int> {} << "Rotate page 3" << 3 << same
            << QList<int> {0, 0, 90, 0, 0} << false;
        QTest::newRow("rotate every page") << "rotateAll" << QList<int> {} << "Rotate all pages"
                                           << 3 << same << QList<int> {90, 90, 90, 90, 90} << false;
        // Inserting after the current page puts the blank page fourth, while the view stays on
        // page 3.
        QTest::newRow("insert after the current page")
            << "insertBlankPage" << QList<int> {} << "Insert blank page" << 3
            << pageNames({1, 2, 3, 0, 4, 5}) << QList<int> {0, 0, 0, 0, 0, 0} << false;
        // After a thumbnail the view comes back to the new blank page, which is page 2.
        QTest::newRow("insert after a thumbnail")
            << "insertBlankAfter" << QList<int> {0} << "Insert blank page after 1" << 2
            << pageNames({1, 0, 2, 3, 4, 5}) << QList<int> {0, 0, 0, 0, 0, 0} << false;
        QTest::newRow("delete the current page")
            << "deleteCurrentPage" << QList<int> {} << "Delete page 3" << 3
            << pageNames({1, 2, 4, 5}) << QList<int> {0, 0, 0, 0} << false;
        // The view follows the moved page: up to 2 here, down to 4 below, to 5 when page 1 is
        // dragged to the end.
        QTest::newRow("move up") << "movePage" << QList<int> {-1} << "Move page 3 to 2" << 2
                                 << pageNames({1, 3, 2, 4, 5}) << upright << false;
        QTest::newRow("move down") << "movePage" << QList<int> {1} << "Move page 3 to 4" << 4
                                   << pageNames({1, 2, 4, 3, 5}) << upright << false;
        QTest::newRow("drag to the end") << "movePageTo" << QList<int> {0, 4} << "Move page 1 to 5"
                                         << 5 << pageNames({2, 3, 4, 5, 1}) << upright << false;
        // Each copy lands right after its original, and the view goes to the first copy: page 4
        // for page 3, page 3 for pages 2 and 5.
        QTest::newRow("duplicate one")
            << "duplicateSelection" << QList<int> {2} << "Duplicate page 3" << 4
            << pageNames({1, 2, 3, 3, 4, 5}) << QList<int> {0, 0, 0, 0, 0, 0} << true;
        QTest::newRow("duplicate two")
            << "duplicateSelection" << QList<int> {1, 4} << "Duplicate 2 pages" << 3
            << pageNames({1, 2, 2, 3, 4, 5, 5}) << QList<int> {0, 0, 0, 0, 0, 0, 0} << true;
        // For deletions the view goes to the first deleted position, kept within the new count:
        // {1, 2} gives 2, {3, 4} of five gives 3 of three, {4} gives 4 of four.
        QTest::newRow("delete from the middle")
            << "deleteSelection" << QList<int> {1, 2} << "Delete 2 pages" << 2
            << pageNames({1, 4, 5}) << QList<int> {0, 0, 0} << true;
        QTest::newRow("delete the end")
            << "deleteSelection" << QList<int> {3, 4} << "Delete 2 pages" << 3
            << pageNames({1, 2, 3}) << QList<int> {0, 0, 0} << true;
        QTest::newRow("delete the last page")
            << "deleteSelection" << QList<int> {4} << "Delete page 5" << 4
            << pageNames({1, 2, 3, 4}) << QList<int> {0, 0, 0, 0} << true;
        // Rotating a selection leaves it selected and sends the view to the first selected page: 2
        // for {1, 3}, 5 for {4}.
        QTest::newRow("rotate two clockwise")
            << "rotateSelection" << QList<int> {1, 3} << "Rotate 2 pages" << 2 << same
            << QList<int> {0, 90, 0, 90, 0} << false;
        QTest::newRow("rotate one back")
            << "rotateSelectionBack" << QList<int> {4} << "Rotate page 5" << 5 << same
            << QList<int> {0, 0, 0, 0, 270} << false;
        // Extraction keeps only the chosen pages in document order and opens on page 1 of the new
        // document.
        QTest::newRow("extract one") << "extractSelection" << QList<int> {3} << "Extract 1 page"
                                     << 1 << pageNames({4}) << QList<int> {0} << true;
        QTest::newRow("extract two") << "extractSelection" << QList<int> {0, 2} << "Extract 2 pages"
                                     << 1 << pageNames({1, 3}) << QList<int> {0, 0} << true;
    }

    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, arguments);
        QFETCH(QString, label);
        QFETCH(int, restorePage);
        QFETCH(QStringList, pages);
        QFETCH(QList<int>, rotations);
        QFETCH(bool, clearsSelection);

        // A host per row, so no row sees another row's document or toasts.
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, 5);
        showPage(editor, 3);
        // The selection, pages 2 and 5, is set apart from the arguments, so each row shows whether
        // its command clears the selection or keeps it.
        const QSet<PageIndex> selection = setOf({1, 4});
        editor.pages().setSelectedPages(selection);

        QVERIFY(awaitDone(runCommand(editor, command, arguments)));
        // Two versions: the opened document plus exactly one edit.
        QCOMPARE(editor.document().versionCount(), 2);
        QCOMPARE(editor.document().versions().last().label, label);
        // With the tools at hand nothing is flattened, so nothing warns.
        QCOMPARE(
            toastsIn(host.window), QStringList {QStringLiteral("Success. %1 — done").arg(label)});
        // Still readable here only because openDocument set the restore delay to an hour.
        QCOMPARE(editor.runner().pendingRestorePage(),
            std::optional(PageIndex::fromNumber(restorePage)));

        const QByteArray result = editor.document().bytes();
        QCOMPARE(qpdfCheckProblems(result), QString());
        QCOMPARE(pageTexts(result), pages);
        QCOMPARE(rotationsOf(result), rotations);
        // The selection is either left exactly as set or emptied, never partly changed.
        QCOMPARE(editor.pages().selectedPages(), clearsSelection ? QSet<PageIndex>() : selection);

        // Extraction makes a new document named from the old one with "_pages", and without a file
        // path, so saving it cannot overwrite a.pdf.
        const bool extracted = command == QLatin1String("extractSelection");
        QCOMPARE(editor.document().fileName(),
            extracted ? QStringLiteral("a_pages.pdf") : QStringLiteral("a.pdf"));
        QCOMPARE(editor.document().filePath().has_value(), !extracted);
        // A retry, because the runner's info learns the new page count only after the new version
        // has been inspected.
        QTRY_COMPARE(editor.runner().info()->pageCount, int(pages.size()));
    }

    // Each row is a command that must refuse, leaving the document and the selection as they were.
    void guardsChangeNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("arguments");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<QStringList>("toasts");

        const QStringList none;
        // Deleting the only page, or every page, warns; the other refusals stay silent.
        const QStringList keepOne {
            QStringLiteral("Warning. A document must keep at least one page.")};
        QTest::newRow("delete the only page")
            << "deleteCurrentPage" << QList<int> {} << 1 << keepOne;
        QTest::newRow("delete every selected page")
            << "deleteSelection" << QList<int> {0, 1, 2} << 3 << keepOne;
        QTest::newRow("move the first page up") << "movePage" << QList<int> {-1} << 3 << none;
        // On three pages, a drop on position 3 lies past the end and a drop on position 2 leaves
        // page 3 where it is.
        QTest::newRow("drag past the end") << "movePageTo" << QList<int> {2, 3} << 3 << none;
        QTest::newRow("drop in place") << "movePageTo" << QList<int> {2, 2} << 3 << none;
        QTest::newRow("duplicate nothing") << "duplicateSelection" << QList<int> {} << 3 << none;
        QTest::newRow("delete nothing") << "deleteSelection" << QList<int> {} << 3 << none;
        QTest::newRow("rotate nothing") << "rotateSelection" << QList<int> {} << 3 << none;
        QTest::newRow("extract nothing") << "extractSelection" << QList<int> {} << 3 << none;
    }

    void guardsChangeNothing()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, arguments);
        QFETCH(int, pageCount);
        QFETCH(QStringList, toasts);

        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, pageCount);
        // Set before the command so the check at the end proves a refusal leaves the selection
        // alone.
        editor.pages().setSelectedPages({PageIndex(0)});
        QVERIFY(awaitDone(runCommand(editor, command, arguments)));
        // Nothing may still be running after a refused command.
        QVERIFY(!editor.runner().isBusy());
        QCOMPARE(editor.document().versionCount(), 1);
        QCOMPARE(toastsIn(host.window), toasts);
        QCOMPARE(editor.pages().selectedPages(), QSet<PageIndex> {PageIndex(0)});
    }

    // Pages are copied with qpdf: no poppler needed and no warning.
    void pagesAreCopiedWithoutPoppler()
    {
        // A host whose tools cannot be found; duplicating and moving must still give only the
        // success toast.
        EditorHost host(noTools());
        EditorScreen &editor = *host.editor;
        openDocument(host, 5);

        QVERIFY(awaitDone(editor.pages().duplicateSelection({PageIndex(1)})));
        QCOMPARE(toastsIn(host.window),
            QStringList {QStringLiteral("Success. Duplicate page 2 — done")});
        QCOMPARE(pageTexts(editor.document().bytes()), pageNames({1, 2, 2, 3, 4, 5}));

        // Cleared so the second check sees only the move's toast.
        AppToast::dismissAll();
        QVERIFY(awaitDone(editor.pages().movePageTo(PageIndex(0), PageIndex(1))));
        QCOMPARE(toastsIn(host.window),
            QStringList {QStringLiteral("Success. Move page 1 to 2 — done")});
        // Moving index 0 to 1 in {1, 2, 2, 3, 4, 5} swaps the first two pages.
        QCOMPARE(pageTexts(editor.document().bytes()), pageNames({2, 1, 2, 3, 4, 5}));
    }

    // The controller learns a new version's page count only after the edit; a quick next edit
    // must still rebuild from the pages the document really has.
    void rebuildsFromThePagesTheDocumentHas()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, 3);

        // Commits a four-page version directly, around the page commands, so the controller still
        // counts three.
        editor.document().commit(makePdf(4), QStringLiteral("Insert blank page"));
        QCOMPARE(editor.document().pageCount(), 3);
        // Index 3 exists only in the committed version; duplicating it must give {1, 2, 3, 4, 4},
        // not a refusal.
        QVERIFY(awaitDone(editor.pages().duplicateSelection({PageIndex(3)})));
        QCOMPARE(pageTexts(editor.document().bytes()), pageNames({1, 2, 3, 4, 4}));

        QTRY_COMPARE(editor.document().pageCount(), 5);
        // Again the controller counts 5 while the version has 4, and the move must rebuild from
        // those 4 pages, {2, 1, 3, 4}.
        editor.document().commit(makePdf(4), QStringLiteral("Delete page 5"));
        QVERIFY(awaitDone(editor.pages().movePageTo(PageIndex(0), PageIndex(1))));
        QCOMPARE(editor.document().versions().last().label, QStringLiteral("Move page 1 to 2"));
        QCOMPARE(pageTexts(editor.document().bytes()), pageNames({2, 1, 3, 4}));
    }

    // Duplicating 21 pages of 100 gives 121 pages, without poppler.
    void longReorderWithoutTools()
    {
        EditorHost host(noTools());
        EditorScreen &editor = *host.editor;
        openDocument(host, 100);
        QList<int> every5th;
        // Indexes 0, 5, …, 95 are 20 pages; adding 99 makes 21, so 100 pages become 121.
        for (int index = 0; index < 100; index += 5)
            every5th.append(index);
        every5th.append(99);
        editor.pages().setSelectedPages(setOf(every5th));

        QVERIFY(awaitDone(editor.pages().duplicateSelection(pagesOf(every5th))));
        QCOMPARE(toastsIn(host.window),
            QStringList {QStringLiteral("Success. Duplicate 21 pages — done")});
        QCOMPARE(PdfService::inspect(editor.document().bytes()).pageCount, 121);
        // Duplicating empties the selection, as in commands.
        QVERIFY(editor.pages().selectedPages().isEmpty());
    }

    // A filled two-page form, page 2 moved up and saved: papyrion-cli's form-fields lists every
    // field with its value, and fill-form still fills fields of both pages.
    void movedFormPageKeepsTheForm()
    {
        using F = FieldSpec;
        FormOptions twoPages;
        twoPages.pages = 2;
        // notes sits on both pages, while size and city sit on the second page (index 1), the page
        // that is moved up.
        const QByteArray form = makeForm(
            {F::text("name", "Ada"), F::checkBox("agree", true),
                F::text("notes", "both pages").onPages({0, 1}),
                F::combo("size", {"S", "M"}, "M").onPage(1), F::text("city", "Paris").onPage(1)},
            twoPages);
        const QString path = files->filePath(QStringLiteral("form.pdf"));
        EditorHost host;
        EditorScreen &editor = *host.editor;
        // Keeps the restore page readable, as openDocument does for a.pdf.
        editor.runner().setPageRestoreDelay(1h);
        QVERIFY(awaitDone(editor.documents().loadBytes(form, QStringLiteral("form.pdf"), path)));
        showPage(editor, 2);

        QVERIFY(awaitDone(editor.pages().movePage(-1)));
        QCOMPARE(editor.document().versions().last().label, QStringLiteral("Move page 2 to 1"));
        // The document was loaded with a path, so saving writes to form.pdf.
        QCOMPARE(awaitTask(editor.documents().save()).value, true);

        // Runs the command-line tool named by PAPYRION_CLI, waits up to 60 seconds, and turns its
        // JSON array into "key=value" entries in the order listed.
        const auto formFields = [](const QString &file) {
            QProcess cli;
            cli.start(qEnvironmentVariable("PAPYRION_CLI"), {QStringLiteral("form-fields"), file});
            cli.waitForFinished(60000);
            QStringList fields;
            for (const QJsonValue &field :
                QJsonDocument::fromJson(cli.readAllStandardOutput()).array())
                fields.append(field[QLatin1String("key")].toString() + QLatin1Char('=')
                    + field[QLatin1String("value")].toString());
            return fields;
        };
        QCOMPARE(formFields(path),
            (QStringList {"name=Ada", "agree=true", "notes=both pages", "size=M", "city=Paris"}));
        // The saved file must also pass qpdf's structural check.
        QCOMPARE(qpdfCheckProblems(readBytes(path)), QString());

        const QString values = files->filePath(QStringLiteral("values.json"));
        // name, city and size get new values; agree and notes are left out and must keep theirs.
        writeBytes(
            values, R"({"text": {"name": "Grace", "city": "Lyon"}, "choice": {"size": "S"}})");
        const QString filled = files->filePath(QStringLiteral("filled.pdf"));
        // A zero exit code means fill-form succeeded on the saved file.
        QCOMPARE(QProcess::execute(qEnvironmentVariable("PAPYRION_CLI"),
                     {QStringLiteral("fill-form"), path, filled, values}),
            0);
        QCOMPARE(formFields(filled),
            (QStringList {"name=Grace", "agree=true", "notes=both pages", "size=S", "city=Lyon"}));
    }

    void dialogChoosesPagesToDeleteAndExtract()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, 5);
        showPage(editor, 3);

        // Cancelled: nothing happens.
        QCoro::Task<> deleting = editor.pages().deletePages();
        // The task runs until it waits on the dialog, so the dialog is already a child of the
        // editor here.
        auto *dialog = editor.findChild<PageRangeDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Delete pages"));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("actionButton"))->text(),
            QStringLiteral("Delete"));
        // The field starts at the current page.
        QCOMPARE(dialog->findChild<QLineEdit *>()->text(), QStringLiteral("3"));
        dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        // Cancelling ends the task with no new version and the dialog gone.
        QVERIFY(awaitDone(std::move(deleting)));
        QCOMPARE(editor.document().versionCount(), 1);
        QVERIFY(!editor.findChild<PageRangeDialog *>());

        // Confirmed: the typed pages go.
        deleting = editor.pages().deletePages();
        dialog = editor.findChild<PageRangeDialog *>();
        QVERIFY(dialog);
        // The range is 1-based: pages 2 and 3.
        dialog->findChild<QLineEdit *>()->setText(QStringLiteral("2-3"));
        dialog->findChild<QPushButton *>(QStringLiteral("actionButton"))->click();
        QVERIFY(awaitDone(std::move(deleting)));
        QCOMPARE(editor.document().versions().last().label, QStringLiteral("Delete 2 pages"));
        QCOMPARE(pageTexts(editor.document().bytes()), pageNames({1, 4, 5}));
        QCOMPARE(editor.runner().pendingRestorePage(),
            std::optional(PageIndex::fromNumber(3))); // where the view was

        // At once, while the new viewer may still report its first page: the dialog starts from
        // the page the view comes back to.
        QCoro::Task<> extracting = editor.pages().extractPages();
        // The dialog waits for the new version's page count.
        QTRY_VERIFY((dialog = editor.findChild<PageRangeDialog *>()));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Extract pages into a new document"));
        QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("actionButton"))->text(),
            QStringLiteral("Extract"));
        // Starts at 3, the restore page; in {1, 4, 5} that page reads "Page 5", which is all that
        // is extracted.
        QCOMPARE(dialog->findChild<QLineEdit *>()->text(), QStringLiteral("3"));
        dialog->findChild<QPushButton *>(QStringLiteral("actionButton"))->click();
        QVERIFY(awaitDone(std::move(extracting)));
        QCOMPARE(editor.document().versions().last().label, QStringLiteral("Extract 1 page"));
        QCOMPARE(editor.document().fileName(), QStringLiteral("a_pages.pdf"));
        QCOMPARE(pageTexts(editor.document().bytes()), pageNames({5}));
    }

    // Right after an edit the controller still holds the old page count until the new version
    // has been inspected; a dialog opened in that moment must still offer the pages there are.
    void rangeDialogOffersThePagesTheDocumentHas()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, 3);
        // The committed version has four pages while the controller still counts three.
        editor.document().commit(makePdf(4), QStringLiteral("Insert blank page"));

        QCoro::Task<> extracting = editor.pages().extractPages();
        PageRangeDialog *dialog = nullptr;
        // The dialog waits for the new version's page count.
        QTRY_VERIFY((dialog = editor.findChild<PageRangeDialog *>()));
        // Select all must cover the four pages the version has, so "1-4" rather than "1-3".
        dialog->findChild<QPushButton *>(QStringLiteral("selectAllButton"))->click();
        QCOMPARE(dialog->findChild<QLineEdit *>()->text(), QStringLiteral("1-4"));
        dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        QVERIFY(awaitDone(std::move(extracting)));
    }

    void documentReplacedWhileTheDialogIsOpen()
    {
        EditorHost host;
        EditorScreen &editor = *host.editor;
        openDocument(host, 3);
        // The dialog is open for a.pdf when b.pdf replaces it.
        QCoro::Task<> deleting = editor.pages().deletePages();
        auto *dialog = editor.findChild<PageRangeDialog *>();
        QVERIFY(dialog);
        // The system asks to open another file meanwhile.
        QVERIFY(awaitDone(
            editor.documents().loadBytes(makePdf(4), QStringLiteral("b.pdf"), std::nullopt)));
        // Confirming afterwards must leave b.pdf without a new version.
        dialog->findChild<QPushButton *>(QStringLiteral("actionButton"))->click();
        QVERIFY(awaitDone(std::move(deleting)));
        QCOMPARE(editor.document().fileName(), QStringLiteral("b.pdf"));
        QCOMPARE(editor.document().versionCount(), 1);
    }

    void screenGoesWhileTheDialogIsOpen()
    {
        // Held by pointer so the host can be destroyed while the task waits on its dialog.
        auto host = std::make_unique<EditorHost>();
        openDocument(*host, 3);
        QCoro::Task<> deleting = host->editor->pages().deletePages();
        QVERIFY(host->editor->findChild<PageRangeDialog *>());
        // Destroying the host with the dialog open must still let the task finish.
        host.reset();
        QVERIFY(awaitDone(std::move(deleting)));
    }

    void derivedNames_data()
    {
        QTest::addColumn<QString>("fileName"); // empty: no document
        QTest::addColumn<QString>("derived");
        // Only a final ".pdf", in any case, is dropped before "_pages.pdf" is added: "Report.PDF"
        // gives "Report_pages.pdf", "a.pdf.pdf" keeps its first ".pdf".
        QTest::newRow("any case") << "Report.PDF"
                                  << "Report_pages.pdf";
        QTest::newRow("only the end") << "a.pdf.pdf"
                                      << "a.pdf_pages.pdf";
        QTest::newRow("no extension") << "notes"
                                      << "notes_pages.pdf";
        QTest::newRow("no document") << ""
                                     << "document_pages.pdf";
    }

    void derivedNames()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, derived);
        EditorHost host;
        // Opens straight on the document, without the runner, so only the name matters.
        if (!fileName.isEmpty())
            host.editor->document().open(makePdf(1), fileName);
        QCOMPARE(host.editor->pages().derivedName(), derived);
    }
};

// Supplies main for this test class with an application object, as the widgets need.
QTEST_MAIN(TestEditorPages)
#include "tst_editor_pages.moc"
