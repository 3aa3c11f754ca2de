/*
 * Lets library code act on its top-level window. A WindowService is parented to the window and
 * forwards state, size, title and placement requests to it. Its event filter turns a user's close
 * attempt into closeRequested() while closing is prevented. centredWindowPosition works only from
 * display rectangles, and center() feeds it the current screens, the primary index and the pointer
 * position.
 */
#include "platform/window_service.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace papyrion {

QPoint centredWindowPosition(
    QSize window, const QList<DisplayArea> &displays, qsizetype primary, QPoint pointer)
{
    // A display that reports no visible area is handled using its full rectangle.
    const auto visibleOf = [](const DisplayArea &display) {
        return display.available.isEmpty() ? display.geometry : display.available;
    };
    // The primary index is clamped into range. For example, primary 5 with two displays picks
    // index 1.
    const DisplayArea *chosen = &displays.at(qBound<qsizetype>(0, primary, displays.size() - 1));
    for (const DisplayArea &display : displays) {
        // The hit area starts at the visible corner but has the full display size. For example,
        // with geometry 0,0 1920x1080 and the visible area starting at y 30, it covers y 30 to
        // 1109. A pointer on a top panel at y 10 then matches no display, and the primary display
        // is used.
        if (QRect(visibleOf(display).topLeft(), display.geometry.size()).contains(pointer)) {
            chosen = &display;
            break;
        }
    }
    const QRect visible = visibleOf(*chosen);
    // Example: a visible area at (0,30) sized 1920x1050 and a 1000x600 window give (460, 255).
    const QPoint centred(visible.x() + (visible.width() - window.width()) / 2,
        visible.y() + (visible.height() - window.height()) / 2);
    // An oversized window gets a negative offset, which is clamped to the area's corner. For
    // example, a 2000-wide window on that area gets x 0, not -40.
    return {std::max(centred.x(), visible.x()), std::max(centred.y(), visible.y())};
}

WindowService::WindowService(QWidget *window)
    : QObject(window)
    , _window(window)
{
    window->installEventFilter(this);
}

WindowService *WindowService::of(const QWidget *widget)
{
    const QWidget *top = widget;
    for (const QWidget *w = widget; w; w = w->parentWidget())
        top = w;
    // Walks up to the outermost parent and searches only its direct children, which is where the
    // constructor puts the service.
    return top ? top->findChild<WindowService *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool WindowService::isFullScreen() const
{
    return _window->windowState() & Qt::WindowFullScreen;
}

void WindowService::leaveFullScreen()
{
    _window->setWindowState(_window->windowState() & ~Qt::WindowFullScreen);
}

bool WindowService::isMaximized() const
{
    return _window->windowState() & Qt::WindowMaximized;
}

void WindowService::unmaximize()
{
    _window->setWindowState(_window->windowState() & ~Qt::WindowMaximized);
}

bool WindowService::isMinimized() const
{
    return _window->windowState() & Qt::WindowMinimized;
}

void WindowService::restore()
{
    _window->setWindowState(_window->windowState() & ~Qt::WindowMinimized);
}

QSize WindowService::size() const
{
    return _window->size();
}

void WindowService::setSize(QSize size)
{
    _window->resize(size);
}

QByteArray WindowService::placement() const
{
    return _window->saveGeometry();
}

bool WindowService::restorePlacement(const QByteArray &placement)
{
    // Empty data is refused before restoreGeometry is tried.
    return !placement.isEmpty() && _window->restoreGeometry(placement);
}

void WindowService::setMinimumSize(QSize size)
{
    _window->setMinimumSize(size);
}

void WindowService::center()
{
    QList<DisplayArea> displays;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens)
        displays.append({screen->geometry(), screen->availableGeometry()});
    if (displays.isEmpty())
        return;
    // indexOf gives -1 when the primary screen is not in the list, and the max below turns that
    // into the first display.
    const qsizetype primary = screens.indexOf(QGuiApplication::primaryScreen());
    // The frame size includes the title bar, so the whole decorated window is centred.
    _window->move(centredWindowPosition(_window->frameGeometry().size(), displays,
        std::max<qsizetype>(primary, 0), QCursor::pos()));
}

void WindowService::setBackgroundColor(const QColor &color)
{
    QPalette palette = _window->palette();
    palette.setColor(QPalette::Window, color);
    _window->setPalette(palette);
    // The palette colour only paints the window while auto-fill is on.
    _window->setAutoFillBackground(true);
}

QString WindowService::title() const
{
    return _window->windowTitle();
}

void WindowService::setTitle(const QString &title)
{
    _window->setWindowTitle(title);
}

void WindowService::showAndFocus()
{
    restore();
    _window->show();
    _window->raise();
    _window->activateWindow();
    _window->setFocus(Qt::ActiveWindowFocusReason);
}

void WindowService::setPreventClose(bool prevent)
{
    _preventClose = prevent;
}

void WindowService::destroy()
{
    // The flag is set before close() so the event filter lets this close through. Nothing resets
    // it.
    _destroying = true;
    _window->close();
}

bool WindowService::eventFilter(QObject *watched, QEvent *event)
{
    // Ignoring the event keeps the window open, and returning true keeps the widget from seeing
    // the close.
    if (watched == _window && event->type() == QEvent::Close && _preventClose && !_destroying) {
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace papyrion
