/*
 * Qt Test cases for start-up: runApp on a host window restores a normal window with fixed size,
 * minimum, title and palette; the theme fills the style sheet's colours; window and view services
 * are found from nested widgets; the centring position is checked against display layouts; closing
 * can be turned into a request; icons draw by name. Each test builds its own HostWindow, so
 * nothing carries from one case to the next.
 */
#include "app.h"
#include "main.h"
#include "platform/app_view.h"
#include "platform/window_service.h"
#include "screens/editor_screen.h"
#include "widgets/icons.h"

#include <QApplication>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>

using namespace papyrion;

namespace {

// What the host builds before it runs the library: a window holding the library's view, with
// the window service registered.
struct HostWindow
{
    // Declared first, so the window exists when the service is parented to it; the view becomes
    // its child through setCentralWidget, so the window deletes both.
    QMainWindow window;
    AppView *view = new AppView;
    WindowService *service = new WindowService(&window);

    HostWindow() { window.setCentralWidget(view); }
};

} // namespace

class TestAppStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every prior state, minimised and full screen included, is expected to end as a normal
    // window.
    void startsWindowedWithTheDesignedSettings_data()
    {
        QTest::addColumn<Qt::WindowState>("restoredAs");
        QTest::newRow("normal") << Qt::WindowNoState;
        QTest::newRow("full screen") << Qt::WindowFullScreen;
        QTest::newRow("maximised") << Qt::WindowMaximized;
        QTest::newRow("minimised") << Qt::WindowMinimized;
    }

    void startsWindowedWithTheDesignedSettings()
    {
        QFETCH(Qt::WindowState, restoredAs);
        HostWindow host;
        host.window.setWindowState(restoredAs);

        runApp(host.view);

        // Normal state whatever restoredAs was.
        QCOMPARE(host.window.windowState(), Qt::WindowNoState);
        QVERIFY(host.window.isVisible());
        QCOMPARE(host.window.size(), QSize(1280, 860));
        QCOMPARE(host.window.minimumSize(), QSize(900, 640));
        QCOMPARE(host.window.windowTitle(), QStringLiteral("Papyrion"));
        QCOMPARE(host.window.palette().color(QPalette::Window), QColor(15, 17, 21));
        QVERIFY(qobject_cast<PapyrionApp *>(host.view->root()));
        QVERIFY(host.view->root()->findChild<EditorScreen *>());

        // Qt keeps a window at least its minimum size, so 500 by 400 ends at 900 by 640.
        host.window.resize(500, 400);
        QCOMPARE(host.window.size(), QSize(900, 640));
    }

    // The style sheet comes from its resource with every colour filled in from the palette.
    void themeFillsTheStyleSheetsColours_data()
    {
        QTest::addColumn<QString>("rule");
        // Each row is a rule text as it must appear once its colours are filled in.
        QTest::newRow("opaque role") << "QToolBar { background: #1b1f27;";
        QTest::newRow("longer name sharing a prefix")
            << "QPushButton:default:hover, QPushButton[filled=\"true\"]:hover { background: "
               "#6e9af1; }";
        QTest::newRow("translucent accent")
            << "QListView::item:selected { background: rgba(91, 141, 239, 33); color: #e8ebf0; }";
    }

    void themeFillsTheStyleSheetsColours()
    {
        QFETCH(QString, rule);
        theme::apply();
        const QString sheet = qApp->styleSheet();
        // Not a single '@' may remain anywhere in the sheet.
        QVERIFY(!sheet.contains(QLatin1Char('@')));
        // On failure the first 400 characters of the sheet are printed.
        QVERIFY2(sheet.contains(rule), qPrintable(sheet.left(400)));
    }

    void servicesAreFoundFromInside()
    {
        HostWindow host;
        runApp(host.view);
        QWidget *inner = host.view->root();
        // The dialog is a top-level window of its own but a child of the host window, so lookups
        // from inside it also reach the host's service and view; a widget without a parent finds
        // neither.
        QWidget dialog(&host.window, Qt::Dialog);
        QWidget field(&dialog);
        QCOMPARE(WindowService::of(inner), host.service);
        QCOMPARE(WindowService::of(&field), host.service);
        QCOMPARE(AppView::of(inner), host.view);
        QCOMPARE(AppView::of(&field), host.view);
        QWidget stray;
        QCOMPARE(WindowService::of(&stray), nullptr);
        QCOMPARE(AppView::of(&stray), nullptr);
    }

    void centresOnTheDisplayUnderThePointer_data()
    {
        QTest::addColumn<QList<DisplayArea>>("displays");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPoint>("expected");

        // The left display's visible area starts 32 below its top; the right one's ends 60 above
        // its bottom.
        const DisplayArea left {QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)};
        const DisplayArea right {QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1380)};
        // 1280 by 860 window: x = (1920 - 1280) / 2 = 320, y = 32 + (1048 - 860) / 2 = 126.
        QTest::newRow("pointer on the primary")
            << QList {left, right} << QPoint(100, 100) << QPoint(320, 32 + 94);
        // x = 1920 + (2560 - 1280) / 2 = 2560, y = (1380 - 860) / 2 = 260.
        QTest::newRow("pointer on the second")
            << QList {left, right} << QPoint(3000, 700) << QPoint(1920 + 640, 260);
        // A pointer outside every display gives the same position as one on the first display.
        QTest::newRow("pointer nowhere")
            << QList {left, right} << QPoint(-50, -50) << QPoint(320, 32 + 94);
        // The hit area is the visible position with the display's full size: the strip of
        // the dock belongs to its display.
        QTest::newRow("pointer on the second's dock")
            << QList {left, right} << QPoint(2000, 1420) << QPoint(2560, 260);
        // With an empty visible area the full geometry is used: (1600 - 1280) / 2 = 160, (1000 -
        // 860) / 2 = 70.
        QTest::newRow("no visible area reported")
            << QList {DisplayArea {QRect(0, 0, 1600, 1000), QRect()}} << QPoint(5, 5)
            << QPoint(160, 70);
        // A window larger than the visible area goes to that area's top-left corner, 0, 24, not to
        // a negative offset.
        QTest::newRow("display smaller than the window")
            << QList {DisplayArea {QRect(0, 0, 1024, 768), QRect(0, 24, 1024, 744)}}
            << QPoint(5, 30) << QPoint(0, 24);
    }

    void centresOnTheDisplayUnderThePointer()
    {
        QFETCH(QList<DisplayArea>, displays);
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, expected);
        QCOMPARE(centredWindowPosition(QSize(1280, 860), displays, 0, pointer), expected);
    }

    void preventCloseAsksInsteadOfClosing()
    {
        HostWindow host;
        runApp(host.view);
        QSignalSpy asked(host.service, &WindowService::closeRequested);

        host.service->setPreventClose(true);
        // close() is refused, the window stays visible and closeRequested fires once.
        QVERIFY(!host.window.close());
        QVERIFY(host.window.isVisible());
        QCOMPARE(asked.size(), 1);

        // destroy() hides the window without asking again, so the count stays 1.
        host.service->destroy();
        QVERIFY(!host.window.isVisible());
        QCOMPARE(asked.size(), 1);
    }

    void iconsDrawByName()
    {
        QVERIFY(icons::exists(QStringLiteral("check_circle")));
        QVERIFY(icons::exists(QStringLiteral("rotate_right")));
        QVERIFY(!icons::exists(QStringLiteral("no_such_icon")));

        // A 20 by 20 pixmap has 400 pixels; more than 150 opaque ones means a filled shape.
        const QImage image = icons::pixmap(QStringLiteral("error"), 20, Qt::red).toImage();
        QCOMPARE(image.size(), QSize(20, 20));
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
        // A filled circle, not a few letters of text.
        QVERIFY2(inked > 150, qPrintable(QString::number(inked)));
    }
};

QTEST_MAIN(TestAppStartup)
#include "tst_app_startup.moc"
