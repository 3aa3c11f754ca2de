/*
 * Routes calls between the host and library ends of named channels through one ChannelMessenger.
 * invoke() or call() posts the call, deliver() later finds the opposite end by name and runs its
 * handler, and each answer is posted back again before it reaches the caller's reply. Channels
 * register on construction and unregister on destruction. Calls for a library end that has no
 * handler are parked by channel name and replayed in order once setHandler installs one.
 */
#include "platform/method_channel.h"

#include <QTimer>

#include <coroutine>

namespace papyrion {

namespace {

ChannelEnd otherEnd(ChannelEnd end)
{
    return end == ChannelEnd::host ? ChannelEnd::library : ChannelEnd::host;
}

// Resumes the awaiting coroutine with the answer of one call.
struct ReplyAwaiter
{
    MethodChannel *channel;
    QString method;
    QVariant argument;
    MethodReply result;

    bool await_ready() const noexcept { return false; }
    // The reply lambda captures this awaiter, which lives in the suspended coroutine frame until
    // it resumes. The result is stored before resuming so that await_resume can move it out.
    void await_suspend(std::coroutine_handle<> handle)
    {
        channel->invoke(method, argument, [this, handle](MethodReply reply) {
            result = std::move(reply);
            handle.resume();
        });
    }
    MethodReply await_resume() { return std::move(result); }
};

} // namespace

ChannelMessenger::ChannelMessenger(QObject *parent)
    : QObject(parent)
{ }

void ChannelMessenger::attach(MethodChannel *channel)
{
    _channels.append(channel);
}

void ChannelMessenger::detach(MethodChannel *channel)
{
    _channels.removeOne(channel);
}

// This is a linear search that returns the first match. If two ends with the same name and side
// are attached, the one attached earlier wins.
MethodChannel *ChannelMessenger::endOf(const QString &name, ChannelEnd end) const
{
    for (MethodChannel *channel : _channels) {
        if (channel->end() == end && channel->name() == name)
            return channel;
    }
    return nullptr;
}

void ChannelMessenger::send(const MethodChannel *from, QString method, QVariant argument,
    std::function<void(MethodReply)> reply)
{
    // Answers travel back through the event loop too, and are dropped once the messenger is gone.
    auto postedReply = [messenger = QPointer(this), reply = std::move(reply)](MethodReply answer) {
        // A caller that passed no reply gets nothing back. An answer produced after the messenger
        // is destroyed is dropped, not posted.
        if (!messenger || !reply)
            return;
        QMetaObject::invokeMethod(
            messenger, [reply, answer = std::move(answer)] { reply(answer); },
            Qt::QueuedConnection);
    };
    // The name and the target side are captured by value, so the sending channel may be destroyed
    // before delivery runs on a later turn of the event loop.
    QMetaObject::invokeMethod(
        this,
        [this, name = from->name(), to = otherEnd(from->end()), method = std::move(method),
            argument = std::move(argument), postedReply = std::move(postedReply)]() mutable {
            deliver(name, to, std::move(method), std::move(argument), std::move(postedReply));
        },
        Qt::QueuedConnection);
}

void ChannelMessenger::deliver(const QString &name, ChannelEnd to, QString method,
    QVariant argument, std::function<void(MethodReply)> reply)
{
    MethodChannel *target = endOf(name, to);
    if (target && target->_handler) {
        // A copy: the handler may replace itself or destroy its channel.
        const MethodChannel::Handler handler = target->_handler;
        handler(method, argument, reply);
        return;
    }
    // Only library ends hold calls. A host end without a handler answers "not implemented" through
    // the posted reply, so that answer also arrives asynchronously.
    if (to == ChannelEnd::library) {
        _heldForLibrary[name].append({std::move(method), std::move(argument), std::move(reply)});
        return;
    }
    reply(MethodReply::notImplemented());
}

void ChannelMessenger::releaseHeldCalls(MethodChannel *channel)
{
    // take() empties the queue first. Each held call is then posted again, not run here, so
    // setHandler returns before any handler runs and the order is kept. If the handler is removed
    // before a replay arrives, deliver holds that call once more.
    const QList<HeldCall> held = _heldForLibrary.take(channel->name());
    for (const HeldCall &call : held) {
        QMetaObject::invokeMethod(
            this,
            [this, name = channel->name(), call] {
                deliver(name, ChannelEnd::library, call.method, call.argument, call.reply);
            },
            Qt::QueuedConnection);
    }
}

MethodChannel::MethodChannel(ChannelMessenger *messenger, QString name, ChannelEnd end)
    : _messenger(messenger)
    , _name(std::move(name))
    , _end(end)
{
    if (_messenger)
        _messenger->attach(this);
}

MethodChannel::~MethodChannel()
{
    if (_messenger)
        _messenger->detach(this);
}

void MethodChannel::setHandler(Handler handler)
{
    _handler = std::move(handler);
    // Held calls are released only when a handler is installed on a library end. An empty handler
    // or a host end leaves the queue alone.
    if (_handler && _end == ChannelEnd::library && _messenger)
        _messenger->releaseHeldCalls(this);
}

void MethodChannel::invoke(const QString &method, const QVariant &argument, Reply reply)
{
    // This covers a channel created without a messenger and one whose guarded messenger has since
    // been destroyed. Either way the answer is "not implemented", given on the next event-loop
    // turn.
    if (!_messenger) {
        if (reply)
            QTimer::singleShot(0, [reply] { reply(MethodReply::notImplemented()); });
        return;
    }
    _messenger->send(this, method, argument, std::move(reply));
}

QCoro::Task<MethodReply> MethodChannel::call(QString method, QVariant argument)
{
    // A named awaiter: GCC 12 destroys a temporary one twice.
    ReplyAwaiter awaiter {this, std::move(method), std::move(argument), {}};
    co_return co_await awaiter;
}

} // namespace papyrion
