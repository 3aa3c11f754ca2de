// The zoom the toolbar shows and takes (percentage, fit width, fit page, actual size, the wheel),
// the quit key, and what the editor remembers for the next run.

#include "editor_host.h"

#include "main.h"
#include "pdf_fixtures.h"
#include "screens/document_io.h"
#include "screens/editor_actions.h"
#include "screens/editor_settings.h"
#include "services/document_controller.h"
#include "widgets/app_toast.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_layout.h"
#include "widgets/pdf_viewer_view.h"
#include "widgets/unsaved_changes_dialog.h"
#include "widgets/zoom_field.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

using namespace papyrion;
using namespace papyrion::test;

class TestEditorZoom : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorHost> host;

    EditorScreen &editor() { return *host->editor; }
    PdfViewerController &controller() { return editor().viewerController(); }
    QAction *action(EditorCommand command) { return editor().actions().action(command); }
    QString shownZoom() { return editor().zoomField()->field()->text(); }

    void open()
    {
        QVERIFY(awaitDone(
            editor().documents().loadBytes(makePdf(3), QStringLiteral("a.pdf"), std::nullopt)));
        QTRY_COMPARE(controller().pageCount(), 3);
        AppToast::dismissAll();
    }

    // The first page's width and height on screen and the viewport's.
    QRect page() { return editor().viewer()->pageRect(PageIndex(0)); }
    QSize viewport() { return editor().viewer()->viewport()->size(); }

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        AppToast::dismissAll();
        host = std::make_unique<EditorHost>();
        action(EditorCommand::toggleThumbnails)->setChecked(false);
        host->window.resize(1200, 800);
    }

    void cleanup()
    {
        host.reset();
        editor_settings::setZoom({});
        AppToast::dismissAll();
    }

    // The percentage follows Ctrl+wheel, and a typed one (or Ctrl+0) sets the page's real size.
    void percentage()
    {
        QVERIFY(!editor().zoomField()->isVisible());
        open();
        QTRY_VERIFY(editor().zoomField()->isVisible());
        // A 612-point page as wide as the view.
        QCOMPARE(controller().zoomMode(), ZoomMode::fitWidth);
        const double fit = 100.0 * page().width() / (612 * editor().viewer()->logicalDpiX() / 72.0);
        QCOMPARE(shownZoom(), ZoomField::text(fit));

        QWidget *target = editor().viewer()->viewport();
        const QPointF centre = QRectF(target->rect()).center();
        QWheelEvent wheel(centre, target->mapToGlobal(centre), QPoint(), QPoint(0, 120),
            Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        QCOMPARE(controller().zoomMode(), ZoomMode::custom);
        QTRY_COMPARE(shownZoom(), ZoomField::text(fit * 1.1));

        QLineEdit *field = editor().zoomField()->field();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("150 %"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(shownZoom(), QStringLiteral("150 %"));
        QVERIFY(qAbs(*controller().zoomPercent() - 150) < 0.5);
        // The size stays as the window changes.
        host->window.resize(1000, 700);
        QTRY_VERIFY(qAbs(*controller().zoomPercent() - 150) < 0.5);

        editor().viewer()->setFocus();
        QTest::keyClick(&host->window, Qt::Key_0, Qt::ControlModifier);
        QTRY_COMPARE(shownZoom(), QStringLiteral("100 %"));
        QTest::keyClicks(field, QStringLiteral("lots"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(shownZoom(), QStringLiteral("100 %"));
    }

    // Fit width and fit page hold at every window size.
    void fits_data()
    {
        QTest::addColumn<QSize>("first");
        QTest::addColumn<QSize>("second");
        QTest::newRow("wide") << QSize(1300, 800) << QSize(1000, 700);
        QTest::newRow("narrow") << QSize(950, 900) << QSize(1150, 740);
    }

    void fits()
    {
        QFETCH(QSize, first);
        QFETCH(QSize, second);
        open();
        for (const QSize size : {first, second}) {
            host->window.resize(size);
            QTest::keyClick(&host->window, Qt::Key_1, Qt::ControlModifier);
            QTRY_COMPARE(controller().zoomMode(), ZoomMode::fitWidth);
            QTRY_VERIFY(qAbs(page().width() - viewport().width()) <= 1);

            QTest::keyClick(&host->window, Qt::Key_2, Qt::ControlModifier);
            QTRY_COMPARE(controller().zoomMode(), ZoomMode::fitPage);
            QTRY_VERIFY(page().height() <= viewport().height() - 2 * PdfViewerLayout::gap + 1);
            QVERIFY(page().height() >= viewport().height() - 2 * PdfViewerLayout::gap - 3);
        }
        // Fit page holds as the window changes, and for the next version of the document.
        host->window.resize(first);
        QTRY_VERIFY(qAbs(page().height() - (viewport().height() - 2 * PdfViewerLayout::gap)) <= 3);
        editor().document().commit(makePdf(2), QStringLiteral("Delete page 3"));
        QTRY_COMPARE(controller().pageCount(), 2);
        QTRY_VERIFY(qAbs(page().height() - (viewport().height() - 2 * PdfViewerLayout::gap)) <= 3);
    }

    // The quit key goes through the unsaved-changes question.
    void quitAsksFirst()
    {
        open();
        editor().document().commit(makePdf(1), QStringLiteral("Delete pages"));
        QTest::keyClick(&host->window, Qt::Key_Q, Qt::ControlModifier);
        UnsavedChangesDialog *dialog = openedDialog<UnsavedChangesDialog>(editor());
        QVERIFY(dialog);
        dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
        QTRY_VERIFY(!editor().findChild<UnsavedChangesDialog *>());
        QVERIFY(host->window.isVisible());
    }

    // Closing remembers the window and the zoom mode; the next run starts with them.
    void rememberedForTheNextRun()
    {
        open();
        host->window.move(40, 30);
        host->window.resize(1010, 690);
        QTest::keyClick(&host->window, Qt::Key_2, Qt::ControlModifier);
        QTRY_COMPARE(controller().zoomMode(), ZoomMode::fitPage);
        QVERIFY(awaitDone(editor().onWindowClose()));
        QTRY_VERIFY(!host->window.isVisible());
        QCOMPARE(editor_settings::zoom().mode, ZoomMode::fitPage);

        // The next run: the host's own window, as the application makes it.
        QMainWindow window;
        auto *view = new AppView;
        new WindowService(&window);
        window.setCentralWidget(view);
        runApp(view);
        QCOMPARE(window.size(), QSize(1010, 690));
        auto *next = view->findChild<EditorScreen *>();
        QVERIFY(next);
        QCOMPARE(next->viewerController().zoomMode(), ZoomMode::fitPage);

        // A custom size comes back as its percentage.
        editor_settings::setZoom({ZoomMode::custom, 175.0});
        EditorHost again;
        QCOMPARE(again.editor->viewerController().zoomMode(), ZoomMode::custom);
        QCOMPARE(again.editor->viewerController().keptPercent(), std::optional(175.0));
    }
};

QTEST_MAIN(TestEditorZoom)
#include "tst_editor_zoom.moc"
