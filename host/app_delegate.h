#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

namespace papyrion {
class AppView;
class MethodChannel;
} // namespace papyrion

// Takes the operating system's requests to open files and hands the PDFs among them to the
// library over the open-file channel. Paths that arrive before the channel exists are queued and
// sent, oldest first, once it does. Main thread only.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // Also takes file-open events sent to the application (how macOS asks).
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // Creates the open-file channel on view's messenger, answers the library's calls on it, and
    // sends the paths queued so far in one "open" call. Only the first call has an effect.
    void attachTo(papyrion::AppView *view);

    // The operating system asks to open one file, or several. Paths that do not end in ".pdf"
    // (any letter case) are dropped; the request itself always succeeds.
    bool openFile(const QString &path);
    void openFiles(const QStringList &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void deliver(const QStringList &paths);

    std::unique_ptr<papyrion::MethodChannel> _channel;
    QStringList _pendingPaths; // filled only while there is no channel, oldest first
};
