/*
 * Tests how AppDelegate passes file-open requests to the library over the open-file method channel
 * of an AppView. LibrarySide acts as the library end: it records the argument of each "open" call,
 * replies with an empty success to every call, and can call the host in turn. The delegate
 * forwards only paths ending in ".pdf" in any letter case. Requests made before attachTo are held
 * and arrive in a single "open" call once the library listens. A QFileOpenEvent sent to the
 * application is handled as one more request.
 */
#include "app_delegate.h"

#include "platform/app_view.h"
#include "platform/method_channel.h"
#include "platform/open_file_channel.h"

#include <QApplication>
#include <QFileOpenEvent>
#include <QTest>

using namespace papyrion;

namespace {

// The library's side of the open-file channel, as the editor uses it.
class LibrarySide
{
public:
    explicit LibrarySide(AppView &view)
        : channel_(view.messenger(), QLatin1String(openFileChannel::name), ChannelEnd::library)
    {
        // Every method gets a success reply, including ones it does not know; only "open" is
        // recorded.
        channel_.setHandler([this](const QString &method, const QVariant &argument,
                                const MethodChannel::Reply &reply) {
            if (method == QLatin1String(openFileChannel::openMethod))
                opened.append(argument.toStringList());
            reply(MethodReply::ofValue());
        });
    }

    // Blocks while running events until the host replies.
    MethodReply call(const QString &method) { return QCoro::waitFor(channel_.call(method)); }

    QList<QStringList> opened; // one entry per "open" call

private:
    MethodChannel channel_;
};

} // namespace

class TestAppDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A name counts only if it ends in ".pdf", whatever the letter case. A ".pdf" inside the name,
    // a bare "pdf" or a ".pd" ending does not count.
    void onlyPdfsAreForwarded_data()
    {
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("forwarded");
        QTest::newRow("pdf and text")
            << QStringList {"/d/a.PDF", "/d/b.txt"} << QStringList {"/d/a.PDF"};
        QTest::newRow("any letter case")
            << QStringList {"/d/x.Pdf", "/d/y.pdf"} << QStringList {"/d/x.Pdf", "/d/y.pdf"};
        QTest::newRow("pdf inside the name")
            << QStringList {"/d/x.pdf.txt", "/d/pdf", "/d/x.pd"} << QStringList {};
    }

    void onlyPdfsAreForwarded()
    {
        QFETCH(QStringList, asked);
        QFETCH(QStringList, forwarded);
        AppView view;
        AppDelegate delegate;
        delegate.attachTo(&view);
        LibrarySide library(view);

        delegate.openFiles(asked);
        // When nothing should arrive there is nothing to poll for, so a short fixed wait gives a
        // stray call time to show up.
        if (forwarded.isEmpty()) {
            QTest::qWait(20);
            QVERIFY(library.opened.isEmpty());
        } else {
            // Exactly one "open" call, holding every forwarded path in the order it was asked for.
            QTRY_COMPARE(library.opened, QList<QStringList> {forwarded});
        }
    }

    void pathsBeforeAttachArriveInOneOpenCall()
    {
        AppView view;
        AppDelegate delegate;
        QVERIFY(delegate.openFile(QStringLiteral("/d/1.pdf")));
        QVERIFY(delegate.openFile(QStringLiteral("/d/notes.txt"))); // dropped, still "succeeds"
        delegate.openFiles({QStringLiteral("/d/2.pdf"), QStringLiteral("/d/3.PDF")});
        // Four requests were made before attaching, and three of them are PDFs.
        delegate.attachTo(&view);

        // The library listens only after the host attached; the call waits for it.
        LibrarySide library(view);
        // The three held PDFs arrive in one call, in the order they were requested, once the
        // library side exists.
        QTRY_COMPARE(library.opened, QList<QStringList>({{"/d/1.pdf", "/d/2.pdf", "/d/3.PDF"}}));
        const MethodReply ready = library.call(QLatin1String(openFileChannel::readyMethod));
        QVERIFY(ready.isSuccess());
        // Once the held paths have been delivered, "ready" has nothing left to hand out.
        QCOMPARE(ready.value.toStringList(), QStringList());

        delegate.openFile(QStringLiteral("/d/4.pdf"));
        // After attaching, each request becomes its own "open" call.
        QTRY_COMPARE(library.opened.size(), 2);
        QCOMPARE(library.opened.last(), QStringList {"/d/4.pdf"});
        QCOMPARE(library.call(QLatin1String(openFileChannel::readyMethod)).value.toStringList(),
            QStringList());
    }

    void otherMethodsAreNotImplemented()
    {
        AppView view;
        AppDelegate delegate;
        delegate.attachTo(&view);
        LibrarySide library(view);
        QVERIFY(library.call(QStringLiteral("close")).isNotImplemented());
        // "open" goes from the host to the library; the library calling it on the host gets "not
        // implemented".
        QVERIFY(library.call(QLatin1String(openFileChannel::openMethod)).isNotImplemented());
    }

    void withoutDelegateReadyFails()
    {
        AppView view;
        LibrarySide library(view);
        // With no delegate attached to the view, even "ready" gets "not implemented".
        QVERIFY(library.call(QLatin1String(openFileChannel::readyMethod)).isNotImplemented());
    }

    void fileOpenEventIsAnOpenRequest()
    {
        AppView view;
        AppDelegate delegate;
        delegate.attachTo(&view);
        LibrarySide library(view);
        QFileOpenEvent event(QStringLiteral("/d/from-finder.pdf"));
        // The event goes to the application object; the delegate picks it up with no direct call
        // from the test.
        QCoreApplication::sendEvent(qApp, &event);
        QTRY_COMPARE(library.opened, QList<QStringList> {{"/d/from-finder.pdf"}});
    }
};

QTEST_MAIN(TestAppDelegate)
#include "tst_app_delegate.moc"
