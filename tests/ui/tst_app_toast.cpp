/*
 * Drives the toast helper against a real shown window and checks, through the visible ToastCard
 * widgets, how toasts are labelled, how long they last, how many stay, how equal messages merge,
 * how hover pauses them, how actions and clicks dismiss them, where cards sit and how the
 * optimistic coroutine helper reports success or failure. Every test starts from a fresh 1280×860
 * window with all toasts dismissed and the duration scale back at 1.0, so timings and card counts
 * do not leak between tests. Cards are found only as visible children of a window, sorted by y,
 * and told apart by their accessible name of kind word plus message.
 */
#include "pdf/user_error.h"
#include "widgets/app_toast.h"
#include "widgets/toast_layer.h"

#include <QAccessible>
#include <QApplication>
#include <QCoroTask>
#include <QEnterEvent>
#include <QPushButton>
#include <QTest>

using namespace papyrion;

namespace {

// The cards shown in window, top to bottom.
QList<ToastCard *> cardsIn(const QWidget &window)
{
    // Only visible cards count, so the helpers reflect what a user sees rather than every
    // ToastCard child still alive under the window.
    QList<ToastCard *> cards;
    for (ToastCard *card : window.findChildren<ToastCard *>()) {
        if (card->isVisible())
            cards.append(card);
    }
    // Sorting by y puts the topmost card at index 0; in these tests that is the oldest message
    // still shown.
    std::sort(cards.begin(), cards.end(),
        [](const ToastCard *a, const ToastCard *b) { return a->y() < b->y(); });
    return cards;
}

// Reduces each shown card to its accessible name, which the tests expect as the kind word, a full
// stop and a space, then the message, e.g. "Info. Saved".
QStringList labelsIn(const QWidget &window)
{
    QStringList labels;
    for (const ToastCard *card : cardsIn(window))
        labels.append(card->accessibleName());
    return labels;
}

// Sends a synthetic enter event 5 px inside the card's corner, in local, scene and global
// coordinates, so the card reacts as if the pointer rested on it without moving the real cursor.
void hover(QWidget *card)
{
    const QPointF inside(5, 5);
    QEnterEvent enter(inside, inside, card->mapToGlobal(inside));
    QApplication::sendEvent(card, &enter);
}

// A plain Leave event is enough to end the hover that hover() began.
void unhover(QWidget *card)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
}

// A coroutine that finishes at once without error; it serves as work that succeeds and is awaited
// first so a later throw happens inside a running coroutine.
QCoro::Task<> succeed()
{
    co_return;
}

} // namespace

class TestAppToast : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> window;

private Q_SLOTS:
    // Clears toasts left by an earlier test and resets the scale before creating the window, then
    // waits until it is exposed so sizes and positions are real.
    void init()
    {
        AppToast::dismissAll();
        AppToast::setDurationScale(1.0);
        window = std::make_unique<QWidget>();
        window->resize(1280, 860);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Toasts are dismissed while the window still exists, before reset deletes it and its child
    // cards.
    void cleanup()
    {
        AppToast::dismissAll();
        window.reset();
    }

    // Each row pairs a kind with its full duration at scale 1.0, its accessible name and role;
    // only error is announced as an alert message, the others as notifications.
    void kindsLastAndSpeak_data()
    {
        QTest::addColumn<ToastKind>("kind");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::newRow("success") << ToastKind::success << 3000 << "Success. Saved"
                                 << QAccessible::Notification;
        QTest::newRow("error") << ToastKind::error << 6000 << "Error. Saved"
                               << QAccessible::AlertMessage;
        QTest::newRow("warning") << ToastKind::warning << 5000 << "Warning. Saved"
                                 << QAccessible::Notification;
        QTest::newRow("info") << ToastKind::info << 4000 << "Info. Saved"
                              << QAccessible::Notification;
    }

    void kindsLastAndSpeak()
    {
        QFETCH(ToastKind, kind);
        QFETCH(int, durationMs);
        QFETCH(QString, label);
        QFETCH(QAccessible::Role, role);

        const int id = AppToast::show(window.get(), QStringLiteral("Saved"), kind);
        QVERIFY(id >= 0);
        const int remaining = AppToast::remainingTime(id);
        // The remaining time may be up to one second below the full duration to absorb the time
        // between show and this call; for error, 6000 ms, any value in 5001…6000 passes.
        QVERIFY2(remaining > durationMs - 1000 && remaining <= durationMs,
            qPrintable(QString::number(remaining)));
        const QList<ToastCard *> cards = cardsIn(*window);
        QCOMPARE(cards.size(), 1);
        // The label and role are read through the accessibility interface, as assistive tools see
        // them.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(cards.first());
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), label);
        QCOMPARE(accessible->role(), role);
    }

    void atMostFourNewestStay()
    {
        QList<int> ids;
        // Five info toasts are shown; only the last four may remain, top to bottom in order of
        // showing.
        for (int i = 1; i <= 5; ++i)
            ids.append(AppToast::info(window.get(), QStringLiteral("Message %1").arg(i)));
        QCOMPARE(labelsIn(*window),
            QStringList(
                {"Info. Message 2", "Info. Message 3", "Info. Message 4", "Info. Message 5"}));
        // The first toast, pushed out, no longer has a timer: remainingTime answers -1 for an id
        // that is gone.
        QCOMPARE(AppToast::remainingTime(ids.first()), -1);
        // Ids grow with each call, so a later toast has a larger id.
        for (int i = 1; i < ids.size(); ++i)
            QVERIFY(ids[i] > ids[i - 1]);
    }

    void equalMessagesShareACard()
    {
        const int first = AppToast::error(window.get(), QStringLiteral("Disk full."));
        ToastCard *card = cardsIn(*window).first();
        hover(card); // stops its timer
        // While hovered the timer is stopped, so remainingTime reports -1 even though the card is
        // still shown.
        QCOMPARE(AppToast::remainingTime(first), -1);

        // Same text and kind: a new id comes back but no new card appears; the old card is reused,
        // and both ids then report the same remaining time.
        const int second = AppToast::error(window.get(), QStringLiteral("Disk full."));
        QVERIFY(second != first);
        QCOMPARE(cardsIn(*window), QList<ToastCard *> {card});
        QVERIFY(AppToast::remainingTime(first) > 5000); // started again in full
        QCOMPARE(AppToast::remainingTime(second), AppToast::remainingTime(first));

        AppToast::warning(window.get(), QStringLiteral("Disk full.")); // other kind: own card
        QCOMPARE(cardsIn(*window).size(), 2);

        // Dismissing the second id removes the shared card, so dismissing the first afterwards
        // finds nothing to remove.
        AppToast::dismiss(second);
        QCOMPARE(labelsIn(*window), QStringList {"Warning. Disk full."});
        AppToast::dismiss(first); // already gone: nothing happens
        QCOMPARE(cardsIn(*window).size(), 1);
    }

    void restingPointerHoldsTheToast()
    {
        AppToast::setDurationScale(0.02); // info: 80 ms
        const int id = AppToast::info(window.get(), QStringLiteral("Saved"));
        ToastCard *card = cardsIn(*window).first();
        hover(card);
        // 300 ms is well past the scaled 80 ms, so the card still being there shows that hover
        // holds it.
        QTest::qWait(300);
        QCOMPARE(cardsIn(*window), QList<ToastCard *> {card});

        // On leave the timer runs again with time left, and the card goes within QTRY's wait.
        unhover(card);
        QVERIFY(AppToast::remainingTime(id) > 0);
        QTRY_VERIFY(cardsIn(*window).isEmpty());
        QCOMPARE(AppToast::remainingTime(id), -1);
    }

    void clickDismissesAndActionRuns()
    {
        int undone = 0;
        // The toast with an Undo action is shown first, so it sits at the top and its button is
        // the one found.
        const int withAction = AppToast::success(
            window.get(), QStringLiteral("Rotate page 3 — done"), [&undone] { ++undone; },
            QStringLiteral("Undo"));
        AppToast::info(window.get(), QStringLiteral("Saved"));
        QCOMPARE(cardsIn(*window).size(), 2);

        auto *undo = cardsIn(*window).first()->findChild<QPushButton *>();
        QVERIFY(undo);
        QCOMPARE(undo->text(), QStringLiteral("Undo"));
        // Clicking the action runs it once and also dismisses that toast.
        QTest::mouseClick(undo, Qt::LeftButton);
        QCOMPARE(undone, 1);
        QCOMPARE(AppToast::remainingTime(withAction), -1);
        QCOMPARE(labelsIn(*window), QStringList {"Info. Saved"});

        // A click anywhere on a card without an action dismisses it and runs nothing.
        QTest::mouseClick(cardsIn(*window).first(), Qt::LeftButton);
        QVERIFY(cardsIn(*window).isEmpty());
        QCOMPARE(undone, 1);
    }

    void mergedRequestDoesNotAttachItsAction()
    {
        AppToast::success(window.get(), QStringLiteral("Done"));
        // This request matches the shown one, so it merges into the existing card and its action
        // and Undo label are dropped.
        AppToast::success(
            window.get(), QStringLiteral("Done"), [] {}, QStringLiteral("Undo"));
        QVERIFY(!cardsIn(*window).first()->findChild<QPushButton *>());
    }

    void cardsStackUnderTheToolbar()
    {
        AppToast::info(window.get(), QStringLiteral("First"));
        // The sentence repeated twelve times is long enough to wrap inside the width cap.
        AppToast::error(window.get(), QStringLiteral("A long message that wraps. ").repeated(12));
        const QList<ToastCard *> cards = cardsIn(*window);
        QCOMPARE(cards.size(), 2);
        // The first card's top settles at y = 69 only once its slide-in animation ends, so QTRY
        // waits for it.
        QTRY_COMPARE(cards[0]->y(), 64 + 5); // once the slide-in is over
        // Each next card starts 1 + 2 × 5 = 11 px under the previous card's bottom;
        // geometry().bottom() is the last pixel row, hence the +1.
        QTRY_COMPARE(cards[1]->y(), cards[0]->geometry().bottom() + 1 + 2 * 5);
        QVERIFY(cards[1]->height() > cards[0]->height()); // wrapped, not cut
        // Cards are at most 460 px wide and centred horizontally, within a pixel of rounding.
        for (const ToastCard *card : cards) {
            QVERIFY(card->width() <= 460);
            QVERIFY(qAbs(card->geometry().center().x() - window->width() / 2) <= 1);
        }

        // In a 300 px window the cap no longer binds: cards take the width less 16 px on each
        // side, 268 px.
        window->resize(300, 500);
        QTRY_COMPARE(cardsIn(*window)[1]->width(), 300 - 2 * 16);
    }

    void noContextShowsNothing()
    {
        // Without a context widget nothing is shown and -1 comes back; dismissing -1 must then do
        // nothing.
        QCOMPARE(AppToast::error(nullptr, QStringLiteral("Lost")), -1);
        AppToast::dismiss(-1);
        QVERIFY(cardsIn(*window).isEmpty());
    }

    void anotherWindowTakesTheLayer()
    {
        AppToast::info(window.get(), QStringLiteral("One"));
        QWidget other;
        other.resize(800, 600);
        other.show();
        // Showing in a second window moves the whole stack there, earlier toast included, and
        // leaves the first window empty.
        AppToast::info(&other, QStringLiteral("Two"));
        QVERIFY(cardsIn(*window).isEmpty());
        QCOMPARE(labelsIn(other), QStringList({"Info. One", "Info. Two"}));
        // other lives on the stack, so its toasts are dismissed before it is destroyed at the end
        // of scope.
        AppToast::dismissAll();
    }

    void optimisticSuccess()
    {
        bool rolledBack = false;
        // waitFor runs the optimistic coroutine to completion; with work that succeeds it answers
        // true, the rollback never runs and the success toast carries the given message.
        const bool ok = QCoro::waitFor(AppToast::optimistic(
            window.get(), QStringLiteral("Saved"), succeed,
            [](const std::exception &e) { return QString::fromUtf8(e.what()); },
            [&rolledBack]() -> QCoro::Task<> {
                rolledBack = true;
                co_return;
            }));
        QVERIFY(ok);
        QVERIFY(!rolledBack);
        QCOMPARE(labelsIn(*window), QStringList {"Success. Saved"});
    }

    void optimisticFailureTakesItBack()
    {
        bool rolledBack = false;
        // The work throws after its await; the mapper turns the exception's what() into the error
        // toast text, the rollback runs and optimistic answers false.
        const bool ok = QCoro::waitFor(AppToast::optimistic(
            window.get(), QStringLiteral("Saved"),
            []() -> QCoro::Task<> {
                co_await succeed();
                throw UserError(QStringLiteral("The disk is full."));
            },
            [](const std::exception &e) {
                return QStringLiteral("Could not save: %1").arg(QString::fromUtf8(e.what()));
            },
            [&rolledBack]() -> QCoro::Task<> {
                rolledBack = true;
                co_return;
            }));
        QVERIFY(!ok);
        QVERIFY(rolledBack);
        QCOMPARE(labelsIn(*window), QStringList {"Error. Could not save: The disk is full."});
    }

    void optimisticFailureAfterTheWindowWent()
    {
        // The window leaves the unique_ptr because the work deletes it itself, leaving window
        // empty for cleanup.
        QWidget *doomed = window.release();
        const bool ok = QCoro::waitFor(AppToast::optimistic(
            doomed, QStringLiteral("Saved"),
            [doomed]() -> QCoro::Task<> {
                co_await succeed();
                delete doomed;
                throw UserError(QStringLiteral("The disk is full."));
            },
            [](const std::exception &e) { return QString::fromUtf8(e.what()); }, {}));
        QVERIFY(!ok);
        // With the context window deleted, no visible toast card may remain anywhere in the
        // application.
        for (QWidget *widget : QApplication::allWidgets())
            QVERIFY(!qobject_cast<ToastCard *>(widget) || !widget->isVisible());
    }
};

QTEST_MAIN(TestAppToast)
#include "tst_app_toast.moc"
