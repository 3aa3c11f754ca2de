#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

// One Papyrion window per user: the first launch listens on a local socket in the user's private
// runtime folder; a later launch hands its paths to it and ends. Main thread only.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    enum class Forward {
        noInstance, // nobody listens: this launch becomes the instance
        delivered, // the running instance took the paths
        failed, // an instance is there but did not confirm
    };

    // The socket of the current user's instance.
    static QString defaultSocketPath();

    // Hands paths to the instance listening on socketPath and waits (a few seconds at most) for
    // its confirmation. Needs no application object.
    static Forward forward(const QStringList &paths, const QString &socketPath);

    explicit InstanceServer(QString socketPath, QObject *parent = nullptr);

    // Starts listening, first removing a socket left behind by an instance that died. Only the
    // current user may connect. False when the socket cannot be created.
    bool listen();

Q_SIGNALS:
    // A later launch handed over these paths (absolute, unfiltered; possibly none).
    void pathsReceived(const QStringList &paths);

private:
    void serveConnection();

    QString _socketPath;
    QLocalServer *_server;
};
