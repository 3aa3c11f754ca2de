#include "main_window.h"

#include "app_delegate.h"

#include "platform/app_view.h"
#include "platform/window_service.h"

MainWindow::MainWindow(AppDelegate *delegate, QWidget *parent)
    : QMainWindow(parent)
    , _view(new papyrion::AppView)
{
    const QRect frame = geometry();
    setCentralWidget(_view);
    setGeometry(frame);

    // File dialogs, drag and drop, display information and the PDF view are served by Qt inside
    // the library; the window service is the one the host provides.
    new papyrion::WindowService(this);

    if (delegate)
        delegate->attachTo(_view);
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}
