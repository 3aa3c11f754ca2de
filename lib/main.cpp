#include "main.h"

#include "app.h"
#include "platform/app_view.h"
#include "platform/window_service.h"

namespace papyrion {

void runApp(AppView *view)
{
    if (WindowService *window = WindowService::of(view)) {
        if (window->isFullScreen())
            window->leaveFullScreen();
        if (window->isMaximized())
            window->unmaximize();
        if (window->isMinimized())
            window->restore();
        window->setSize(initialWindowSize);
        window->center();
        window->setMinimumSize(minimumWindowSize);
        window->setBackgroundColor(QColor::fromRgba(windowBackground));
        window->setTitle(PapyrionApp::title());
        window->showAndFocus();
    }
    view->setRoot(new PapyrionApp);
}

} // namespace papyrion
