// The signature pad and the signature, stamp and certificate dialogs: what enables signing, how
// certificates are listed, chosen, created and deleted, and what each dialog answers.

#include "pdf/user_error.h"
#include "services/certificate_service.h"
#include "services/platform_words.h"
#include "services/stamp_presets.h"
#include "services/tools.h"
#include "widgets/app_toast.h"
#include "widgets/certificate_dialogs.h"
#include "widgets/certificate_tile.h"
#include "widgets/signature_dialog.h"
#include "widgets/signature_pad.h"
#include "widgets/stamp_dialog.h"
#include "widgets/theme.h"
#include "widgets/toast_layer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <memory>

using namespace papyrion;
using namespace std::chrono_literals;

namespace {

// Looks a child up by object name and type anywhere below parent, because findChild searches
// recursively by default. A missing child ends the whole test run through qFatal, so callers can
// dereference the result without checking it.
template<typename Widget> Widget *child(QObject *parent, const QString &name)
{
    auto *found = parent->findChild<Widget *>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

// Uses open() rather than exec(), so the dialog becomes window-modal and the call returns at once,
// leaving the test free to drive events. The result is whether the window got exposed within
// QTest's default wait.
bool shown(QDialog *dialog)
{
    dialog->open();
    return QTest::qWaitForWindowExposed(dialog);
}

// Builds an in-memory certificate whose validity ends daysLeft days from now; a negative daysLeft
// gives one that has already expired. Equal names give equal ids within a run, and the p12 path
// sits under a folder that is not meant to exist, so no key file stands behind it.
SigningCertificate certificate(const QString &name, qint64 daysLeft, bool inStore = false)
{
    const QDateTime now = QDateTime::currentDateTime();
    SigningCertificate made;
    // Formats the name's hash in base 16, padded on the left with '0' to 16 digits and cut to 16;
    // a hash of 0xabc, for example, becomes "0000000000000abc".
    made.id = QStringLiteral("%1").arg(qHash(name), 16, 16, QLatin1Char('0')).left(16);
    made.commonName = name;
    made.organisation = QStringLiteral("Acme");
    made.email = QStringLiteral("%1@example.com").arg(name.toLower());
    // An hour past the whole days, so that the count does not drop while the test runs.
    made.validTo = now.addDays(daysLeft).addSecs(daysLeft >= 0 ? 3600 : -3600);
    // The validity always spans 365 days ending at validTo, so a certificate with 200 days left
    // was issued 165 days ago.
    made.validFrom = made.validTo.addDays(-365);
    made.p12Path = QStringLiteral("/nonexistent/%1.p12").arg(made.id);
    // Only the certificate tile tests set this, to check the "stored" icon.
    made.inKeychain = inStore;
    return made;
}

// A certificate store in memory, standing in for the user's own store: what the dialogs ask of
// it and what it answers.
struct FakeStore
{
    // One record per create call, holding exactly what the dialog asked for, so the tests can
    // check the trimming, the days and the store choice.
    struct Creation
    {
        QString name, email, organisation;
        int days = 0;
        bool addToStore = false;
    };

    QList<SigningCertificate> certificates;
    QList<Creation> creations;
    QList<QString> removed;
    QString createFailure; // non-empty: create fails with this message
    // When this is non-empty, remove throws with this message before it records or removes
    // anything.
    QString removeFailure;
    std::chrono::milliseconds delay {0}; // how long list and create take

    // Hands out the three callbacks the dialogs use to list, create and remove. Each one captures
    // this, so the store must outlive every dialog given the source; the tests declare the store
    // before the dialog, so it is destroyed after it.
    CertificateSource source()
    {
        return {
            [this] { return list(this); },
            [this](QString name, QString email, QString organisation, int days, bool add) {
                return create(this, Creation {name, email, organisation, days, add});
            },
            [this](SigningCertificate gone) { return remove(this, gone); },
        };
    }

    // A static coroutine taking the store as an argument, so the coroutine frame holds its own
    // copy of the pointer and does not depend on the lambda that started it staying alive.
    static QCoro::Task<QList<SigningCertificate>> list(FakeStore *store)
    {
        // With a zero delay there is no sleep, so the list is ready without waiting on a timer;
        // the tests that check the loading state set a delay.
        if (store->delay > 0ms)
            co_await QCoro::sleepFor(store->delay);
        // A copy: QCoro moves from an lvalue handed to co_return.
        QList<SigningCertificate> listed = store->certificates;
        co_return listed;
    }

    static QCoro::Task<SigningCertificate> create(FakeStore *store, Creation creation)
    {
        // Recorded before the delay and before any failure, so a failed attempt still counts; the
        // failed-creation test therefore expects two records after one failure and one success.
        store->creations.append(creation);
        if (store->delay > 0ms)
            co_await QCoro::sleepFor(store->delay);
        // Thrown only after the delay, so the dialog stays busy for the whole delay before the
        // error reaches it, which is what lets the busy-state checks run.
        if (!store->createFailure.isEmpty())
            throw UserError(store->createFailure);
        // The requested days become the days left, and validFrom is then reset to now; the id
        // comes from the name, as in certificate().
        SigningCertificate made = certificate(creation.name, creation.days);
        made.validFrom = QDateTime::currentDateTime();
        // Kept last on purpose: the dialogs must choose it by identity, not by position.
        store->certificates.append(made);
        co_return made;
    }

    static QCoro::Task<> remove(FakeStore *store, SigningCertificate gone)
    {
        // Checked first, so a failing remove leaves both removed and certificates untouched, and
        // the list the dialog reloads stays the same.
        if (!store->removeFailure.isEmpty())
            throw UserError(store->removeFailure);
        store->removed.append(gone.id);
        // Removes every entry whose id matches, not only the first.
        store->certificates.removeIf(
            [&](const SigningCertificate &entry) { return entry.id == gone.id; });
        co_return;
    }
};

// The toasts shown in window, as spoken ("Success. Certificate deleted").
QStringList toastsIn(const QWidget &window)
{
    // Only toasts parented somewhere under window are found, which is why the toast checks parent
    // their dialogs to a real window.
    QStringList labels;
    for (const ToastCard *card : window.findChildren<ToastCard *>())
        labels.append(card->accessibleName());
    return labels;
}

// Darkness summed down each column of the image between rows top and bottom: for a horizontal
// line, its width in pixels.
QList<double> inkPerColumn(const QImage &image, int top, int bottom, int left, int right)
{
    // Columns run over [left, right) and rows over [top, bottom). A white pixel adds 0 and a black
    // one adds 1, so a column crossing a solid black line four pixels tall sums to 4.0, and
    // antialiased grey edge pixels add their share.
    QList<double> ink;
    for (int x = left; x < right; ++x) {
        double sum = 0;
        for (int y = top; y < bottom; ++y)
            sum += 1.0 - qGray(image.pixel(x, y)) / 255.0;
        ink.append(sum);
    }
    return ink;
}

// A horizontal stroke on the pad from x = 40 to 440 at height y, stepping by step pixels every
// msPerStep milliseconds of the events' clock.
void drawLine(SignaturePad *pad, int y, int step, int msPerStep)
{
    // The speed is step / msPerStep pixels per millisecond. A step of 2 every 40 ms makes 200
    // moves at 0.05 px/ms; a step of 20 every 1 ms makes 20 moves at 20 px/ms.
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(40, y));
    for (int x = 40 + step; x <= 440; x += step)
        QTest::mouseMove(pad, QPoint(x, y), msPerStep);
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(440, y), msPerStep);
}

} // namespace

// Drives the signature pad, the signature, create-certificate and manage-certificates dialogs, the
// certificate tile and the stamp dialog through real widget events. Most tests give the dialogs a
// FakeStore source and check both what the widgets show and what the store was asked. One test
// points a real CertificateService at a temporary data home instead.
class TestSignatureDialogs : public QObject
{
    Q_OBJECT

private:
    // Its path becomes XDG_DATA_HOME in initTestCase, so whatever is read or written under the
    // data home stays inside this folder and is deleted along with it; manageListsTheUserStore
    // writes its store files here.
    QTemporaryDir _dataHome;

private Q_SLOTS:
    // Runs once, before any test builds a CertificateService, so the environment variable is
    // already in place when the service looks for the user's store.
    void initTestCase()
    {
        QVERIFY(_dataHome.isValid());
        qputenv("XDG_DATA_HOME", _dataHome.path().toUtf8());
        // Without this, closing the last visible dialog could quit the application while later
        // tests still need the event loop.
        QApplication::setQuitOnLastWindowClosed(false);
        theme::apply();
    }

    // Runs after every test function, so no toast left over from one test is counted by toastsIn
    // in the next.
    void cleanup() { AppToast::dismissAll(); }

    // ---- Signature pad ----

    void padDrawsBlackOnWhiteWithinTheStrokeWidths()
    {
        // The pad is shown on its own, as a top-level window, at 480 by 200, so the PNG it exports
        // has exactly that size.
        SignaturePad pad;
        pad.resize(480, 200);
        pad.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pad));
        QVERIFY(pad.isEmpty());
        QSignalSpy finished(&pad, &SignaturePad::strokeFinished);

        drawLine(&pad, 50, 2, 40); // slow: 0.05 px/ms
        drawLine(&pad, 150, 20, 1); // fast: 20 px/ms
        QCOMPARE(finished.count(), 2);
        QVERIFY(!pad.isEmpty());

        QImage image;
        QVERIFY(image.loadFromData(pad.toPng(), "PNG"));
        QCOMPARE(image.size(), QSize(480, 200));
        // The background is opaque white, and the point midway between the two lines, at y 100,
        // stays untouched.
        QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(240, 100), qRgb(255, 255, 255));
        // Masking with 0xFFFFFF drops the alpha byte, so only the colour is compared with black.
        QCOMPARE(image.pixel(240, 50) & 0xFFFFFF, 0u); // the middle of a wide line is black

        // Antialiased edges spread a line over more rows, but its ink adds up to its width.
        const QList<double> slow = inkPerColumn(image, 30, 70, 60, 420);
        // Columns 60 to 420 leave out both line ends, at 40 and 440, where the round start and end
        // of a stroke could add ink.
        const QList<double> fast = inkPerColumn(image, 130, 170, 60, 420);
        // Every column of both lines must lie within the pad's stroke-width range, give or take
        // 0.35 px for antialiasing.
        for (const double width : slow + fast) {
            QVERIFY2(width >= SignaturePad::minimumStrokeWidth - 0.35
                    && width <= SignaturePad::maximumStrokeWidth + 0.35,
                qPrintable(QString::number(width)));
        }
        // The slow line must stay thick and the fast line thin throughout, so the width must
        // follow drawing speed rather than be fixed.
        QVERIFY(*std::min_element(slow.begin(), slow.end()) > 3.4);
        QVERIFY(*std::max_element(fast.begin(), fast.end()) < 2.1);

        pad.clear();
        QVERIFY(pad.isEmpty());
        // Even when empty, toImage renders at the pad's size, and every column of the blank image
        // must have zero ink.
        const QImage blank = pad.toImage();
        QCOMPARE(blank.size(), QSize(480, 200));
        QCOMPARE(inkPerColumn(blank, 0, 200, 0, 480), QList<double>(480, 0.0));
    }

    void padLeavesADotForATap()
    {
        SignaturePad pad;
        pad.resize(200, 100);
        pad.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pad));
        QSignalSpy finished(&pad, &SignaturePad::strokeFinished);
        // A press and release at one point, with no move in between, still finishes a stroke and
        // leaves ink.
        QTest::mouseClick(&pad, Qt::LeftButton, {}, QPoint(100, 50));
        QCOMPARE(finished.count(), 1);
        const QImage image = pad.toImage();
        QVERIFY(qGray(image.pixel(100, 50)) < 128);
        QCOMPARE(image.pixel(104, 50), qRgb(255, 255, 255)); // no wider than the widest stroke
    }

    // ---- Signature dialog ----

    void drawingEnablesUseSignatureAndClearDisablesIt()
    {
        // The store is empty, so this test only exercises drawing; sealing is never turned on.
        FakeStore store;
        SignatureDialog dialog(nullptr, store.source());
        QVERIFY(shown(&dialog));
        auto *apply = child<QPushButton>(&dialog, QStringLiteral("applyButton"));
        auto *pad = child<SignaturePad>(&dialog, QStringLiteral("signaturePad"));
        // The pad is sized to the dialog's own constants rather than to whatever space the layout
        // gives it.
        QCOMPARE(pad->size(), QSize(SignatureDialog::contentWidth, SignatureDialog::padHeight));
        QCOMPARE(apply->text(), QStringLiteral("Use signature"));
        QVERIFY(!apply->isEnabled());

        // A single click counts as drawing and is enough to enable the apply button.
        QTest::mouseClick(pad, Qt::LeftButton, {}, QPoint(30, 30));
        QVERIFY(apply->isEnabled());
        QTest::mouseClick(
            child<QPushButton>(&dialog, QStringLiteral("clearButton")), Qt::LeftButton);
        QVERIFY(!apply->isEnabled());
        QVERIFY(pad->isEmpty());

        // This line runs along y 100, so the exported image's pixel at (200, 100) lies on the
        // stroke.
        drawLine(pad, 100, 5, 10);
        QTest::mouseClick(apply, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Without sealing, the accepted request has no certificate and an empty reason, and only
        // the PNG of the pad.
        QVERIFY(dialog.request());
        QVERIFY(!dialog.request()->certificate);
        QCOMPARE(dialog.request()->reason, QString());
        QImage image;
        QVERIFY(image.loadFromData(dialog.request()->imageBytes, "PNG"));
        QCOMPARE(image.size(), pad->size());
        QVERIFY(qGray(image.pixel(200, 100)) < 128);
    }

    void sealSwitchWaitsForTheListAndChoosesTheNewestValid()
    {
        FakeStore store;
        // The 150 ms delay keeps the list pending after the dialog is shown, so the loading state
        // can be seen.
        store.delay = 150ms;
        // The first entry has already expired; the other two are valid, with 200 and 300 days
        // left, and the test expects the one named "Valid" to be chosen.
        store.certificates = {certificate(QStringLiteral("Expired Newest"), -3),
            certificate(QStringLiteral("Valid"), 200), certificate(QStringLiteral("Older"), 300)};
        SignatureDialog dialog(nullptr, store.source());
        QSignalSpy loaded(&dialog, &SignatureDialog::certificatesLoaded);
        QVERIFY(shown(&dialog));
        auto *sealSwitch = child<QCheckBox>(&dialog, QStringLiteral("sealSwitch"));
        QVERIFY(dialog.isLoadingCertificates());
        // The seal switch stays disabled until the list arrives.
        QVERIFY(!sealSwitch->isEnabled());

        // QSignalSpy::wait gives up after five seconds by default, and the QVERIFY then fails.
        QVERIFY(loaded.wait());
        QVERIFY(sealSwitch->isEnabled());
        // The chooser stays hidden until sealing is switched on.
        QVERIFY(!child<QWidget>(&dialog, QStringLiteral("certificateChooser"))->isVisible());
        sealSwitch->click();
        QVERIFY(child<QWidget>(&dialog, QStringLiteral("certificateChooser"))->isVisible());
        QVERIFY(!child<QWidget>(&dialog, QStringLiteral("noCertificateBox"))->isVisible());
        auto *box = child<QComboBox>(&dialog, QStringLiteral("certificateBox"));
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->currentText(), QStringLiteral("Valid"));
        QCOMPARE(dialog.selectedCertificate()->commonName, QStringLiteral("Valid"));
        QCOMPARE(child<QPushButton>(&dialog, QStringLiteral("applyButton"))->text(),
            QStringLiteral("Sign with certificate"));
    }

    void expiredCertificatesAreListedButCannotBeChosen()
    {
        FakeStore store;
        store.certificates
            = {certificate(QStringLiteral("Ann"), -1), certificate(QStringLiteral("Bob"), -400)};
        SignatureDialog dialog(nullptr, store.source());
        QVERIFY(shown(&dialog));
        QTRY_VERIFY(!dialog.isLoadingCertificates());
        child<QCheckBox>(&dialog, QStringLiteral("sealSwitch"))->click();
        // Drawing on the pad first means that only the missing certificate can be what keeps the
        // apply button disabled.
        QTest::mouseClick(
            child<SignaturePad>(&dialog, QStringLiteral("signaturePad")), Qt::LeftButton);

        auto *box = child<QComboBox>(&dialog, QStringLiteral("certificateBox"));
        QCOMPARE(box->count(), 2);
        // The item flags and colours are read through the combo box's model, so the test needs
        // that model to be a QStandardItemModel.
        const auto *model = qobject_cast<const QStandardItemModel *>(box->model());
        QVERIFY(model);
        for (int row = 0; row < 2; ++row) {
            const QStandardItem *item = model->item(row);
            QVERIFY(item->text().endsWith(QStringLiteral(" (expired)")));
            QVERIFY(!(item->flags() & Qt::ItemIsEnabled));
            QCOMPARE(item->foreground().color(), QColor::fromRgba(theme::error));
        }
        QCOMPARE(model->item(0)->text(), QStringLiteral("Ann (expired)"));
        // With every entry disabled, no index is chosen at all, not even the first.
        QCOMPARE(box->currentIndex(), -1);
        QVERIFY(!dialog.selectedCertificate());
        // Trying to pick one with the keyboard does not choose it either.
        box->setFocus();
        // The Down key moves a combo box to its next enabled item; with none enabled, the
        // selection stays empty.
        QTest::keyClick(box, Qt::Key_Down);
        QVERIFY(!dialog.selectedCertificate());
        QVERIFY(!child<QPushButton>(&dialog, QStringLiteral("applyButton"))->isEnabled());
    }

    void certificateCreatedFromTheDialogIsChosen()
    {
        FakeStore store;
        store.certificates = {certificate(QStringLiteral("Old"), 100)};
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The dialog is parented to a shown window so that its toast lands under that window,
        // where toastsIn can find it; it is allocated with new and deleted at the end of the test.
        auto *dialog = new SignatureDialog(&window, store.source());
        QVERIFY(shown(dialog));
        QTRY_VERIFY(!dialog->isLoadingCertificates());
        auto *sealSwitch = child<QCheckBox>(dialog, QStringLiteral("sealSwitch"));
        sealSwitch->click();
        // The only valid certificate is chosen as soon as sealing is switched on.
        QCOMPARE(dialog->selectedCertificate()->commonName, QStringLiteral("Old"));

        QTest::mouseClick(
            child<QPushButton>(dialog, QStringLiteral("createAnotherButton")), Qt::LeftButton);
        CreateCertificateDialog *create = nullptr;
        // The create dialog is a child of the signature dialog and may appear only after an
        // event-loop turn, so the test polls for it.
        QTRY_VERIFY((create = dialog->findChild<CreateCertificateDialog *>()) != nullptr);
        QTRY_VERIFY(create->isVisible());
        QTest::keyClicks(child<QLineEdit>(create, QStringLiteral("nameField")), "Dana Scully");
        QTest::mouseClick(
            child<QPushButton>(create, QStringLiteral("createButton")), Qt::LeftButton);

        // value_or keeps the polling safe while nothing is chosen yet, because dereferencing an
        // empty optional would be undefined.
        QTRY_COMPARE(dialog->selectedCertificate().value_or(SigningCertificate {}).commonName,
            QStringLiteral("Dana Scully"));
        QVERIFY(sealSwitch->isChecked());
        QCOMPARE(child<QComboBox>(dialog, QStringLiteral("certificateBox"))->currentText(),
            QStringLiteral("Dana Scully"));
        // Once creation succeeds, the create dialog no longer exists as a child; it is not merely
        // hidden.
        QVERIFY(!dialog->findChild<CreateCertificateDialog *>());
        // The toast is matched by the end of its accessible name, since the name begins with its
        // spoken kind.
        QTRY_COMPARE(toastsIn(window).size(), 1);
        QVERIFY(toastsIn(window).first().endsWith(
            QStringLiteral("Certificate for Dana Scully created")));
        delete dialog;
    }

    void createOneIsOfferedWithoutCertificates()
    {
        // An empty store makes the dialog offer the "create one" box instead of the chooser.
        FakeStore store;
        SignatureDialog dialog(nullptr, store.source());
        QVERIFY(shown(&dialog));
        QTRY_VERIFY(!dialog.isLoadingCertificates());
        child<QCheckBox>(&dialog, QStringLiteral("sealSwitch"))->click();
        QVERIFY(child<QWidget>(&dialog, QStringLiteral("noCertificateBox"))->isVisible());
        QVERIFY(!child<QWidget>(&dialog, QStringLiteral("certificateChooser"))->isVisible());

        QTest::mouseClick(
            child<QPushButton>(&dialog, QStringLiteral("createOneButton")), Qt::LeftButton);
        CreateCertificateDialog *create = nullptr;
        QTRY_VERIFY((create = dialog.findChild<CreateCertificateDialog *>()) != nullptr);
        QTest::keyClicks(child<QLineEdit>(create, QStringLiteral("nameField")), "Fox");
        QTest::mouseClick(
            child<QPushButton>(create, QStringLiteral("createButton")), Qt::LeftButton);
        // After creation, the chooser replaces the empty box and shows the new certificate as
        // chosen.
        QTRY_VERIFY(child<QWidget>(&dialog, QStringLiteral("certificateChooser"))->isVisible());
        QVERIFY(!child<QWidget>(&dialog, QStringLiteral("noCertificateBox"))->isVisible());
        QCOMPARE(dialog.selectedCertificate()->commonName, QStringLiteral("Fox"));
    }

    void reasonIsTrimmedAndOnlySentWhenSealing_data()
    {
        // In the sealing row, the typed reason must come back trimmed; in the drawn-only row, the
        // reason must be empty even though the field was filled.
        QTest::addColumn<bool>("seal");
        QTest::addColumn<QString>("reason");
        QTest::newRow("sealing") << true << "Approved by me";
        QTest::newRow("drawn only") << false << "";
    }

    void reasonIsTrimmedAndOnlySentWhenSealing()
    {
        QFETCH(bool, seal);
        QFETCH(QString, reason);
        FakeStore store;
        store.certificates = {certificate(QStringLiteral("Kim"), 100)};
        SignatureDialog dialog(nullptr, store.source());
        QVERIFY(shown(&dialog));
        QTRY_VERIFY(!dialog.isLoadingCertificates());
        auto *sealSwitch = child<QCheckBox>(&dialog, QStringLiteral("sealSwitch"));
        sealSwitch->click(); // on, to reach the field
        auto *field = child<QLineEdit>(&dialog, QStringLiteral("reasonField"));
        // The field opens with this default reason.
        QCOMPARE(field->text(), QStringLiteral("I approve this document."));
        // The leading spaces and the trailing space and tab check that the reason is trimmed on
        // both sides.
        field->setText(QStringLiteral("  Approved by me \t"));
        // Sealing is switched off again only after typing, so the text stays in the field and must
        // still be left out of the request.
        if (!seal)
            sealSwitch->click();
        // A click on the pad enables the apply button.
        QTest::mouseClick(
            child<SignaturePad>(&dialog, QStringLiteral("signaturePad")), Qt::LeftButton);
        QTest::mouseClick(
            child<QPushButton>(&dialog, QStringLiteral("applyButton")), Qt::LeftButton);

        QVERIFY(dialog.request());
        QCOMPARE(dialog.request()->reason, reason);
        QCOMPARE(dialog.request()->certificate.has_value(), seal);
        if (seal)
            QCOMPARE(dialog.request()->certificate->commonName, QStringLiteral("Kim"));
    }

    // ---- Create certificate ----

    void blankSignerNameIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        // Both an empty name and a name of only spaces must be refused.
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "   ";
    }

    void blankSignerNameIsRefused()
    {
        QFETCH(QString, name);
        FakeStore store;
        CreateCertificateDialog dialog(nullptr, store.source());
        QVERIFY(shown(&dialog));
        auto *nameField = child<QLineEdit>(&dialog, QStringLiteral("nameField"));
        // The name field gets focus when the dialog opens; the test polls because focus can arrive
        // after the window is exposed.
        QTRY_VERIFY(nameField->hasFocus());
        QTest::keyClicks(nameField, name);
        QTest::mouseClick(
            child<QPushButton>(&dialog, QStringLiteral("createButton")), Qt::LeftButton);
        QCOMPARE(
            dialog.error(), QStringLiteral("Enter the name that should appear as the signer."));
        QVERIFY(child<QLabel>(&dialog, QStringLiteral("errorLabel"))->isVisible());
        // The refusal happens before the store is asked, and the dialog stays open with no
        // certificate.
        QVERIFY(store.creations.isEmpty());
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.certificate());
    }

    void validityYears_data()
    {
        // The days expected are 365 per year, with no leap days: 2 years give 730, 1 gives 365 and
        // 10 give 3650.
        QTest::addColumn<int>("years"); // 0: left as it opens
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("days");
        QTest::newRow("default") << 0 << "Valid for 2 years" << 730;
        QTest::newRow("left end") << 1 << "Valid for 1 year" << 365;
        QTest::newRow("right end") << 10 << "Valid for 10 years" << 3650;
    }

    void validityYears()
    {
        QFETCH(int, years);
        QFETCH(QString, text);
        QFETCH(int, days);
        FakeStore store;
        CreateCertificateDialog dialog(nullptr, store.source());
        QVERIFY(shown(&dialog));
        auto *slider = child<QSlider>(&dialog, QStringLiteral("yearsSlider"));
        QCOMPARE(slider->minimum(), 1);
        QCOMPARE(slider->maximum(), 10);
        if (years != 0) {
            slider->setFocus();
            // Home and End move a slider to its minimum and maximum, here 1 and 10.
            QTest::keyClick(slider, years == 1 ? Qt::Key_Home : Qt::Key_End);
        }
        QCOMPARE(child<QLabel>(&dialog, QStringLiteral("validityLine"))->text(), text);

        // Each field is padded with spaces, to check that all three values are trimmed before
        // create is called.
        QTest::keyClicks(child<QLineEdit>(&dialog, QStringLiteral("nameField")), " Ann Lee ");
        QTest::keyClicks(child<QLineEdit>(&dialog, QStringLiteral("organisationField")), " Acme ");
        QTest::keyClicks(
            child<QLineEdit>(&dialog, QStringLiteral("emailField")), " ann@acme.test ");
        QTest::mouseClick(
            child<QPushButton>(&dialog, QStringLiteral("createButton")), Qt::LeftButton);
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(store.creations.size(), 1);
        const FakeStore::Creation &asked = store.creations.first();
        QCOMPARE(asked.days, days);
        QCOMPARE(asked.name, QStringLiteral("Ann Lee"));
        QCOMPARE(asked.organisation, QStringLiteral("Acme"));
        QCOMPARE(asked.email, QStringLiteral("ann@acme.test"));
        QVERIFY(asked.addToStore); // on unless the user takes it off
        QCOMPARE(dialog.certificate()->commonName, QStringLiteral("Ann Lee"));
    }

    void addToStoreWordsAndChoice()
    {
        FakeStore store;
        CreateCertificateDialog dialog(nullptr, store.source());
        QVERIFY(shown(&dialog));
        auto *box = child<QCheckBox>(&dialog, QStringLiteral("addToStoreBox"));
        // The label and its subtitle come from the platform's own words for its identity store.
        QCOMPARE(box->text(), QStringLiteral("Add to my ") + identityStoreWord());
        QCOMPARE(child<QLabel>(&dialog, QStringLiteral("addToStoreSubtitle"))->text(),
            identityStoreBenefit());
        // The box starts checked, as validityYears shows, so one click turns it off.
        box->click();
        QTest::keyClicks(child<QLineEdit>(&dialog, QStringLiteral("nameField")), "Ann");
        QTest::mouseClick(
            child<QPushButton>(&dialog, QStringLiteral("createButton")), Qt::LeftButton);
        // Create runs asynchronously, so the test polls until the store has been asked.
        QTRY_COMPARE(store.creations.size(), 1);
        QVERIFY(!store.creations.first().addToStore);
    }

    void failedCreationShowsTheSentenceAndEnablesTheForm()
    {
        FakeStore store;
        // The 200 ms delay holds the dialog busy long enough for the busy state to be inspected.
        store.delay = 200ms;
        // The message carries an "Exception: " prefix, and the dialog is expected to show the
        // sentence without it.
        store.createFailure = QStringLiteral("Exception: openssl req failed: bad subject");
        CreateCertificateDialog dialog(nullptr, store.source());
        QVERIFY(shown(&dialog));
        auto *name = child<QLineEdit>(&dialog, QStringLiteral("nameField"));
        auto *create = child<QPushButton>(&dialog, QStringLiteral("createButton"));
        auto *cancel = child<QPushButton>(&dialog, QStringLiteral("cancelButton"));
        auto *slider = child<QSlider>(&dialog, QStringLiteral("yearsSlider"));
        QTest::keyClicks(name, "Ann");
        QTest::mouseClick(create, Qt::LeftButton);

        // Busy: the whole form waits, and the button spins instead of reading "Create".
        QVERIFY(dialog.isBusy());
        for (QWidget *widget : std::initializer_list<QWidget *> {name, create, cancel, slider})
            QVERIFY(!widget->isEnabled());
        QVERIFY(child<QWidget>(&dialog, QStringLiteral("createSpinner"))->isVisible());
        // While busy, the button's text is empty and the spinner shows in its place.
        QCOMPARE(create->text(), QString());

        QTRY_VERIFY(!dialog.isBusy());
        QCOMPARE(dialog.error(), QStringLiteral("openssl req failed: bad subject"));
        for (QWidget *widget : std::initializer_list<QWidget *> {name, create, cancel, slider})
            QVERIFY(widget->isEnabled());
        QCOMPARE(create->text(), QStringLiteral("Create"));
        QVERIFY(!child<QWidget>(&dialog, QStringLiteral("createSpinner"))->isVisible());
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.certificate());

        // Another try goes through and clears the message while it runs.
        store.createFailure.clear();
        QTest::mouseClick(create, Qt::LeftButton);
        // The old message disappears as soon as the retry starts, before that attempt ends.
        QCOMPARE(dialog.error(), QString());
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
        // Two records, because the failed attempt was recorded as well.
        QCOMPARE(store.creations.size(), 2);
    }

    // ---- Certificate tile ----

    void tileValidityLine_data()
    {
        QTest::addColumn<int>("daysLeft");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QRgb>("color");
        QTest::addColumn<QString>("icon");
        // Fewer than 30 days left adds a warning prefix and the expiring-soon colour; 30 days is
        // the first count shown plainly.
        QTest::newRow("29 days") << 29 << "Expires in 29 days · "
                                 << CertificateTile::expiringSoonColor << "validIcon";
        QTest::newRow("1 day") << 1 << "Expires in 1 day · " << CertificateTile::expiringSoonColor
                               << "validIcon";
        QTest::newRow("30 days") << 30 << "" << theme::onSurfaceVariant << "validIcon";
        // An expired certificate gets the error colour and a different icon.
        QTest::newRow("expired") << -2 << "Expired · " << theme::error << "expiredIcon";
    }

    void tileValidityLine()
    {
        QFETCH(int, daysLeft);
        QFETCH(QString, prefix);
        QFETCH(QRgb, color);
        QFETCH(QString, icon);
        const SigningCertificate shownCertificate = certificate(QStringLiteral("Ann"), daysLeft);
        // The tile is never shown; its labels are read straight after construction.
        CertificateTile tile(shownCertificate);
        auto *line = child<QLabel>(&tile, QStringLiteral("validityLine"));
        QCOMPARE(line->text(), prefix + shownCertificate.validityLabel());
        // The colour is read from the label's palette, under its WindowText role.
        QCOMPARE(line->palette().color(QPalette::WindowText), QColor::fromRgba(color));
        // Valid and expired tiles carry icons with different object names, so the test only needs
        // to find the expected one.
        QVERIFY(tile.findChild<QLabel *>(icon));
        QCOMPARE(child<QLabel>(&tile, QStringLiteral("titleLine"))->text(), QStringLiteral("Ann"));
        QCOMPARE(child<QLabel>(&tile, QStringLiteral("subtitleLine"))->text(),
            QStringLiteral("Acme · ann@example.com"));
    }

    void tileShowsTheStoreKeyAndAsksToDelete()
    {
        // A certificate that is also in the identity store shows a key icon, with a tooltip naming
        // the store.
        CertificateTile inStore(certificate(QStringLiteral("Ann"), 100, true));
        QCOMPARE(child<QLabel>(&inStore, QStringLiteral("storedIcon"))->toolTip(),
            QStringLiteral("Also stored in your ") + identityStoreWord());
        auto *remove = child<QToolButton>(&inStore, QStringLiteral("deleteButton"));
        QCOMPARE(remove->toolTip(), QStringLiteral("Delete"));
        QSignalSpy asked(&inStore, &CertificateTile::deleteRequested);
        remove->click();
        // One click on the delete button emits exactly one delete request, and the tile deletes
        // nothing itself.
        QCOMPARE(asked.count(), 1);

        CertificateTile notInStore(certificate(QStringLiteral("Bob"), 100, false));
        QVERIFY(!notInStore.findChild<QLabel *>(QStringLiteral("storedIcon")));
    }

    // ---- Manage certificates ----

    void manageShowsTheEmptyState()
    {
        FakeStore store;
        // The 100 ms delay keeps the loading page current long enough to be seen.
        store.delay = 100ms;
        ManageCertificatesDialog dialog(nullptr, store.source());
        QSignalSpy reloaded(&dialog, &ManageCertificatesDialog::reloaded);
        QVERIFY(shown(&dialog));
        auto *pages = child<QStackedWidget>(&dialog, QStringLiteral("pages"));
        // The page stack has a fixed size, so switching between loading, empty and list pages does
        // not resize the dialog.
        QCOMPARE(pages->size(), QSize(540, 400));
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("loadingPage"));
        QVERIFY(reloaded.wait());
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("emptyPage"));
        QCOMPARE(child<QLabel>(&dialog, QStringLiteral("emptyTitle"))->text(),
            QStringLiteral("No signing certificates yet"));
        // The empty text is held to a fixed width.
        QCOMPARE(child<QLabel>(&dialog, QStringLiteral("emptyText"))->width(), 360);
    }

    void manageDeletesOnlyAfterConfirmation()
    {
        FakeStore store;
        store.certificates
            = {certificate(QStringLiteral("Ann"), 100), certificate(QStringLiteral("Bob"), 5)};
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The dialog is parented to a shown window so that its confirmation dialog and its toast
        // land where the test looks for them.
        auto *dialog = new ManageCertificatesDialog(&window, store.source());
        QSignalSpy reloaded(dialog, &ManageCertificatesDialog::reloaded);
        QVERIFY(shown(dialog));
        QTRY_VERIFY(!dialog->isLoading());
        // Ann's id is read now, because deleting her changes store.certificates.
        const QString annId = store.certificates.first().id;
        // Tiles are looked up again on every call, since a reload can rebuild them.
        const auto tiles = [dialog] { return dialog->findChildren<CertificateTile *>(); };
        QCOMPARE(tiles().size(), 2);
        QCOMPARE(
            child<QStackedWidget>(dialog, QStringLiteral("pages"))->currentWidget()->objectName(),
            QStringLiteral("listPage"));

        // Clicks delete on the tile with this name, then waits, five seconds at most by default,
        // for the confirmation dialog to exist and be visible. It returns nullptr on a timeout, so
        // the following QVERIFY fails instead of the test crashing.
        const auto askToDelete = [&](const QString &name) -> QDialog * {
            for (CertificateTile *tile : tiles()) {
                if (tile->certificate().commonName == name)
                    child<QToolButton>(tile, QStringLiteral("deleteButton"))->click();
            }
            QDialog *confirm = nullptr;
            if (!QTest::qWaitFor([&] {
                    confirm
                        = dialog->findChild<QDialog *>(QStringLiteral("deleteCertificateDialog"));
                    return confirm && confirm->isVisible();
                }))
                return nullptr;
            return confirm;
        };

        // "Cancel" keeps the certificate.
        QDialog *confirm = askToDelete(QStringLiteral("Ann"));
        QVERIFY(confirm);
        QCOMPARE(confirm->windowTitle(), QStringLiteral("Delete this certificate?"));
        QCOMPARE(child<QLabel>(confirm, QStringLiteral("message"))->text(),
            QStringLiteral("Documents already signed with \"Ann\" stay valid, but you will not be "
                           "able to sign anything else with it. This cannot be undone."));
        QCOMPARE(child<QPushButton>(confirm, QStringLiteral("confirmDeleteButton"))->text(),
            QStringLiteral("Delete"));
        child<QPushButton>(confirm, QStringLiteral("cancelButton"))->click();
        // Cancelling must destroy the confirmation dialog, not just hide it, since the test checks
        // that it can no longer be found.
        QTRY_VERIFY(!dialog->findChild<QDialog *>(QStringLiteral("deleteCertificateDialog")));
        QVERIFY(store.removed.isEmpty());

        // "Delete" removes it, says so and shows the list again.
        const int reloadsBefore = reloaded.count();
        confirm = askToDelete(QStringLiteral("Ann"));
        QVERIFY(confirm);
        child<QPushButton>(confirm, QStringLiteral("confirmDeleteButton"))->click();
        QTRY_COMPARE(reloaded.count(), reloadsBefore + 1);
        QCOMPARE(store.removed, QList<QString> {annId});
        QCOMPARE(tiles().size(), 1);
        QCOMPARE(tiles().first()->certificate().commonName, QStringLiteral("Bob"));
        QCOMPARE(toastsIn(window).size(), 1);
        QVERIFY(toastsIn(window).first().endsWith(QStringLiteral("Certificate deleted")));

        // A failed delete shows nothing and keeps the list.
        AppToast::dismissAll();
        store.removeFailure = QStringLiteral("The file is locked.");
        // A failing delete must cause no reload at all.
        const int reloadsThen = reloaded.count();
        confirm = askToDelete(QStringLiteral("Bob"));
        QVERIFY(confirm);
        child<QPushButton>(confirm, QStringLiteral("confirmDeleteButton"))->click();
        QTRY_VERIFY(!dialog->findChild<QDialog *>(QStringLiteral("deleteCertificateDialog")));
        // Fifty more milliseconds give any late reload or toast a chance to appear before the test
        // checks that none did.
        QTest::qWait(50);
        QCOMPARE(reloaded.count(), reloadsThen);
        QCOMPARE(tiles().size(), 1);
        QVERIFY(toastsIn(window).isEmpty());
        delete dialog;
    }

    // Escape while the certificate is being made does not drop it: the dialog waits, and the
    // list shows the certificate as soon as it exists.
    void manageCreatesAndShowsTheNewCertificate()
    {
        FakeStore store;
        // The 200 ms delay keeps the create dialog busy while Escape is pressed.
        store.delay = 200ms;
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *dialog = new ManageCertificatesDialog(&window, store.source());
        QVERIFY(shown(dialog));
        QTRY_VERIFY(!dialog->isLoading());
        QTest::mouseClick(
            child<QPushButton>(dialog, QStringLiteral("createButton")), Qt::LeftButton);
        CreateCertificateDialog *create = nullptr;
        QTRY_VERIFY((create = dialog->findChild<CreateCertificateDialog *>()) != nullptr);
        QTest::keyClicks(child<QLineEdit>(create, QStringLiteral("nameField")), "Ann");
        QTest::mouseClick(
            child<QPushButton>(create, QStringLiteral("createButton")), Qt::LeftButton);
        // The dialog is busy straight after the click, because the store records the request and
        // then sleeps.
        QVERIFY(create->isBusy());
        // Escape would normally reject a QDialog; the dialog must stay open until creation ends.
        QTest::keyClick(create, Qt::Key_Escape);
        QVERIFY(create->isVisible());
        // The new tile appears only once the store has finished creating and the list has been
        // fetched again.
        QTRY_COMPARE(dialog->findChildren<CertificateTile *>().size(), 1);
        QTRY_COMPARE(toastsIn(window).size(), 1);
        QVERIFY(toastsIn(window).first().endsWith(QStringLiteral("Certificate for Ann created")));
        delete dialog;
    }

    // The certificate service's source is the user's store folder under XDG_DATA_HOME.
    void manageListsTheUserStore()
    {
        // The test writes the store's files itself, under the temporary data home: an empty .p12
        // file and a certificates.json index that points to it.
        const QString folder = _dataHome.filePath(QStringLiteral("Papyrion/certificates"));
        QVERIFY(QDir().mkpath(folder));
        const QString p12 = folder + QStringLiteral("/0123456789abcdef.p12");
        QFile file(p12);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QFile index(folder + QStringLiteral("/certificates.json"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        // One entry, with no organisation or email and not in the identity store, whose validity
        // ends far ahead of any test run.
        index.write(QStringLiteral("[\n"
                                   "  {\n"
                                   "    \"id\": \"0123456789abcdef\",\n"
                                   "    \"commonName\": \"Store Owner\",\n"
                                   "    \"organisation\": \"\",\n"
                                   "    \"email\": \"\",\n"
                                   "    \"validFrom\": \"2025-01-02T03:04:05.678\",\n"
                                   "    \"validTo\": \"2099-01-02T03:04:05.678\",\n"
                                   "    \"p12Path\": \"%1\",\n"
                                   "    \"inKeychain\": false\n"
                                   "  }\n"
                                   "]\n")
                        .arg(p12)
                        .toUtf8());
        index.close();

        // The real service is built on a Tools object and wrapped as a source through a shared
        // pointer.
        Tools tools;
        ManageCertificatesDialog dialog(
            nullptr, CertificateSource::of(std::make_shared<CertificateService>(tools)));
        QVERIFY(shown(&dialog));
        QTRY_VERIFY(!dialog.isLoading());
        // The dialog's certificates() must agree with the one tile shown.
        QCOMPARE(dialog.certificates().size(), 1);
        QCOMPARE(dialog.findChildren<CertificateTile *>().size(), 1);
        QCOMPARE(dialog.certificates().first().commonName, QStringLiteral("Store Owner"));
    }

    // ---- Stamp dialog ----

    void stampGridShowsThePresetsInOrder()
    {
        StampDialog dialog;
        QVERIFY(shown(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose a stamp"));
        QList<StampCell *> cells = dialog.findChildren<StampCell *>();
        // There are thirteen preset cells. findChildren does not return them in layout order, so
        // they are sorted top to bottom and then left to right.
        QCOMPARE(cells.size(), 13);
        std::sort(cells.begin(), cells.end(), [](const StampCell *a, const StampCell *b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
        });
        const QList<StampPreset> &presets = stampPresets();
        for (int i = 0; i < cells.size(); ++i) {
            QCOMPARE(cells[i]->preset().label, presets[i].label);
            // Cell i shares its x with cell i % 3 and its y with the first cell of its row, i / 3
            // * 3, which means three cells to a row; cell 7, for example, lines up with cells 1
            // and 6.
            QCOMPARE(cells[i]->x(), cells[i % 3]->x()); // three to a row
            QCOMPARE(cells[i]->y(), cells[(i / 3) * 3]->y());
            // Each cell is 1.9 times as wide as it is tall, give or take 0.03.
            QVERIFY(qAbs(double(cells[i]->width()) / cells[i]->height() - 1.9) < 0.03);
        }
        // geometry().right() is x + width - 1, hence the extra 1: the gap between columns, and
        // between rows below, is 12 px.
        QCOMPARE(cells[1]->x() - cells[0]->geometry().right() - 1, 12);
        QCOMPARE(cells[3]->y() - cells[0]->geometry().bottom() - 1, 12);
    }

    void stampChosenByClickOrKey_data()
    {
        QTest::addColumn<int>("index");
        // The key column holds an int, so it is cast back to Qt::Key when pressed.
        QTest::addColumn<int>("key"); // 0: a click
        QTest::newRow("click APPROVED") << 0 << 0;
        QTest::newRow("click ORIGINAL") << 12 << 0;
        QTest::newRow("Enter on VOID") << 6 << int(Qt::Key_Return);
        QTest::newRow("Space on SIGNED") << 11 << int(Qt::Key_Space);
    }

    void stampChosenByClickOrKey()
    {
        QFETCH(int, index);
        QFETCH(int, key);
        StampDialog dialog;
        QVERIFY(shown(&dialog));
        StampCell *cell = nullptr;
        // The cell is found by its preset's label rather than by its position among the children.
        for (StampCell *candidate : dialog.findChildren<StampCell *>()) {
            if (candidate->preset().label == stampPresets()[index].label)
                cell = candidate;
        }
        QVERIFY(cell);
        if (key == 0) {
            QTest::mouseClick(cell, Qt::LeftButton);
        } else {
            // Tab focus is required, so the cells can be reached from the keyboard.
            QVERIFY(cell->focusPolicy() & Qt::TabFocus);
            cell->setFocus();
            QTest::keyClick(cell, Qt::Key(key));
        }
        // The test polls, because the dialog may accept only after an event-loop turn.
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.preset());
        // The answer must carry both the label and the colour of the chosen preset.
        QCOMPARE(dialog.preset()->label, stampPresets()[index].label);
        QCOMPARE(dialog.preset()->color, stampPresets()[index].color);
    }

    void stampCancelAnswersNothing()
    {
        StampDialog dialog;
        QVERIFY(shown(&dialog));
        QTest::mouseClick(
            child<QPushButton>(&dialog, QStringLiteral("cancelButton")), Qt::LeftButton);
        // Cancelling rejects the dialog and leaves no preset chosen.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.preset());
    }
};

// QTEST_MAIN creates the application object and runs every private slot in order. The .moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSignatureDialogs)
#include "tst_signature_dialogs.moc"
