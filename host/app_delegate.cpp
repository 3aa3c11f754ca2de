/*
 * Gathers the operating system's file-open requests, whether they come as direct calls or as a
 * QFileOpenEvent on the application, keeps the ".pdf" paths and sends them over the open-file
 * channel. Until attachTo creates the channel, the paths accumulate in _pendingPaths. The library
 * can pull them with the ready method, or attachTo pushes them in one open call, and either way
 * the queue is emptied. Once a channel exists, each accepted batch goes out at once.
 */
#include "app_delegate.h"

#include "platform/app_view.h"
#include "platform/method_channel.h"
#include "platform/open_file_channel.h"

#include <QCoreApplication>
#include <QFileOpenEvent>
#include <QPointer>

using papyrion::MethodChannel;
using papyrion::MethodReply;
namespace openFileChannel = papyrion::openFileChannel;

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::attachTo(papyrion::AppView *view)
{
    if (_channel)
        return;
    auto channel = std::make_unique<MethodChannel>(
        view->messenger(), QLatin1String(openFileChannel::name), papyrion::ChannelEnd::host);
    // The QPointer lets the handler answer with an empty list if the delegate is already gone.
    // Swapping the queue out empties it, so the same paths are never sent both by this reply and
    // by the flush in attachTo.
    channel->setHandler([self = QPointer(this)](const QString &method, const QVariant &,
                            const MethodChannel::Reply &reply) {
        if (method != QLatin1String(openFileChannel::readyMethod)) {
            reply(MethodReply::notImplemented());
            return;
        }
        QStringList paths;
        if (self)
            paths.swap(self->_pendingPaths);
        reply(MethodReply::ofValue(paths));
    });
    _channel = std::move(channel);

    if (!_pendingPaths.isEmpty()) {
        QStringList paths;
        paths.swap(_pendingPaths);
        _channel->invoke(QLatin1String(openFileChannel::openMethod), paths);
    }
}

bool AppDelegate::openFile(const QString &path)
{
    deliver({path});
    return true;
}

void AppDelegate::openFiles(const QStringList &paths)
{
    deliver(paths);
}

void AppDelegate::deliver(const QStringList &paths)
{
    QStringList pdfs;
    for (const QString &path : paths) {
        if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            pdfs.append(path);
    }
    if (pdfs.isEmpty())
        return;
    if (_channel)
        _channel->invoke(QLatin1String(openFileChannel::openMethod), pdfs);
    else
        _pendingPaths.append(pdfs);
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Only FileOpen events addressed to the application object are consumed here. Every other
    // event continues to the default filter.
    if (event->type() == QEvent::FileOpen && watched == QCoreApplication::instance()) {
        openFile(static_cast<QFileOpenEvent *>(event)->file());
        return true;
    }
    return QObject::eventFilter(watched, event);
}
