#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

namespace papyrion {

class MethodChannel;

// The answer to one method call: a value, an error, or "not implemented" when the other end has
// no handler for the method (or no handler at all).
struct MethodReply
{
    enum class Status { success, error, notImplemented };

    Status status = Status::success;
    QVariant value; // the result, when status is success
    QString errorMessage; // when status is error

    static MethodReply ofValue(QVariant value = {})
    {
        return {Status::success, std::move(value), {}};
    }
    static MethodReply notImplemented() { return {Status::notImplemented, {}, {}}; }
    static MethodReply failure(QString message) { return {Status::error, {}, std::move(message)}; }

    bool isSuccess() const { return status == Status::success; }
    bool isNotImplemented() const { return status == Status::notImplemented; }
};

// Which side of the process a channel end belongs to.
enum class ChannelEnd { host, library };

// Carries method calls between the host's and the library's ends of named channels in one process.
// Calls and replies are delivered from the event loop, never from inside invoke() or a handler, so
// neither side is re-entered. A call to the library's end waits, in order, until the library
// installs its handler (the library builds its screens after the host has attached); a call to the
// host's end that finds no handler is answered "not implemented" at once. Interface thread only.
class ChannelMessenger : public QObject
{
    Q_OBJECT
public:
    explicit ChannelMessenger(QObject *parent = nullptr);

private:
    friend class MethodChannel;
    struct HeldCall
    {
        QString method;
        QVariant argument;
        std::function<void(MethodReply)> reply;
    };

    void attach(MethodChannel *channel);
    void detach(MethodChannel *channel);
    void send(const MethodChannel *from, QString method, QVariant argument,
        std::function<void(MethodReply)> reply);
    void deliver(const QString &name, ChannelEnd to, QString method, QVariant argument,
        std::function<void(MethodReply)> reply);
    void releaseHeldCalls(MethodChannel *channel);
    MethodChannel *endOf(const QString &name, ChannelEnd end) const;

    QList<MethodChannel *> _channels;
    QHash<QString, QList<HeldCall>> _heldForLibrary;
};

// One end of a named channel. Owned by its side; must not outlive its messenger.
class MethodChannel
{
public:
    // Called once per call; hand the answer to reply exactly once, now or later.
    using Reply = std::function<void(MethodReply)>;
    using Handler
        = std::function<void(const QString &method, const QVariant &argument, const Reply &reply)>;

    MethodChannel(ChannelMessenger *messenger, QString name, ChannelEnd end);
    ~MethodChannel();
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    const QString &name() const { return _name; }
    ChannelEnd end() const { return _end; }

    // Installs (or, with an empty handler, removes) the handler for calls from the other end.
    void setHandler(Handler handler);
    bool hasHandler() const { return bool(_handler); }

    // Calls method on the other end; reply (optional) gets its answer from the event loop.
    void invoke(const QString &method, const QVariant &argument = {}, Reply reply = {});

    // The same as an awaitable. Never resumes if the messenger is destroyed before the answer.
    QCoro::Task<MethodReply> call(QString method, QVariant argument = {});

private:
    friend class ChannelMessenger;

    QPointer<ChannelMessenger> _messenger;
    QString _name;
    ChannelEnd _end;
    Handler _handler;
};

} // namespace papyrion
