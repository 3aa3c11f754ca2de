// toast_gallery: the real window with one toast of each kind, for looking at the theme and the
// toasts by eye (for example with a screenshot under Xvfb). Not a test; it runs until closed.

#include "main_window.h"

#include "main.h"
#include "widgets/app_toast.h"

#include <QApplication>
#include <QTimer>

using papyrion::AppToast;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow window(nullptr);
    papyrion::runApp(window.appView());
    AppToast::setDurationScale(1000); // keep them on screen

    QTimer::singleShot(300, &window, [&window] {
        AppToast::success(
            &window, QStringLiteral("Rotate page 3 — done"), [] {}, QStringLiteral("Undo"));
        AppToast::info(&window, QStringLiteral("Saved to report.pdf"));
        AppToast::warning(&window,
            QStringLiteral("pdftoppm is not installed. Install it with: "
                           "sudo apt install poppler-utils"));
        AppToast::error(&window, QStringLiteral("The file is damaged and could not be opened."));
    });
    return app.exec();
}
