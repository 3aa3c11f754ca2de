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
    const auto visibleOf = [](const DisplayArea &display) {
        return display.available.isEmpty() ? display.geometry : display.available;
    };
    const DisplayArea *chosen = &displays.at(qBound<qsizetype>(0, primary, displays.size() - 1));
    for (const DisplayArea &display : displays) {
        if (QRect(visibleOf(display).topLeft(), display.geometry.size()).contains(pointer)) {
            chosen = &display;
            break;
        }
    }
    const QRect visible = visibleOf(*chosen);
    const QPoint centred(visible.x() + (visible.width() - window.width()) / 2,
        visible.y() + (visible.height() - window.height()) / 2);
    return {std::max(centred.x(), visible.x()), std::max(centred.y(), visible.y())};
}

WindowService::WindowService(QWidget *window)
    : QObject(window)
    , window_(window)
{
    window->installEventFilter(this);
}

WindowService *WindowService::of(const QWidget *widget)
{
    const QWidget *top = widget;
    for (const QWidget *w = widget; w; w = w->parentWidget())
        top = w;
    return top ? top->findChild<WindowService *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool WindowService::isFullScreen() const
{
    return window_->windowState() & Qt::WindowFullScreen;
}

void WindowService::leaveFullScreen()
{
    window_->setWindowState(window_->windowState() & ~Qt::WindowFullScreen);
}

bool WindowService::isMaximized() const
{
    return window_->windowState() & Qt::WindowMaximized;
}

void WindowService::unmaximize()
{
    window_->setWindowState(window_->windowState() & ~Qt::WindowMaximized);
}

bool WindowService::isMinimized() const
{
    return window_->windowState() & Qt::WindowMinimized;
}

void WindowService::restore()
{
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
}

QSize WindowService::size() const
{
    return window_->size();
}

void WindowService::setSize(QSize size)
{
    window_->resize(size);
}

void WindowService::setMinimumSize(QSize size)
{
    window_->setMinimumSize(size);
}

void WindowService::center()
{
    QList<DisplayArea> displays;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens)
        displays.append({screen->geometry(), screen->availableGeometry()});
    if (displays.isEmpty())
        return;
    const qsizetype primary = screens.indexOf(QGuiApplication::primaryScreen());
    window_->move(centredWindowPosition(window_->frameGeometry().size(), displays,
        std::max<qsizetype>(primary, 0), QCursor::pos()));
}

void WindowService::setBackgroundColor(const QColor &color)
{
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, color);
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
}

QString WindowService::title() const
{
    return window_->windowTitle();
}

void WindowService::setTitle(const QString &title)
{
    window_->setWindowTitle(title);
}

void WindowService::showAndFocus()
{
    restore();
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->setFocus(Qt::ActiveWindowFocusReason);
}

void WindowService::setPreventClose(bool prevent)
{
    preventClose_ = prevent;
}

void WindowService::destroy()
{
    destroying_ = true;
    window_->close();
}

bool WindowService::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_ && event->type() == QEvent::Close && preventClose_ && !destroying_) {
        event->ignore();
        Q_EMIT closeRequested();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace papyrion
