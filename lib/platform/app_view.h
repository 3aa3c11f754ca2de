#pragma once

#include <QWidget>

namespace papyrion {

class ChannelMessenger;

// The library's view: the widget the host installs as its main window's content. It carries the
// messenger on which host and library open their channels, and holds the application's root
// widget. Everything the library shows lives inside it.
class AppView : public QWidget
{
    Q_OBJECT
public:
    explicit AppView(QWidget *parent = nullptr);

    ChannelMessenger *messenger() const { return _messenger; }

    // Replaces the content; the view takes ownership of root.
    void setRoot(QWidget *root);
    QWidget *root() const { return _root; }

    // The view that holds widget, or nullptr when widget is not inside one.
    static AppView *of(const QWidget *widget);

private:
    ChannelMessenger *_messenger;
    QWidget *_root = nullptr;
};

} // namespace papyrion
