#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

namespace papyrion {

// One display: its full rectangle and its visible area (without panels and docks), in logical
// pixels of the virtual desktop. An empty visible area means the display reports none.
struct DisplayArea
{
    QRect geometry;
    QRect available;
};

// Top-left corner for a window of frame size `window`, centred in the visible area of the first
// display whose visible position plus full size contains `pointer`, else of displays[primary].
// A window larger than that area is kept at the area's top-left corner, so its title bar stays
// reachable. displays must not be empty.
QPoint centredWindowPosition(
    QSize window, const QList<DisplayArea> &displays, qsizetype primary, QPoint pointer);

// What the library may ask of its top-level window. The host creates one for its main window;
// library code finds it with of(). Sizes and positions are logical pixels. Interface thread only.
class WindowService : public QObject
{
    Q_OBJECT
public:
    // Serves window and becomes its child.
    explicit WindowService(QWidget *window);

    // The service of the window that holds widget (a dialog's owner counts), or nullptr.
    static WindowService *of(const QWidget *widget);

    QWidget *window() const { return _window; }

    bool isFullScreen() const;
    void leaveFullScreen();
    bool isMaximized() const;
    void unmaximize();
    bool isMinimized() const;
    void restore();

    QSize size() const;
    void setSize(QSize size);
    // The window's size, position and maximised state, to put back in a later run; restoring
    // is false, changing nothing, for data that is not a placement.
    QByteArray placement() const;
    bool restorePlacement(const QByteArray &placement);
    void setMinimumSize(QSize size);
    // Centres the window on the display under the mouse pointer (see centredWindowPosition).
    void center();
    void setBackgroundColor(const QColor &color);
    QString title() const;
    void setTitle(const QString &title);
    // Shows the window (restored when minimised), raises it and gives it keyboard focus.
    void showAndFocus();

    // While on, closing the window (title-bar button, window manager) is refused and reported by
    // closeRequested(); only destroy() closes it then.
    void setPreventClose(bool prevent);
    bool isPreventClose() const { return _preventClose; }
    // Really closes the window; the process ends when it was the last one.
    void destroy();

Q_SIGNALS:
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> _window;
    bool _preventClose = false;
    bool _destroying = false;
};

} // namespace papyrion
