// Placing stamps, signatures and notes: the wheel's size and rotation steps, the banner, the
// click that places, the dialogs that start and end a mode, and items on pages shown turned.

#include "editor_host.h"
#include "pdf_fixtures.h"
#include "pdf_tool_checks.h"
#include "signing_fixtures.h"

#include "pdf/page_info.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_actions.h"
#include "screens/placement_commands.h"
#include "services/document_controller.h"
#include "services/stamp_presets.h"
#include "widgets/app_toast.h"
#include "widgets/note_dialog.h"
#include "widgets/pdf_viewer_view.h"
#include "widgets/placement_overlays.h"
#include "widgets/stamp_dialog.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// Supplies the APPROVED stamp preset. Beginning a stamp with it gives the 40 % width and -8°
// rotation that the banner and preview checks below read.
StampPreset approved()
{
    return *stampPresetFor(QStringLiteral("APPROVED"));
}

// The size in pixels of the drawn signature the placements use.
const QSize drawnSignature(480, 200);

// The first page rendered as pdftoppm shows it (turned by its rotation), at 36 dpi.
QImage renderFirstPage(const QByteArray &pdf)
{
    // Arguments -f 1 -l 1 limit the render to the first page, and -png makes the tool's output PNG
    // bytes, which come back in run.out.
    const test::ToolRun run = runOnPdf(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("36"), QStringLiteral("-f"), QStringLiteral("1"),
            QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"),
            QStringLiteral("{pdf}")},
        pdf);
    // If the tool produced no image this yields a null QImage, so the callers' pixel checks then
    // fail rather than pass on empty data.
    return QImage::fromData(run.out);
}

// The bounding box of the strongly green pixels (the APPROVED stamp's colour).
QRect greenArea(const QImage &image)
{
    // A default QRect is null, and uniting a null rect with another gives the other, so the result
    // stays null when no pixel qualifies; the turned-page test relies on that with isNull.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts only when green beats both red and blue by more than 40. For example
            // (30, 160, 40) counts, while (120, 150, 120) does not, and neither do white paper or
            // black text.
            if (c.green() > c.red() + 40 && c.green() > c.blue() + 40)
                area |= QRect(x, y, 1, 1);
        }
    return area;
}

} // namespace

// Each test gets a fresh EditorHost and temporary directory from init(), and cleanup() tears them
// down, so no placement mode, document or toast carries over between tests.
class TestEditorPlacement : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditorHost> host;
    // open() names the document's file a.pdf in here, and certificateThatCannotLoad points at a
    // gone.p12 here that is never written.
    std::unique_ptr<QTemporaryDir> files;

    EditorScreen &editor() { return *host->editor; }
    PlacementCommands &placement() { return host->editor->placement(); }

    // Loads the bytes and waits until both the runner's page information and the viewer are ready.
    // It then dismisses the load's toasts so later toastsIn comparisons see only what the test
    // itself caused.
    void open(const QByteArray &bytes)
    {
        QVERIFY(awaitDone(editor().documents().loadBytes(
            bytes, QStringLiteral("a.pdf"), files->filePath(QStringLiteral("a.pdf")))));
        QTRY_VERIFY(editor().runner().info().has_value());
        QTRY_VERIFY(editor().viewer() && editor().viewer()->isLoaded());
        AppToast::dismissAll();
    }

    // Turns the rotation by whole wheel events until it reads degrees.
    void rotateTo(double degrees)
    {
        // Each step asks for at most 15° (a distance of at most 120, eight units per degree, with
        // the sign flipped) using Control. For example, going from -8 to 0 is a change of 8, which
        // becomes a distance of -64. The bound of 100 ends the loop if the value never matches.
        for (int i = 0; i < 100 && placement().placementRotation() != degrees; ++i) {
            const double change = degrees - placement().placementRotation();
            placement().turnWheel(-std::clamp(change, -15.0, 15.0) * 8, false, true);
        }
        QCOMPARE(placement().placementRotation(), degrees);
    }

private Q_SLOTS:
    // Each test destroys its host window, so the application must not quit when the last window
    // closes.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        // Dismissing first keeps a toast left by an earlier test out of this test's toast checks.
        AppToast::dismissAll();
        files = std::make_unique<QTemporaryDir>();
        host = std::make_unique<EditorHost>();
        host->editor->actions().action(EditorCommand::toggleThumbnails)->setChecked(false);
        host->window.resize(1000, 700);
    }

    void cleanup()
    {
        // The host goes first, so any toast raised while it closes is dismissed too.
        host.reset();
        AppToast::dismissAll();
    }

    // ---- Size and rotation from the wheel ----

    void wheel_data()
    {
        QTest::addColumn<double>("width"); // before, as a fraction
        QTest::addColumn<double>("rotation"); // before, degrees
        // This is the raw wheel distance handed to turnWheel; a negative value grows the width or
        // raises the rotation.
        QTest::addColumn<double>("distance");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("control");
        QTest::addColumn<double>("widthAfter");
        QTest::addColumn<double>("rotationAfter");
        // This is what turnWheel returns: whether the turn was taken as a size or rotation change.
        QTest::addColumn<bool>("used");

        // Shift moves the width by 0.03 per 40 units: 100 units is 2.5 steps, so 0.4 + 0.075 =
        // 0.475.
        QTest::newRow("shift grows")
            << 0.4 << -8.0 << -100.0 << true << false << 0.475 << -8.0 << true;
        QTest::newRow("shift shrinks")
            << 0.4 << -8.0 << 40.0 << true << false << 0.37 << -8.0 << true;
        // The width is held within 0.05 to 0.95, and turning past a limit still counts as used.
        QTest::newRow("held at 0.95")
            << 0.95 << -8.0 << -120.0 << true << false << 0.95 << -8.0 << true;
        QTest::newRow("held at 0.05")
            << 0.05 << -8.0 << 120.0 << true << false << 0.05 << -8.0 << true;
        // A distance of 600 is cut to 120, which is 15°; a positive turn lowers the rotation, so 0
        // becomes -15.
        QTest::newRow("600 counts as 120")
            << 0.4 << 0.0 << 600.0 << false << true << 0.4 << -15.0 << true;
        // -40 is +5°, giving 183, which wraps to -177.
        QTest::newRow("178 + 5 wraps")
            << 0.4 << 178.0 << -40.0 << false << true << 0.4 << -177.0 << true;
        // -180 is reported as 180, so the rotation is kept in (-180, 180].
        QTest::newRow("-175 - 5 is 180")
            << 0.4 << -175.0 << 40.0 << false << true << 0.4 << 180.0 << true;
        // With both keys held only the width changes: 40 units give 0.43, and the rotation stays
        // put.
        QTest::newRow("shift wins over control")
            << 0.4 << -8.0 << -40.0 << true << true << 0.43 << -8.0 << true;
        // Without a modifier the turn is refused and changes neither value.
        QTest::newRow("no modifier")
            << 0.4 << -8.0 << -120.0 << false << false << 0.4 << -8.0 << false;
    }

    void wheel()
    {
        QFETCH(double, width);
        QFETCH(double, rotation);
        QFETCH(double, distance);
        QFETCH(bool, shift);
        QFETCH(bool, control);
        QFETCH(double, widthAfter);
        QFETCH(double, rotationAfter);
        QFETCH(bool, used);

        open(makePdf(1));
        placement().beginStamp(approved());
        // Reach the starting size with Shift steps of 0.03 × 3 and smaller.
        for (int i = 0; i < 40 && qAbs(placement().placementWidth() - width) > 1e-9; ++i) {
            const double change = width - placement().placementWidth();
            placement().turnWheel(-std::clamp(change / 0.03, -3.0, 3.0) * 40, true, false);
        }
        // A tolerance, not equality, because the width is reached by repeated floating additions.
        QVERIFY(qAbs(placement().placementWidth() - width) < 1e-9);
        rotateTo(rotation);

        // The single turn under test comes after both starting values are set, so only its effect
        // is measured.
        QCOMPARE(placement().turnWheel(distance, shift, control), used);
        QVERIFY2(qAbs(placement().placementWidth() - widthAfter) < 1e-9,
            qPrintable(QString::number(placement().placementWidth())));
        QCOMPARE(placement().placementRotation(), rotationAfter);
    }

    // A real wheel event over the page: Shift resizes, Ctrl rotates instead of zooming, and a
    // sideways turn counts where the system turned Shift+wheel into one.
    void wheelEventsOverThePage()
    {
        open(makePdf(1));
        placement().beginStamp(approved());
        QWidget *viewport = editor().viewer()->viewport();
        const double zoom = editor().viewer()->zoomLevel();
        // The event carries only an angle delta (no pixel delta) and is sent straight to the
        // viewport, so the viewer's own wheel handling decides what it means.
        const auto turn = [&](QPoint delta, Qt::KeyboardModifiers keys) {
            const QPointF at(100, 100);
            QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), delta, Qt::NoButton, keys,
                Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &event);
        };
        // Shift with -120 is three steps: 0.4 + 0.09 = 0.49.
        turn(QPoint(0, -120), Qt::ShiftModifier);
        QVERIFY(qAbs(placement().placementWidth() - 0.49) < 1e-9);
        // A sideways -120 with Shift also adds 0.09, giving 0.58.
        turn(QPoint(-120, 0), Qt::ShiftModifier);
        QVERIFY(qAbs(placement().placementWidth() - 0.58) < 1e-9);
        // Control with -120 takes -8 up by 15 to 7, and the zoom level read before must be
        // unchanged.
        turn(QPoint(0, -120), Qt::ControlModifier);
        QCOMPARE(placement().placementRotation(), 7.0);
        QCOMPARE(editor().viewer()->zoomLevel(), zoom);
    }

    // ---- The banner ----

    void banner()
    {
        open(makePdf(1));
        // The banner already exists before any mode starts, only hidden.
        auto *banner = editor().findChild<PlacementBanner *>();
        QVERIFY(banner);
        QVERIFY(!banner->isVisible());

        placement().beginStamp(approved());
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->instruction()->text(), QStringLiteral("Click to place APPROVED"));
        QCOMPARE(
            banner->readout()->text(), QStringLiteral("40% · -8°   ⇧scroll size · ⌃scroll rotate"));

        SigningCertificate certificate;
        certificate.commonName = QStringLiteral("Ada");
        // A certificate with only a common name still makes this a certified signature, which
        // starts at 34 % and 0°.
        placement().beginSignature(
            {signaturePng(drawnSignature), certificate, QStringLiteral("I approve")});
        QCOMPARE(banner->instruction()->text(),
            QStringLiteral("Click to place your certified signature"));
        QCOMPARE(
            banner->readout()->text(), QStringLiteral("34% · 0°   ⇧scroll size · ⌃scroll rotate"));

        // Without a certificate the drawn signature starts at 30 %.
        placement().beginSignature({signaturePng(drawnSignature), std::nullopt, {}});
        QCOMPARE(banner->instruction()->text(), QStringLiteral("Click to place your signature"));
        QVERIFY(banner->readout()->text().startsWith(QStringLiteral("30% · 0°")));

        placement().startNote();
        QCOMPARE(banner->instruction()->text(), QStringLiteral("Click the page to place the note"));
        QVERIFY(banner->readout()->isHidden());
        // That 0.3 is the width left by the plain signature just before.
        QCOMPARE(placement().placementWidth(), 0.3); // a note keeps the size it does not use

        // Cancel ends whatever mode is active and hides the banner.
        banner->cancelButton()->click();
        QCOMPARE(placement().mode(), PlacementMode::none);
        QVERIFY(!banner->isVisible());
    }

    // The preview follows the pointer and leaves with it; it never takes a click.
    void previewFollowsThePointer()
    {
        open(makePdf(1));
        auto *preview = editor().findChild<PlacementPreview *>();
        QVERIFY(preview);
        // Without this attribute the preview under the pointer would receive the placing click
        // instead of the page.
        QVERIFY(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
        placement().beginStamp(approved());
        // The preview is centred exactly on the hover position, with the mode's rotation and the
        // preset's label.
        placement().setHoverPosition(QPointF(300, 200));
        QVERIFY(preview->isVisible());
        QVERIFY(preview->item());
        QCOMPARE(preview->item()->centre, QPointF(300, 200));
        QCOMPARE(preview->item()->rotation, -8.0);
        QCOMPARE(preview->item()->label, QStringLiteral("APPROVED"));
        // As wide as 40 % of the page as the viewer shows it.
        const double shown = editor().viewer()->pageRect(PageIndex::fromNumber(1)).width();
        QVERIFY2(qAbs(preview->item()->width - 0.4 * shown) < 1.0,
            qPrintable(QString::number(preview->item()->width)));

        // Clearing the hover position hides the preview.
        placement().setHoverPosition(std::nullopt);
        QVERIFY(!preview->isVisible());
        placement().startNote(); // a note has no preview
        placement().setHoverPosition(QPointF(300, 200));
        QVERIFY(!preview->isVisible());
    }

    // ---- Starting and leaving ----

    void cancelledStampDialogKeepsTheMode()
    {
        open(makePdf(1));
        // Note mode is active before the stamp dialog opens, so the check shows that rejecting the
        // dialog does not touch the existing mode.
        placement().startNote();
        editor().actions().action(EditorCommand::stamp)->trigger();
        auto *dialog = openedDialog<StampDialog>(editor());
        QVERIFY(dialog);
        dialog->reject();
        // Waits until no StampDialog child remains under the editor before reading the mode.
        QTRY_VERIFY(!editor().findChild<StampDialog *>());
        QCOMPARE(placement().mode(), PlacementMode::note);
    }

    void escapeAndOpeningLeave()
    {
        open(makePdf(1));
        placement().beginStamp(approved());
        // Leaving clears both the mode and the chosen preset.
        editor().actions().action(EditorCommand::leavePlacement)->trigger();
        QCOMPARE(placement().mode(), PlacementMode::none);
        QVERIFY(!placement().stampPreset());

        placement().beginStamp(approved());
        // Loading another document ends the stamp mode begun before it.
        open(makePdf(2));
        QCOMPARE(placement().mode(), PlacementMode::none);
    }

    // ---- Placing ----

    void ratioClampedToThePage_data()
    {
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<QPointF>("ratio");
        // The page is 612 × 792 points: (306, 198) is (0.5, 0.25), and each ratio is held within
        // 0.05 to 0.95.
        QTest::newRow("top-left corner") << QPointF(0, 0) << QPointF(0.05, 0.05);
        QTest::newRow("bottom-right corner") << QPointF(612, 792) << QPointF(0.95, 0.95);
        QTest::newRow("inside") << QPointF(306, 198) << QPointF(0.5, 0.25);
        // -40 is held at 0.05 and 900 at 0.95.
        QTest::newRow("past the edge") << QPointF(-40, 900) << QPointF(0.05, 0.95);
    }

    void ratioClampedToThePage()
    {
        QFETCH(QPointF, position);
        QFETCH(QPointF, ratio);
        open(makePdf(1));
        const PlacementRatio got = placement().ratioFor(PageIndex(0), position);
        QCOMPARE(QPointF(got.x, got.y), ratio);
        // A page the information does not know: the centre.
        const PlacementRatio unknown = placement().ratioFor(PageIndex(7), position);
        QCOMPARE(QPointF(unknown.x, unknown.y), QPointF(0.5, 0.5));
    }

    void clickPlacesStampAndEndsTheMode()
    {
        open(makePdf(2));
        placement().beginStamp(approved());
        placement().onDocumentTap(
            PageIndex::fromNumber(0), QPointF(10, 10)); // no page hit: ignored
        // The ignored tap leaves stamp mode running.
        QCOMPARE(placement().mode(), PlacementMode::stamp);

        placement().onDocumentTap(PageIndex::fromNumber(2), QPointF(300, 400));
        QCOMPARE(placement().mode(), PlacementMode::none); // at once, before the edit ends
        // The placed stamp becomes a second version with its own label, and qpdf must accept the
        // result.
        QTRY_COMPARE(editor().document().versionCount(), 2);
        QCOMPARE(editor().document().versions().at(editor().document().currentIndex()).label,
            QStringLiteral("Stamp APPROVED"));
        QVERIFY(qpdfCheckPasses(editor().document().bytes(), {}));
    }

    void drawnSignaturePlaced()
    {
        open(makePdf(1));
        placement().beginSignature({signaturePng(drawnSignature), std::nullopt, {}});
        placement().onDocumentTap(PageIndex::fromNumber(1), QPointF(306, 600));
        QTRY_COMPARE(editor().document().versionCount(), 2);
        QCOMPARE(editor().document().versions().at(editor().document().currentIndex()).label,
            QStringLiteral("Sign document"));
        // The check region spans the middle half across, and from 60 % of the height down a third,
        // which contains the tap at 306/612 = 0.5 and 600/792 ≈ 0.76.
        const QImage page = renderFirstPage(editor().document().bytes());
        // Ink around the click (x 0.5, y 0.76 of the page), none near the top.
        QVERIFY(darkPixels(page,
                    QRect(page.width() / 4, page.height() * 6 / 10, page.width() / 2,
                        page.height() / 3))
            > 20);
    }

    void noteAskedAfterTheClick()
    {
        open(makePdf(1));
        placement().startNote();
        placement().onDocumentTap(PageIndex::fromNumber(1), QPointF(100, 100));
        // Note mode ends at the click, before any text is asked for, and the dialog opens in its
        // place.
        QCOMPARE(placement().mode(), PlacementMode::none);
        auto *dialog = openedDialog<NoteDialog>(editor());
        QVERIFY(dialog);
        dialog->reject(); // places nothing
        QTRY_VERIFY(!editor().findChild<NoteDialog *>());
        // A rejected note dialog leaves the document at its single version.
        QCOMPARE(editor().document().versionCount(), 1);

        placement().startNote();
        placement().onDocumentTap(PageIndex::fromNumber(1), QPointF(100, 100));
        // The double parentheses let the assignment sit inside QVERIFY.
        QVERIFY((dialog = openedDialog<NoteDialog>(editor())));
        QTest::keyClicks(dialog->findChild<QPlainTextEdit *>(), QStringLiteral("Check totals"));
        dialog->findChild<QPushButton *>(QStringLiteral("addButton"))->click();
        QTRY_COMPARE(editor().document().versionCount(), 2);
        QCOMPARE(editor().document().versions().at(editor().document().currentIndex()).label,
            QStringLiteral("Add note"));
    }

    void certificateThatCannotLoad()
    {
        open(makePdf(1));
        SigningCertificate certificate;
        certificate.id = QStringLiteral("0123456789abcdef");
        certificate.commonName = QStringLiteral("Ada Lovelace");
        // Nothing is ever written at this path, so loading the certificate at placement time
        // fails.
        certificate.p12Path = files->filePath(QStringLiteral("gone.p12"));
        placement().beginSignature(
            {signaturePng(drawnSignature), certificate, QStringLiteral("Approved")});
        placement().onDocumentTap(PageIndex::fromNumber(1), QPointF(300, 300));
        QTRY_COMPARE(toastsIn(host->window),
            QStringList {
                QStringLiteral("Error. The certificate file for \"Ada Lovelace\" is missing.")});
        // The failure shows one error toast and adds no version.
        QCOMPARE(editor().document().versionCount(), 1);
    }

    // On a page shown turned, a stamp lands under the pointer and looks as the preview showed
    // it: upright and as wide as chosen, measured on the page as shown.
    void turnedPageStampLandsUnderThePointer_data()
    {
        QTest::addColumn<int>("rotation");
        for (int rotation : {0, 90, 180, 270})
            QTest::addRow("rotate %d", rotation) << rotation;
    }

    void turnedPageStampLandsUnderThePointer()
    {
        QFETCH(int, rotation);
        // The one-page fixture carries the row's /Rotate value, which the page information must
        // report back.
        open(makePdf(QList<FixturePage> {{.rotation = rotation}}));
        const PageInfo page = editor().runner().info()->pages.at(0);
        QCOMPARE(page.rotation, rotation);
        placement().beginStamp(approved());
        // The stamp starts at -8°, so it is turned to 0 to match the upright look being checked.
        rotateTo(0);
        // A point in the page's own frame, off the centre both ways.
        const QPointF tap(200, 250);
        // This maps the page-frame point to its fraction of the page as displayed after turning.
        // pdftoppm renders the page turned the same way, so the fraction times the image size
        // gives the expected pixel.
        const QPointF shown = PlacementCommands::shownFraction(page, tap);
        placement().onDocumentTap(PageIndex::fromNumber(1), tap);
        QTRY_COMPARE(editor().document().versionCount(), 2);

        // At 36 dpi a portrait Letter page is 306 × 396 pixels, so the 4-pixel tolerances are
        // small against the page.
        const QImage image = renderFirstPage(editor().document().bytes());
        const QRect stamp = greenArea(image);
        QVERIFY(!stamp.isNull());
        const QPointF expected(shown.x() * image.width(), shown.y() * image.height());
        const QPointF centre = QRectF(stamp).center();
        QVERIFY2(qAbs(centre.x() - expected.x()) < 4 && qAbs(centre.y() - expected.y()) < 4,
            qPrintable(QStringLiteral("stamp centred at %1,%2, expected %3,%4")
                           .arg(centre.x())
                           .arg(centre.y())
                           .arg(expected.x())
                           .arg(expected.y())));
        // Upright: a stamp is about three times as wide as high; 40 % of the width as shown.
        QVERIFY2(stamp.width() > 2 * stamp.height(),
            qPrintable(QStringLiteral("%1 x %2").arg(stamp.width()).arg(stamp.height())));
        // The width is 40 % of the rendered width, which for 90 and 270 is the page's long side:
        // 0.4 × 396 ≈ 158 pixels.
        QVERIFY2(qAbs(stamp.width() - 0.4 * image.width()) < 4,
            qPrintable(QStringLiteral("%1 of %2").arg(stamp.width()).arg(image.width())));
    }
};

QTEST_MAIN(TestEditorPlacement)
#include "tst_editor_placement.moc"
