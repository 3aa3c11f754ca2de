/*
 * Tests MethodChannel, which joins a host end and a library end that share a name over one
 * ChannelMessenger. Each test builds a messenger and its channels on the stack and installs
 * handlers that answer through a Reply callback. Calls go out either with a callback through
 * invoke or as an awaitable through call. The tests check that delivery happens from the event
 * loop, and that a channel with another name hears nothing. They check that calls to the library
 * end wait until its handler is installed and are then answered in order. They also check that a
 * missing host end, a missing host handler or a destroyed messenger answers "not implemented"
 * instead of never answering.
 */
#include "platform/method_channel.h"

#include <QCoroTask>
#include <QTest>

using namespace papyrion;

namespace {

// One call as a handler received it. Tests keep these to count and inspect what reached each end.
struct Call
{
    QString method;
    QVariant argument;
};

// Answers every call with "<method>:<argument>" and records it.
MethodChannel::Handler recordingHandler(QList<Call> &calls)
{
    // The list is captured by reference, so it must stay alive for as long as the handler can be
    // called.
    return [&calls](
               const QString &method, const QVariant &argument, const MethodChannel::Reply &reply) {
        calls.append({method, argument});
        // For method "ready" with argument "x" the reply value is "ready:x".
        reply(MethodReply::ofValue(method + QLatin1Char(':') + argument.toString()));
    };
}

} // namespace

class TestMethodChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void callReachesTheOtherEndAndAnswers()
    {
        ChannelMessenger messenger;
        MethodChannel host(&messenger, QStringLiteral("a/b"), ChannelEnd::host);
        MethodChannel library(&messenger, QStringLiteral("a/b"), ChannelEnd::library);
        // A host on another name: it must receive nothing, which shows that delivery goes by
        // channel name.
        MethodChannel stranger(&messenger, QStringLiteral("other"), ChannelEnd::host);
        QList<Call> hostCalls, strangerCalls;
        host.setHandler(recordingHandler(hostCalls));
        stranger.setHandler(recordingHandler(strangerCalls));

        std::optional<MethodReply> answer;
        library.invoke(QStringLiteral("ready"), QStringLiteral("x"),
            [&answer](MethodReply reply) { answer = reply; });
        // Delivered from the event loop, never inside invoke().
        QVERIFY(hostCalls.isEmpty());
        // QTRY_VERIFY runs the event loop until the answer arrives or the timeout expires.
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->isSuccess());
        QCOMPARE(answer->value.toString(), QStringLiteral("ready:x"));
        QCOMPARE(hostCalls.size(), 1);
        QVERIFY(strangerCalls.isEmpty());
    }

    void hostWithoutHandlerIsNotImplemented()
    {
        ChannelMessenger messenger;
        MethodChannel library(&messenger, QStringLiteral("a/b"), ChannelEnd::library);
        std::optional<MethodReply> noEnd, noHandler;
        // No host end exists on "a/b" yet, so the call is answered as not implemented rather than
        // left pending.
        library.invoke(QStringLiteral("ready"), {}, [&](MethodReply r) { noEnd = r; });
        QTRY_VERIFY(noEnd.has_value());
        QVERIFY(noEnd->isNotImplemented());

        // A host end with no handler gives the same answer. Contrast this with the library end
        // below, where calls wait for a handler.
        MethodChannel host(&messenger, QStringLiteral("a/b"), ChannelEnd::host);
        library.invoke(QStringLiteral("ready"), {}, [&](MethodReply r) { noHandler = r; });
        QTRY_VERIFY(noHandler.has_value());
        QVERIFY(noHandler->isNotImplemented());
    }

    void callsToTheLibraryWaitForItsHandlerInOrder()
    {
        ChannelMessenger messenger;
        MethodChannel host(&messenger, QStringLiteral("a/b"), ChannelEnd::host);
        QStringList answers;
        // Two calls from the host to a library end that does not exist yet.
        for (const char *path : {"1.pdf", "2.pdf"}) {
            host.invoke(QStringLiteral("open"), QString::fromLatin1(path),
                [&answers](MethodReply r) { answers.append(r.value.toString()); });
        }
        // Runs the event loop for 20 ms. The calls must be neither answered nor refused while they
        // wait.
        QTest::qWait(20);
        QVERIFY(answers.isEmpty());

        // The library's end comes up later, and only then installs its handler.
        MethodChannel library(&messenger, QStringLiteral("a/b"), ChannelEnd::library);
        QTest::qWait(20);
        // The library end alone is not enough: without its handler the calls are still held.
        QVERIFY(answers.isEmpty());
        QList<Call> calls;
        library.setHandler(recordingHandler(calls));
        // Both waiting calls are delivered once the handler is set, in the order they were made.
        QTRY_COMPARE(answers, QStringList({"open:1.pdf", "open:2.pdf"}));
        QCOMPARE(calls.size(), 2);
    }

    void awaitableCall()
    {
        ChannelMessenger messenger;
        MethodChannel host(&messenger, QStringLiteral("a/b"), ChannelEnd::host);
        MethodChannel library(&messenger, QStringLiteral("a/b"), ChannelEnd::library);
        QList<Call> calls;
        host.setHandler(
            [](const QString &method, const QVariant &, const MethodChannel::Reply &reply) {
                if (method == QLatin1String("fail"))
                    reply(MethodReply::failure(QStringLiteral("No.")));
                else
                    reply(MethodReply::ofValue(QStringList {QStringLiteral("/a.pdf")}));
            });

        // QCoro::waitFor runs the event loop until the task finishes, so the awaitable form can be
        // tested without a coroutine.
        const MethodReply ready = QCoro::waitFor(library.call(QStringLiteral("ready")));
        QCOMPARE(ready.value.toStringList(), QStringList {QStringLiteral("/a.pdf")});
        const MethodReply failed = QCoro::waitFor(library.call(QStringLiteral("fail")));
        // A handler's failure reply reaches the caller as error status with its message, not as an
        // exception.
        QCOMPARE(failed.status, MethodReply::Status::error);
        QCOMPARE(failed.errorMessage, QStringLiteral("No."));
    }

    void messengerGoneAnswersNotImplemented()
    {
        // Owned through unique_ptr so the messenger can be destroyed while the channel still
        // exists.
        auto messenger = std::make_unique<ChannelMessenger>();
        MethodChannel library(messenger.get(), QStringLiteral("a/b"), ChannelEnd::library);
        messenger.reset();
        std::optional<MethodReply> answer;
        // The call still gets an answer, not-implemented, after the messenger is gone.
        library.invoke(QStringLiteral("ready"), {}, [&](MethodReply r) { answer = r; });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->isNotImplemented());
    }
};

QTEST_GUILESS_MAIN(TestMethodChannel)
#include "tst_method_channel.moc"
