#include "main.h"

#include "app.h"
#include "platform/app_view.h"
#include "platform/window_service.h"
#include "screens/editor_settings.h"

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
        window->setMinimumSize(minimumWindowSize);
        // Where the user left it last time, else a fresh window in the middle of the screen.
        if (!window->restorePlacement(editor_settings::windowPlacement())) {
            window->setSize(initialWindowSize);
            window->center();
        }
        window->setBackgroundColor(QColor::fromRgba(windowBackground));
        window->setTitle(PapyrionApp::title());
        window->showAndFocus();
    }
    view->setRoot(new PapyrionApp);
}

} // namespace papyrion
