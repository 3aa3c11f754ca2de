// Filling a form on the page: the editors over the fields, Tab through the page's order, one
// version per field left, undo and redo field by field, and the saved file's values; the editors
// sit over their fields at any zoom and on a page shown turned.

#include "editor_host.h"
#include "file_bytes.h"
#include "form_fixtures.h"
#include "task_outcome.h"

#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_core.h"
#include "screens/form_commands.h"
#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "widgets/app_toast.h"
#include "widgets/form_field_overlay.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

namespace {

FormFieldInfo fieldOf(const QByteArray &pdf, const QString &key)
{
    for (const FormFieldInfo &field : PdfService::describeFormFields(pdf)) {
        if (field.key == key)
            return field;
    }
    return {};
}

} // namespace

class TestEditorForms : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> files;
    std::unique_ptr<EditorHost> host;

    EditorScreen &editor() { return *host->editor; }
    FormFieldOverlay *overlay() { return editor().core().forms().overlay(); }

    // Opens bytes from a file in a shown, active window and waits for the viewer and the
    // editors of its fields.
    bool open(const QByteArray &bytes)
    {
        host = std::make_unique<EditorHost>();
        host->window.resize(1000, 900);
        host->window.show();
        if (!QTest::qWaitForWindowActive(&host->window))
            return false;
        QSignalSpy shown(&editor().core().forms(), &FormCommands::fieldsShown);
        const QString path = files->filePath(QStringLiteral("form.pdf"));
        if (!awaitDone(editor().documents().loadBytes(bytes, QStringLiteral("form.pdf"), path)))
            return false;
        if (!QTest::qWaitFor([&] { return editor().viewer() && editor().viewer()->isLoaded(); }))
            return false;
        if (shown.isEmpty() && !shown.wait(10'000))
            return false;
        AppToast::dismissAll();
        return true;
    }

    // Waits for the version count, the runner at rest and the editors of the version shown.
    bool awaitVersion(int count)
    {
        return QTest::qWaitFor([&] {
            return editor().document().versionCount() == count && !editor().runner().isBusy()
                && editor().viewer() && editor().viewer()->isLoaded() && overlay()
                && !overlay()->fields().isEmpty();
        });
    }

    // Waits for the keyboard to be in that field's editor (on the viewer shown now).
    bool awaitFocus(const QString &key, int widget = 0)
    {
        return QTest::qWaitFor([&] {
            QWidget *field = overlay() ? overlay()->editorFor(key, widget) : nullptr;
            return field && QApplication::focusWidget() == field;
        });
    }

    QString lastLabel()
    {
        return editor().document().versions().at(editor().document().currentIndex()).label;
    }

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init() { files = std::make_unique<QTemporaryDir>(); }

    void cleanup()
    {
        AppToast::dismissAll();
        host.reset();
    }

    // Click a field on page 2, type, Tab on, type, Shift+Tab back; choose a radio button and a
    // list item. Each field left or chosen is one version; undo takes them back one by one,
    // redo brings them back, and the saved file holds every value, the one still being typed too.
    void fillOnThePage()
    {
        const QByteArray form = makeForm(
            {
                FieldSpec::text("name"),
                FieldSpec::text("city").onPage(1),
                FieldSpec::text("street").onPage(1),
                FieldSpec::radio("shift").onPage(1),
                FieldSpec::listBox("skills", {"C++", "Qt", "PDF"}).onPage(1),
                FieldSpec::text("reference", "A-17").asReadOnly().onPage(1),
            },
            {.pages = 2});
        QVERIFY(open(form));
        editor().viewerController().jumpToPage(PageIndex(1));
        QTRY_VERIFY(overlay()->editorFor("city"));

        // A read-only field takes nothing and says why.
        QWidget *reference = overlay()->editorFor("reference");
        QVERIFY(reference);
        QVERIFY(!qobject_cast<QLineEdit *>(reference));
        QVERIFY(reference->toolTip().contains("read-only"));

        QTest::mouseClick(overlay()->editorFor("city"), Qt::LeftButton);
        QTRY_VERIFY(awaitFocus("city"));
        QTest::keyClicks(QApplication::focusWidget(), "Berlin");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(awaitVersion(2));
        QCOMPARE(lastLabel(), QString("Fill City"));
        // The new version's viewer has the keyboard in the next field, on the same page.
        QVERIFY(awaitFocus("street"));
        QCOMPARE(editor().viewer()->currentPage(), PageIndex(1));

        QTest::keyClicks(QApplication::focusWidget(), "Main Street");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(awaitVersion(3));
        QCOMPARE(lastLabel(), QString("Fill Street"));
        QVERIFY(awaitFocus("city"));
        QCOMPARE(qobject_cast<QLineEdit *>(QApplication::focusWidget())->text(), "Berlin");

        auto *night = qobject_cast<QAbstractButton *>(overlay()->editorFor("shift", 1));
        QVERIFY(night);
        QTest::mouseClick(night, Qt::LeftButton);
        QVERIFY(awaitVersion(4));
        QCOMPARE(lastLabel(), QString("Fill Shift"));

        auto *skills = qobject_cast<QListWidget *>(overlay()->editorFor("skills"));
        QVERIFY(skills);
        const QPoint qt = skills->visualItemRect(skills->item(1)).center();
        QTest::mouseClick(skills->viewport(), Qt::LeftButton, {}, qt);
        QVERIFY(awaitVersion(5));
        QCOMPARE(lastLabel(), QString("Fill Skills"));

        editor().runner().undo();
        editor().runner().undo();
        QCOMPARE(lastLabel(), QString("Fill Street"));
        QByteArray shown = editor().document().bytes();
        QCOMPARE(fieldOf(shown, "street").text, "Main Street");
        QCOMPARE(fieldOf(shown, "shift").text, "");
        QCOMPARE(fieldOf(shown, "skills").values, QStringList());
        // The editors of the version undone to show its values.
        QTRY_VERIFY(overlay() && overlay()->editorFor("skills"));
        QTRY_VERIFY(
            qobject_cast<QListWidget *>(overlay()->editorFor("skills"))->selectedItems().isEmpty());

        editor().runner().redo();
        editor().runner().redo();
        QCOMPARE(lastLabel(), QString("Fill Skills"));

        // Saving with a value still being typed fills it first.
        editor().viewerController().jumpToPage(PageIndex(0));
        QTRY_VERIFY(overlay()->editorFor("name"));
        QTest::mouseClick(overlay()->editorFor("name"), Qt::LeftButton);
        QTRY_VERIFY(awaitFocus("name"));
        QTest::keyClicks(QApplication::focusWidget(), "Ada");
        QVERIFY(awaitTask(editor().documents().save()).value.value_or(false));
        QCOMPARE(lastLabel(), QString("Fill Name"));
        const QByteArray saved = readAll(files->filePath("form.pdf"));
        QCOMPARE(fieldOf(saved, "city").text, "Berlin");
        QCOMPARE(fieldOf(saved, "street").text, "Main Street");
        QCOMPARE(fieldOf(saved, "shift").text, "choice2");
        QCOMPARE(fieldOf(saved, "skills").values, QStringList {"Qt"});
        QCOMPARE(fieldOf(saved, "name").text, "Ada");
        QCOMPARE(fieldOf(saved, "reference").text, "A-17");
    }

    // The editors cover their fields' rectangles as the page is drawn: at 150 % and on a page
    // turned a quarter clockwise, and still after scrolling.
    void editorsSitOverTheirFields_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<double>("percent");
        QTest::newRow("150 %") << 0 << 150.0;
        QTest::newRow("turned 90, 100 %") << 90 << 100.0;
    }

    void editorsSitOverTheirFields()
    {
        QFETCH(int, rotation);
        QFETCH(double, percent);
        QByteArray form = makeForm({FieldSpec::text("name"), FieldSpec::checkBox("agree"),
            FieldSpec::text("notes").asMultiLine()});
        if (rotation == 90)
            form = PdfService::rotatePage(form, PageIndex(0));
        QVERIFY(open(form));
        editor().viewerController().setZoomPercent(percent);
        QTRY_VERIFY(qAbs(editor().viewerController().zoomPercent().value_or(0) - percent) < 1);
        PdfViewerView *view = editor().viewer();

        // Where the page draws a field, from the file's own rectangle (points from the top left
        // of the unturned US letter page): turned, x runs down and y runs right to left.
        const auto expected = [&](const QString &key) {
            const QRectF points = widgetPixels(form, key, 72);
            const QRect page = view->pageRect(PageIndex(0));
            const double scale = double(page.width()) / (rotation == 90 ? 792 : 612);
            const QRectF shown = rotation == 90
                ? QRectF(792 - points.bottom(), points.left(), points.height(), points.width())
                : points;
            return QRectF(page.topLeft() + shown.topLeft() * scale, shown.size() * scale);
        };
        const auto check = [&] {
            for (const QString key : {"name", "agree", "notes"}) {
                QWidget *field = overlay()->editorFor(key);
                if (!field)
                    return false;
                const QRectF want = expected(key);
                const QRect got = field->geometry();
                if (qAbs(got.left() - want.left()) > 2 || qAbs(got.top() - want.top()) > 2
                    || qAbs(got.width() - want.width()) > 2
                    || qAbs(got.height() - want.height()) > 2) {
                    qWarning() << key << got << want;
                    return false;
                }
            }
            return true;
        };
        QTRY_VERIFY(check());
        if (rotation == 90)
            QVERIFY(overlay()->editorFor("name")->height() > overlay()->editorFor("name")->width());
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 40);
        QVERIFY(check());
    }
};

QTEST_MAIN(TestEditorForms)
#include "tst_editor_forms.moc"
