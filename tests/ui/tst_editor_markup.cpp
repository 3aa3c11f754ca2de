// Marking text and reading annotations in the editor, as a user does it: words dragged over in
// the viewer are marked exactly (checked against pdftotext's word boxes and the rendered pixels),
// and notes and other annotations show their text on hover, open on a click, are edited, undone
// and deleted one by one, whichever program wrote them.

#include "editor_host.h"
#include "markup_fixtures.h"
#include "pdf_tool_checks.h"

#include "pdf/pdf_document.h"
#include "pdf/text_lines.h"
#include "screens/annotation_commands.h"
#include "screens/document_commands.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "screens/editor_core.h"
#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "widgets/app_toast.h"
#include "widgets/note_dialog.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// A word on a page (0-based): its text and which occurrence of it on the page, from 0.
struct WordRef
{
    int page = 0;
    QString text;
    // Counts only words with the same page and text, in pdftotext's order, so {0, "the", 1} is the
    // second "the" on the first page.
    int occurrence = 0;
};

// A word as pdftotext -bbox reads it, its box in PDF user space.
struct BoxWord
{
    int page = 0;
    QString text;
    QRectF box; // x, y of the lower-left corner, y upward
};

// A page's visible box and rotation, in PDF user space.
struct PageGeometry
{
    // The box the page is shown by: displayed() and user() measure from its top-left corner (llx,
    // ury).
    PageBox visible;
    // Degrees the page is shown turned. displayedWidth treats any value that is not a multiple of
    // 180 as a quarter turn and swaps width and height.
    int rotation = 0;

    QSizeF visibleSize() const { return {visible.width(), visible.height()}; }
    // A point of user space as displayed: from the top-left of the visible box as shown turned.
    QPointF displayed(QPointF user) const
    {
        // First moves user space into the page frame, x from the left edge and y down from the top
        // edge, then turns it. For example, with llx 60 and ury 645 the user point (100, 600)
        // becomes (40, 45) before turning.
        return toDisplayedFrame(
            QPointF(user.x() - visible.llx, visible.ury - user.y()), visibleSize(), rotation);
    }
    QRectF displayed(const QRectF &user) const
    {
        // Both opposite corners are converted and the result normalized, because turning can swap
        // which corner ends up top-left.
        return QRectF(displayed(user.topLeft()), displayed(user.bottomRight())).normalized();
    }
    // A point as displayed, back in user space.
    QPointF user(QPointF displayed) const
    {
        // Inverse of displayed(): undoes the turn first, then moves from the top-down page frame
        // back to user space with y upward.
        const QPointF onPage = toPageFrame(displayed, visibleSize(), rotation);
        return {visible.llx + onPage.x(), visible.ury - onPage.y()};
    }
    // The page's width on screen. A page turned 90 or 270 degrees shows its height across, and
    // viewportPoint divides the drawn width by this to get pixels per point.
    double displayedWidth() const { return rotation % 180 ? visible.height() : visible.width(); }
};

// Loads the bytes once and records each page's visible box and rotation, indexed by page, for the
// conversions between user space and the screen.
QList<PageGeometry> geometryOf(const QByteArray &bytes)
{
    PdfDocument document = PdfDocument::load(bytes);
    QList<PageGeometry> pages;
    for (int i = 0; i < document.pageCount(); ++i)
        pages.append(PageGeometry {document.pageBox(i), document.rotation(i)});
    return pages;
}

// pdftotext's words with their boxes in user space.
QList<BoxWord> wordsInUserSpace(const QByteArray &bytes)
{
    const QList<PageGeometry> pages = geometryOf(bytes);
    QList<BoxWord> words;
    // The tool's word boxes are treated as displayed-frame coordinates, so both corners go back
    // through user() and are normalized, since y flips.
    for (const ToolWord &word : pdftotextWords(bytes)) {
        // Assumes every page index the tool reports exists in the loaded document; at() asserts
        // otherwise.
        const PageGeometry &page = pages.at(word.page);
        words.append(BoxWord {word.page, word.text,
            QRectF(page.user(word.box.topLeft()), page.user(word.box.bottomRight())).normalized()});
    }
    return words;
}

// Returns the occurrence-th match in list order, or null when there are fewer matches. The pointer
// points into words, so it is valid only while that list lives unchanged.
const BoxWord *findWord(const QList<BoxWord> &words, const WordRef &wanted)
{
    int seen = 0;
    for (const BoxWord &word : words) {
        // seen counts matches only, and the post-increment compares before counting, so occurrence
        // 0 is the first match.
        if (word.page == wanted.page && word.text == wanted.text && seen++ == wanted.occurrence)
            return &word;
    }
    return nullptr;
}

// Where a point of user space shows in the viewer.
QPoint viewportPoint(PdfViewerView &view, const PageGeometry &page, int pageIndex, QPointF user)
{
    const QRect rect = view.pageRect(PageIndex(pageIndex));
    // The page rectangle is the displayed page scaled, so its width gives pixels per point. For
    // example, a 612-point-wide page drawn 490 pixels wide gives a scale of about 0.8.
    const double scale = rect.width() / page.displayedWidth();
    return (QPointF(rect.topLeft()) + page.displayed(user) * scale).toPoint();
}

// Where a rectangle of the page frame shows in the viewer.
QPoint viewportCentre(
    PdfViewerView &view, const PageGeometry &page, int pageIndex, const QRectF &onPage)
{
    // onPage is measured from the visible box's top-left with y down, as annotation bounds are
    // passed here. Its centre is turned back into user space before viewportPoint maps it.
    const QPointF centre = onPage.center();
    return viewportPoint(view, page, pageIndex,
        QPointF(page.visible.llx + centre.x(), page.visible.ury - centre.y()));
}

// The words of one line each, in reading order: words of a page whose boxes share a line.
QList<QList<BoxWord>> byLine(const QList<BoxWord> &words, const QList<PageGeometry> &pages)
{
    // Groups consecutive words only. A word joins the current line when it is on the same page and
    // its displayed top is within 2 points of that line's first word; otherwise it starts a new
    // line. Input order therefore decides the grouping.
    QList<QList<BoxWord>> lines;
    for (const BoxWord &word : words) {
        const PageGeometry &page = pages.at(word.page);
        if (!lines.isEmpty() && lines.last().first().page == word.page
            && qAbs(page.displayed(lines.last().first().box).top() - page.displayed(word.box).top())
                < 2)
            lines.last().append(word);
        else
            lines.append({word});
    }
    return lines;
}

QRectF unionOf(const QList<BoxWord> &words)
{
    // A null rectangle starts the union so the first box is taken as it is; empty input gives a
    // null rectangle.
    QRectF result;
    for (const BoxWord &word : words)
        result = result.isNull() ? word.box : result.united(word.box);
    return result;
}

QList<QPDFObjectHandle> annotationsOf(PdfDocument &document, int pageIndex)
{
    QList<QPDFObjectHandle> result;
    // The page's annotation objects, in the order qpdf's page helper lists them.
    for (auto &annotation : document.page(pageIndex).getAnnotations())
        result.append(annotation.getObjectHandle());
    return result;
}

// The bounding boxes of an annotation's quadrilaterals.
QList<QRectF> quadBoxes(QPDFObjectHandle annotation)
{
    // Flattens /QuadPoints into numbers; each quadrilateral takes eight of them, four x, y pairs.
    QList<double> n;
    for (auto &item : annotation.getKey("/QuadPoints").getArrayAsVector())
        n.append(item.getNumericValue());
    QList<QRectF> boxes;
    // Each full group of eight becomes one box, in stored order, so boxes match lines of text by
    // index. Trailing numbers short of eight are ignored.
    for (qsizetype q = 0; q + 8 <= n.size(); q += 8) {
        QRectF box(QPointF(n[q], n[q + 1]), QPointF(n[q], n[q + 1]));
        for (int c = 1; c < 4; ++c)
            box = box.united(QRectF(QPointF(n[q + 2 * c], n[q + 2 * c + 1]), QSizeF(0.001, 0.001)));
        boxes.append(box);
    }
    return boxes;
}

bool within(const QRectF &a, const QRectF &b, double tolerance)
{
    // True when each of the four edges differs by at most tolerance, so a box slightly larger and
    // one slightly smaller both pass.
    return qAbs(a.left() - b.left()) <= tolerance && qAbs(a.right() - b.right()) <= tolerance
        && qAbs(a.top() - b.top()) <= tolerance && qAbs(a.bottom() - b.bottom()) <= tolerance;
}

// The pointer comes to rest over a point of the viewer, no button held.
void hover(PdfViewerView &view, QPoint at)
{
    // A move event sent straight to the viewport with no button held, as the viewer receives
    // pointer motion; callers then wait for the tooltip.
    QMouseEvent move(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
}

QString describe(const QRectF &r)
{
    // One decimal per edge, used only in failure messages.
    return QStringLiteral("(%1, %2)–(%3, %4)")
        .arg(r.left(), 0, 'f', 1)
        .arg(r.top(), 0, 'f', 1)
        .arg(r.right(), 0, 'f', 1)
        .arg(r.bottom(), 0, 'f', 1);
}

} // namespace

// Registering the types lets QTest data columns and QFETCH carry them.
Q_DECLARE_METATYPE(WordRef)
Q_DECLARE_METATYPE(QList<WordRef>)

class TestEditorMarkup : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorHost> host;

    // Valid only after open() has made a host; cleanup() destroys it after each test.
    EditorScreen &editor() { return *host->editor; }

    // Opens bytes in a shown window, every page in view, and waits for the viewer and the
    // annotations it points at.
    PdfViewerView *open(const QByteArray &bytes, double zoom = 0.5)
    {
        // A fresh host for each test, so no editor state carries over from the previous one.
        host = std::make_unique<EditorHost>();
        host->window.resize(1000, 900);
        host->window.show();
        // The spy starts before loading so that an annotationsRead emitted during the load is not
        // missed. The wait below is skipped if it already fired.
        QSignalSpy read(&editor().core().annotations(), &AnnotationCommands::annotationsRead);
        // Any timeout returns nullptr, so the caller's QVERIFY(view) fails instead of
        // dereferencing null.
        if (!awaitDone(editor().documents().loadBytes(bytes, QStringLiteral("a.pdf"), {})))
            return nullptr;
        if (!QTest::qWaitFor([&] { return editor().viewer() && editor().viewer()->isLoaded(); }))
            return nullptr;
        PdfViewerView *view = editor().viewer();
        if (!QTest::qWaitForWindowExposed(view))
            return nullptr;
        // Zoom and the first page are set once the viewer is exposed, before tests map user points
        // to viewport pixels through pageRect.
        editor().viewerController().setZoomLevel(zoom);
        editor().viewerController().jumpToPage(PageIndex(0));
        if (read.isEmpty() && !read.wait(10'000))
            return nullptr;
        // Toasts raised while loading are dismissed before any pointer events are sent.
        AppToast::dismissAll();
        return view;
    }

    // Waits for the edit the last action started and for the viewer of its version.
    bool awaitVersion(int count)
    {
        // Done only when the version count has reached count, the runner is idle and the viewer
        // for the new bytes is loaded. It returns false after qWaitFor's default timeout.
        return QTest::qWaitFor([&] {
            return editor().document().versionCount() == count && !editor().runner().isBusy()
                && editor().viewer() && editor().viewer()->isLoaded();
        });
    }

    QString lastLabel()
    {
        // The label of the current version, which after an undo is not the newest one.
        return editor().document().versions().at(editor().document().currentIndex()).label;
    }

private Q_SLOTS:
    // Keeps the application running when a test's window goes away in cleanup().
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void cleanup()
    {
        AppToast::dismissAll();
        host.reset();
    }

    // ---- Marking the words dragged over ----

    void marksTheWordsDraggedOver_data()
    {
        // pages builds the document. from and to are the words the drag starts and ends in. marked
        // lists every word expected under the highlight, in reading order, because byLine groups
        // consecutive words.
        QTest::addColumn<QList<TextPage>>("pages");
        QTest::addColumn<WordRef>("from");
        QTest::addColumn<WordRef>("to");
        QTest::addColumn<QList<WordRef>>("marked");

        const QString fox = QStringLiteral("The quick brown fox jumps over the lazy dog.");
        QTest::newRow("words in the middle of a line")
            << QList<TextPage> {{.lines = {fox}}} << WordRef {0, "brown"} << WordRef {0, "fox"}
            << QList<WordRef> {{0, "brown"}, {0, "fox"}};
        QTest::newRow("two words across a line break")
            << QList<TextPage> {{.lines = {"the first line ends here", "and the next one starts"}}}
            << WordRef {0, "here"} << WordRef {0, "and"}
            << QList<WordRef> {{0, "here"}, {0, "and"}};
        QTest::newRow("across two pages")
            << QList<TextPage> {{.lines = {"alpha beta gamma"}}, {.lines = {"delta epsilon"}}}
            << WordRef {0, "gamma"} << WordRef {1, "delta"}
            << QList<WordRef> {{0, "gamma"}, {1, "delta"}};
        QTest::newRow("the same word twice on a line, the second")
            << QList<TextPage> {{.lines = {"the cat saw the dog"}}} << WordRef {0, "the", 1}
            << WordRef {0, "the", 1} << QList<WordRef> {{0, "the", 1}};
        // On a page turned 90 degrees, dragging from "page" to "shown" must also mark "is" between
        // them.
        QTest::newRow("a page shown turned")
            << QList<TextPage> {{.width = 612,
                   .height = 792,
                   .rotation = 90,
                   .lines = {"this page is shown turned"},
                   .upright = true}}
            << WordRef {0, "page"} << WordRef {0, "shown"}
            << QList<WordRef> {{0, "page"}, {0, "is"}, {0, "shown"}};
        // A cropped page checks that the visible box's corner, not the page origin, is used in
        // every conversion.
        QTest::newRow("a page with a crop box") << QList<TextPage> {{.width = 500,
            .height = 600,
            .cropOffset = QPointF(60, 45),
            .lines = {"cropped pages mark true"}}}
                                                << WordRef {0, "pages"} << WordRef {0, "mark"}
                                                << QList<WordRef> {{0, "pages"}, {0, "mark"}};
    }

    void marksTheWordsDraggedOver()
    {
        QFETCH(QList<TextPage>, pages);
        QFETCH(WordRef, from);
        QFETCH(WordRef, to);
        QFETCH(QList<WordRef>, marked);
        const QByteArray bytes = textDocument(pages);
        const QList<PageGeometry> geometry = geometryOf(bytes);
        // The expected boxes come from pdftotext, independent of the editor's own text extraction.
        const QList<BoxWord> words = wordsInUserSpace(bytes);
        const BoxWord *first = findWord(words, from);
        const BoxWord *last = findWord(words, to);
        QVERIFY(first && last);
        QList<BoxWord> expected;
        for (const WordRef &ref : marked) {
            const BoxWord *word = findWord(words, ref);
            QVERIFY2(word, qPrintable(ref.text));
            expected.append(*word);
        }

        // The two-page case uses a smaller zoom so that the first and last words can both fit in
        // the viewport, which is checked below.
        PdfViewerView *view = open(bytes, pages.size() > 1 ? 0.4 : 0.8);
        QVERIFY(view);
        // From just inside the first word's start to just inside the last word's end, along the
        // middle of the text as the reader sees it.
        const auto inside = [&](const BoxWord &word, bool start) {
            const PageGeometry &page = geometry.at(word.page);
            const QRectF shown = page.displayed(word.box);
            const QPointF displayed(
                start ? shown.left() + 1.5 : shown.right() - 1.5, shown.center().y());
            const QPointF onPage = toPageFrame(displayed, page.visibleSize(), page.rotation);
            return viewportPoint(*view, page, word.page,
                QPointF(page.visible.llx + onPage.x(), page.visible.ury - onPage.y()));
        };
        const QPoint start = inside(*first, true);
        const QPoint end = inside(*last, false);
        // Both ends must be visible, or the drag would start or stop outside the page.
        QVERIFY(view->viewport()->rect().contains(start) && view->viewport()->rect().contains(end));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
        // Six moves give the viewer a drag path instead of a jump; the last one lands on the
        // release point.
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(view->viewport(), start + (end - start) * step / 6);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, end);
        QTRY_VERIFY(editor().markup().selectedText().has_value());

        editor().actions().action(EditorCommand::highlight)->trigger();
        // The loaded document is version 1, so the highlight makes version 2.
        QVERIFY(awaitVersion(2));
        QCOMPARE(lastLabel(), QStringLiteral("Highlight"));
        const QByteArray result = editor().document().bytes();
        // An empty problem report from the qpdf check is required for the written file.
        QCOMPARE(qpdfCheckProblems(result), QString());

        // One annotation on each page with selected words, a quadrilateral per line, each
        // around that line's selected words as pdftotext boxes them, within a point.
        PdfDocument document = PdfDocument::load(result);
        const QList<QList<BoxWord>> lines = byLine(expected, geometry);
        for (int p = 0; p < geometry.size(); ++p) {
            QList<QList<BoxWord>> onPage;
            for (const QList<BoxWord> &line : lines) {
                if (line.first().page == p)
                    onPage.append(line);
            }
            QList<QPDFObjectHandle> annotations = annotationsOf(document, p);
            // A page without selected words must gain no annotation, and a page with any must gain
            // exactly one.
            QCOMPARE(annotations.size(), onPage.isEmpty() ? 0 : 1);
            if (onPage.isEmpty())
                continue;
            QStringList texts;
            for (const QList<BoxWord> &line : onPage) {
                QStringList lineWords;
                for (const BoxWord &word : line)
                    lineWords.append(word.text);
                texts.append(lineWords.join(QLatin1Char(' ')));
            }
            // /Contents must hold the selected words, joined by spaces within a line and by
            // newlines between lines.
            QCOMPARE(QString::fromStdString(annotations.first().getKey("/Contents").getUTF8Value()),
                texts.join(QLatin1Char('\n')));
            const QList<QRectF> quads = quadBoxes(annotations.first());
            // One quadrilateral per selected line, each compared by index with the union of that
            // line's word boxes, to within one point on every edge.
            QCOMPARE(quads.size(), onPage.size());
            for (qsizetype l = 0; l < onPage.size(); ++l) {
                const QRectF wanted = unionOf(onPage.at(l));
                QVERIFY2(within(quads.at(l), wanted, 1),
                    qPrintable(
                        describe(quads.at(l)) + QStringLiteral(" against ") + describe(wanted)));
            }

            // Only the selected words' lines change colour, and every selected word does.
            const QImage before = renderPage(bytes, p);
            const QImage after = renderPage(result, p);
            QVERIFY(!before.isNull() && before.size() == after.size());
            const PageGeometry &page = geometry.at(p);
            QList<QRectF> allowed;
            for (const QList<BoxWord> &line : onPage)
                allowed.append(page.displayed(unionOf(line)).adjusted(-2, -2, 2, 2));
            QList<int> changedIn(onPage.size() * 8, 0);
            for (int y = 0; y < after.height(); ++y) {
                for (int x = 0; x < after.width(); ++x) {
                    // sameColour decides what counts as a changed pixel; unchanged pixels need no
                    // check.
                    if (sameColour(before.pixelColor(x, y), after.pixelColor(x, y)))
                        continue;
                    // The pixel's centre is tested, so a pixel straddling an allowed edge counts
                    // by where its middle falls.
                    const QPointF pixel(x + 0.5, y + 0.5);
                    QVERIFY2(std::any_of(allowed.begin(), allowed.end(),
                                 [&](const QRectF &area) { return area.contains(pixel); }),
                        qPrintable(QStringLiteral("pixel %1,%2 changed").arg(x).arg(y)));
                }
            }
            for (const QList<BoxWord> &line : onPage) {
                for (const BoxWord &word : line) {
                    // Each selected word's displayed box must have more than a third of its pixels
                    // changed, so a highlight that misses a word fails.
                    const QRect box = page.displayed(word.box).toAlignedRect();
                    int changed = 0;
                    for (int y = box.top(); y <= box.bottom(); ++y) {
                        for (int x = box.left(); x <= box.right(); ++x)
                            changed += sameColour(before.pixelColor(x, y), after.pixelColor(x, y))
                                ? 0
                                : 1;
                    }
                    QVERIFY2(changed * 3 > box.width() * box.height(), qPrintable(word.text));
                }
            }
        }
    }

    // ---- Reading, editing and deleting annotations ----

    // A note shows its text and author on hover, opens on a click, takes a new text as "Edit
    // note", and undo brings the old text back.
    void noteIsReadEditedAndUndone()
    {
        // The note is written by PdfService before the editor opens the file, so the editor reads
        // an annotation that already exists.
        const QByteArray bytes = PdfService::addNote(
            textDocument({{.lines = {QStringLiteral("Quarterly totals are final")}}}), PageIndex(0),
            QPointF(200, 300), QStringLiteral("Check the totals"));
        PdfViewerView *view = open(bytes, 0.8);
        QVERIFY(view);
        const QList<QList<AnnotationInfo>> &read = editor().core().annotations().annotations();
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().size(), 1);
        const AnnotationInfo note = read.first().first();
        // The note's bounds are used as viewportCentre expects them, relative to the visible box's
        // top-left with y down.
        const QPoint at = viewportCentre(*view, geometryOf(bytes).first(), 0, note.bounds);

        hover(*view, at);
        QTRY_VERIFY(QToolTip::isVisible());
        // The tooltip must start with the note's text and continue on the next line with the
        // author that addNote wrote.
        QVERIFY2(QToolTip::text().startsWith(QStringLiteral("Check the totals\nPapyrion")),
            qPrintable(QToolTip::text()));

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        auto *dialog = openedDialog<NoteDialog>(editor());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit note"));
        // The dialog's field and byline are looked up by object name, so renaming those widgets
        // breaks this test.
        auto *field = dialog->findChild<QPlainTextEdit *>(QStringLiteral("noteField"));
        QCOMPARE(field->toPlainText(), QStringLiteral("Check the totals"));
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("bylineLabel"))
                    ->text()
                    .startsWith(QStringLiteral("Papyrion")));
        field->setPlainText(QStringLiteral("Totals checked"));
        press(dialog, "saveButton");
        // Saving the new text makes version 2, labelled "Edit note", and the written annotation
        // gains a modified time.
        QVERIFY(awaitVersion(2));
        QCOMPARE(lastLabel(), QStringLiteral("Edit note"));
        const auto edited = PdfService::readAnnotations(editor().document().bytes());
        QCOMPARE(edited.first().first().contents, QStringLiteral("Totals checked"));
        QVERIFY(edited.first().first().modified.isValid());
        // The editor's annotation list updates after the edit completes, hence the retrying
        // compare.
        QTRY_COMPARE(editor().core().annotations().annotations().first().first().contents,
            QStringLiteral("Totals checked"));

        // Undo goes back to the loaded version. The list must show the old text again, and so must
        // the current bytes.
        editor().runner().undo();
        QTRY_COMPARE(editor().core().annotations().annotations().first().first().contents,
            QStringLiteral("Check the totals"));
        QCOMPARE(PdfService::readAnnotations(editor().document().bytes()).first().first().contents,
            QStringLiteral("Check the totals"));
    }

    // The context menu deletes the one annotation it was opened on; a note's menu also edits.
    void deleteOneOfTwoAnnotations()
    {
        // The highlight on "totals" is written first and the note second, and the test relies on
        // them being read in that order: read.at(0) is the highlight and read.at(1) the note.
        const QByteArray bytes = PdfService::addNote(
            PdfService::markText(
                textDocument({{.lines = {QStringLiteral("Quarterly totals are final")}}}),
                PageIndex(0), QStringLiteral("totals"), MarkupKind::highlight),
            PageIndex(0), QPointF(300, 300), QStringLiteral("Keep me"));
        PdfViewerView *view = open(bytes, 0.8);
        QVERIFY(view);
        const QList<AnnotationInfo> read = editor().core().annotations().annotations().first();
        QCOMPARE(read.size(), 2);
        const PageGeometry page = geometryOf(bytes).first();
        // Sends a context-menu event at the annotation's centre and finds the menu by object name;
        // it comes back null when none opened.
        const auto menuOn = [&](const AnnotationInfo &annotation) -> QMenu * {
            const QPoint at = viewportCentre(*view, page, 0, annotation.bounds);
            QContextMenuEvent event(
                QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &event);
            return view->findChild<QMenu *>(QStringLiteral("annotationMenu"));
        };
        const auto texts = [](QMenu *menu) {
            QStringList result;
            for (QAction *action : menu->actions())
                result.append(action->text());
            return result;
        };

        QMenu *noteMenu = menuOn(read.at(1));
        QVERIFY(noteMenu);
        // Only a note's menu offers "Edit…"; both kinds offer deletion.
        QCOMPARE(texts(noteMenu), (QStringList {"Edit…", "Delete annotation"}));
        noteMenu->close();
        // Waits until no menu with that name is left, so the next lookup cannot return the closed
        // note menu.
        QTRY_VERIFY(!view->findChild<QMenu *>(QStringLiteral("annotationMenu")));

        QMenu *highlightMenu = menuOn(read.at(0));
        QVERIFY(highlightMenu);
        QCOMPARE(texts(highlightMenu), QStringList {"Delete annotation"});
        // Deleting through the highlight's menu must make one new version and leave the note
        // untouched.
        highlightMenu->actions().first()->trigger();
        QVERIFY(awaitVersion(2));
        QCOMPARE(lastLabel(), QStringLiteral("Delete annotation"));
        // Only the note remains: one annotation, subtype Text, with its text unchanged.
        const auto left = PdfService::readAnnotations(editor().document().bytes()).first();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().subtype, QByteArray("Text"));
        QCOMPARE(left.first().contents, QStringLiteral("Keep me"));
    }

    // Annotations other programs wrote show their text, author and time the same way, a text
    // kept in a popup too, and their notes open on a click.
    void othersAnnotationsAreReadable_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QByteArray>("subtype");
        QTest::addColumn<QString>("contents");
        QTest::addColumn<QString>("author");
        // Each row names a fixture written by another program, the subtype to find in it and the
        // text and author it must show. An empty author means the file gives none, and only the
        // text is checked.
        QTest::newRow("Acrobat's note with a popup")
            << "annots_adobe_note_popup_highlight.pdf" << QByteArray("Text")
            << "This is a sticky note I added using Adobe Reader X Version 10.1.2 on Windows 7."
            << "AnJackson";
        QTest::newRow("fpdf2's note") << "annots_text_highlight_ink.pdf" << QByteArray("Text")
                                      << "This is a text annotation." << QString();
        QTest::newRow("fpdf2's highlight")
            << "annots_text_highlight_ink.pdf" << QByteArray("Highlight") << "Highlight comment"
            << QString();
        QTest::newRow("fpdf2's ink")
            << "annots_text_highlight_ink.pdf" << QByteArray("Ink") << "Hello world!"
            << "Lucas";
    }

    void othersAnnotationsAreReadable()
    {
        QFETCH(QString, fixture);
        QFETCH(QByteArray, subtype);
        QFETCH(QString, contents);
        QFETCH(QString, author);
        const QByteArray bytes = readSharedFixture(fixture);
        PdfViewerView *view = open(bytes, 0.8);
        QVERIFY(view);
        const QList<AnnotationInfo> read = editor().core().annotations().annotations().first();
        // Uses the first annotation on the first page with the wanted subtype, since a fixture can
        // hold several kinds.
        const auto found = std::find_if(read.begin(), read.end(),
            [&](const AnnotationInfo &annotation) { return annotation.subtype == subtype; });
        QVERIFY(found != read.end());
        QCOMPARE(found->contents, contents);
        QCOMPARE(found->author, author);

        // Scrolls the annotation into view before mapping its centre. If the point is still
        // outside the viewport, the check reports the point and both rectangles.
        view->revealArea(PageIndex(0), found->bounds);
        const QPoint at = viewportCentre(*view, geometryOf(bytes).first(), 0, found->bounds);
        QVERIFY2(view->viewport()->rect().contains(at),
            qPrintable(QStringLiteral("%1,%2 bounds %3 page %4")
                           .arg(at.x())
                           .arg(at.y())
                           .arg(describe(found->bounds))
                           .arg(describe(view->pageRect(PageIndex(0))))));
        hover(*view, at);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(QToolTip::text().startsWith(contents), qPrintable(QToolTip::text()));
        if (!author.isEmpty())
            QVERIFY2(QToolTip::text().contains(author), qPrintable(QToolTip::text()));
        // Only notes open the dialog on a click. Cancelling must leave the document at its loaded
        // version.
        if (found->isNote()) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            auto *dialog = openedDialog<NoteDialog>(editor());
            QVERIFY(dialog);
            QCOMPARE(
                dialog->findChild<QPlainTextEdit *>(QStringLiteral("noteField"))->toPlainText(),
                contents);
            press(dialog, "cancelButton");
            QCOMPARE(editor().document().versionCount(), 1);
        }
    }
};

// Creates the application and runs every private slot as a test, with the data-driven slots once
// per row.
QTEST_MAIN(TestEditorMarkup)
#include "tst_editor_markup.moc"
