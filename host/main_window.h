#pragma once

#include <QMainWindow>

class AppDelegate;

namespace papyrion {
class AppView;
}

// The application's one window. Its content is the library's view; the library sizes, places,
// titles and shows it at start-up.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Installs the library's view without changing the window's frame, registers the platform
    // services the library calls, and attaches delegate (may be null) to the view.
    explicit MainWindow(AppDelegate *delegate, QWidget *parent = nullptr);

    papyrion::AppView *appView() const { return _view; }

    // Raises and activates the window (a later launch asked for it).
    void bringToFront();

private:
    papyrion::AppView *_view;
};
