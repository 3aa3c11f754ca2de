/*
 * Passes file paths from a new launch to the running instance over a QLocalSocket. forward()
 * serialises the path list with QDataStream and blocks until one confirmation byte comes back.
 * serveConnection reads each connection with a transaction, replies, disconnects and only then
 * emits pathsReceived. Both ends must agree on streamVersion and on the confirmation byte.
 */
#include "instance_server.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// Both ends fix the stream version explicitly, so the writer in forward() and the reader in
// serveConnection encode the QStringList the same way.
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_4;
constexpr char confirmation = '\x01';
constexpr int connectTimeoutMs = 2000;
constexpr int answerTimeoutMs = 10000;

} // namespace

QString InstanceServer::defaultSocketPath()
{
    // The runtime folder belongs to the user alone (mode 0700); Qt makes one when the session
    // has none. Should that fail, the socket gets the user's id in the shared temporary folder.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QStringLiteral("papyrion-instance"));
    // In the shared temporary folder, the user id in the name keeps different users' sockets
    // apart.
    return QDir::temp().filePath(QStringLiteral("papyrion-instance-%1").arg(::getuid()));
}

InstanceServer::Forward InstanceServer::forward(const QStringList &paths, const QString &socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(connectTimeoutMs))
        return Forward::noInstance;

    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out << paths;
    socket.write(message);
    if (!socket.waitForBytesWritten(answerTimeoutMs))
        return Forward::failed;
    // Waits until at least one byte has arrived. Any single wait that runs past answerTimeoutMs
    // returns failed.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(answerTimeoutMs))
            return Forward::failed;
    }
    char answer = 0;
    // A byte other than the confirmation byte, or a byte that cannot be read, counts as failed,
    // not delivered.
    return socket.getChar(&answer) && answer == confirmation ? Forward::delivered : Forward::failed;
}

InstanceServer::InstanceServer(QString socketPath, QObject *parent)
    : QObject(parent)
    , _socketPath(std::move(socketPath))
    , _server(new QLocalServer(this))
{
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, &InstanceServer::serveConnection);
}

bool InstanceServer::listen()
{
    // Removing a leftover socket first keeps listen from failing because an earlier instance left
    // its socket file behind.
    QLocalServer::removeServer(_socketPath);
    return _server->listen(_socketPath);
}

void InstanceServer::serveConnection()
{
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QDataStream in(socket);
            in.setVersion(streamVersion);
            // The list may arrive over several readyRead signals. A failed commit rolls the read
            // back so the next signal starts again from the beginning. Corrupt data drops the
            // connection instead of waiting.
            in.startTransaction();
            QStringList paths;
            in >> paths;
            if (!in.commitTransaction()) {
                if (in.status() == QDataStream::ReadCorruptData)
                    socket->abort();
                return; // otherwise wait for the rest
            }
            // The confirmation is written and flushed before the signal is emitted, so the waiting
            // launch is released before any slot runs. Disconnecting then fires disconnected,
            // which deletes the socket later.
            socket->putChar(confirmation);
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT pathsReceived(paths);
        });
    }
}
