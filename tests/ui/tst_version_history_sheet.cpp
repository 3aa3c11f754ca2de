/*
 * Tests the version history dialog against a DocumentController whose clock is injected, so every
 * version time is known in advance. Most tests build the same three-version controller, open a
 * VersionHistorySheet on it, and find its widgets by object name, so those names are part of what
 * the sheet must keep. The tests check the list rows and the roles stored on them, the size and
 * discarded-version labels, and what choosing a row or Close does to the controller. They also
 * check the painted look of the current row. Tests that click or grab pixels show the sheet and
 * wait until it is exposed first.
 */
#include "services/document_controller.h"
#include "widgets/version_history_sheet.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace papyrion;

namespace {

// A controller at version 1 of three: "Document opened" (10 bytes), "Rotate page 3" (2000
// bytes), "Delete page 1" (3 MiB), made one second apart from 7 March 2024, 09:05:03.
std::unique_ptr<DocumentController> threeVersions()
{
    // The clock is shared by the lambda, so each reading returns the current time and then moves
    // it one second on. The subtitles below expect one reading per version: 09:05:03, 09:05:04 and
    // 09:05:05.
    auto now = std::make_shared<QDateTime>(QDate(2024, 3, 7), QTime(9, 5, 3));
    auto controller = std::make_unique<DocumentController>(nullptr, [now] {
        const QDateTime reading = *now;
        *now = now->addSecs(1);
        return reading;
    });
    controller->open(QByteArray(10, 'a'), QStringLiteral("a.pdf"), QStringLiteral("/d/a.pdf"));
    controller->commit(QByteArray(2000, 'b'), QStringLiteral("Rotate page 3"));
    controller->commit(QByteArray(3 * 1024 * 1024, 'c'), QStringLiteral("Delete page 1"));
    // Undo leaves the controller on "Rotate page 3" at index 1, so there is one version older and
    // one newer than the current one.
    controller->undo();
    return controller;
}

QListWidget *listOf(VersionHistorySheet &sheet)
{
    // This returns null when no child has that name; only listsEveryVersion checks for that before
    // using it.
    return sheet.findChild<QListWidget *>(QStringLiteral("versionList"));
}

QString labelText(VersionHistorySheet &sheet, const char *name)
{
    const auto *label = sheet.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

void clickRow(QListWidget *list, int row)
{
    // Item views take mouse input on their viewport, so the click goes to the viewport at the
    // centre of the row's rectangle.
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// How many pixels of the rendered rectangle have exactly this colour.
int pixelsOf(const QImage &image, const QRect &rect, QRgb colour)
{
    // Both loops include their bounds because QRect's right() and bottom() are the last pixels
    // inside it; callers intersect with image.rect() so pixel() stays in range.
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += image.pixel(x, y) == colour ? 1 : 0;
    return count;
}

} // namespace

class TestVersionHistorySheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsEveryVersion()
    {
        const auto controller = threeVersions();
        VersionHistorySheet sheet(controller.get());
        QCOMPARE(sheet.windowTitle(), QStringLiteral("Version history"));
        QVERIFY(sheet.isModal());

        QListWidget *list = listOf(sheet);
        QVERIFY(list);
        QCOMPARE(list->count(), 3);
        const QStringList labels {"Document opened", "Rotate page 3", "Delete page 1"};
        // 2000 bytes shows as "2 KB" because 2000 / 1024 ≈ 1.95 rounds to 2, and 3 × 1024 × 1024
        // bytes shows as "3.0 MB".
        const QStringList subtitles {"03.07.2024 09:05:03 · 10 B", "03.07.2024 09:05:04 · 2 KB",
            "03.07.2024 09:05:05 · 3.0 MB"};
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(list->item(row)->text(), labels.at(row));
            QCOMPARE(list->item(row)->data(Qt::UserRole).toString(), subtitles.at(row));
            // UserRole + 1 flags the current version, which after the undo is only row 1.
            QCOMPARE(list->item(row)->data(Qt::UserRole + 1).toBool(), row == 1);
        }
        QCOMPARE(list->currentRow(), 1);
        // The total is 10 + 2000 + 3145728 bytes, which still rounds to 3.0 MB.
        QCOMPARE(labelText(sheet, "historySize"), QStringLiteral("History in memory: 3.0 MB"));
        QCOMPARE(labelText(sheet, "discardedNote"), QStringLiteral("<none>"));
        QCOMPARE(list->parentWidget()->size(), QSize(480, 440));
    }

    void notesDiscardedVersions()
    {
        DocumentController controller;
        controller.open("v0", QStringLiteral("a.pdf"));
        // The opened version plus 31 commits make 32 versions; the test expects 30 to be kept, so
        // "v0" and "Edit 1" are the two dropped and row 0 is "Edit 2".
        for (int i = 1; i <= 31; ++i)
            controller.commit(QByteArray::number(i), QStringLiteral("Edit %1").arg(i));
        VersionHistorySheet sheet(&controller);
        QCOMPARE(labelText(sheet, "discardedNote"),
            QStringLiteral("2 older versions were discarded to stay inside the memory budget."));
        QCOMPARE(listOf(sheet)->count(), 30);
        QCOMPARE(listOf(sheet)->item(0)->text(), QStringLiteral("Edit 2"));
    }

    void choosingARow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("byKeyboard");
        QTest::addColumn<QString>("restored");
        QTest::newRow("older row") << 0 << false << "Document opened";
        QTest::newRow("newer row") << 2 << false << "Delete page 1";
        // An empty "restored" marks the current row, which must neither emit versionRestored nor
        // change the controller.
        QTest::newRow("current row") << 1 << false << "";
        QTest::newRow("older row by keyboard") << 0 << true << "Document opened";
    }

    // Choosing a row moves the controller there and closes the dialog; the current row only
    // closes it.
    void choosingARow()
    {
        QFETCH(int, row);
        QFETCH(bool, byKeyboard);
        QFETCH(QString, restored);
        const auto controller = threeVersions();
        // The revision is read before the sheet exists, so a choice that restores nothing can be
        // shown to leave it unchanged.
        const qint64 revision = controller->revision();
        VersionHistorySheet sheet(controller.get());
        QSignalSpy restoredSpy(&sheet, &VersionHistorySheet::versionRestored);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        QListWidget *list = listOf(sheet);
        if (byKeyboard) {
            // The keyboard path makes the row current and presses Return, which must act like a
            // click on that row.
            list->setFocus();
            list->setCurrentRow(row);
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            clickRow(list, row);
        }

        QVERIFY(!sheet.isVisible());
        // Every choice accepts the dialog, including the current row.
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        if (restored.isEmpty()) {
            QCOMPARE(restoredSpy.count(), 0);
            QCOMPARE(controller->revision(), revision);
            QCOMPARE(controller->currentIndex(), 1);
        } else {
            QCOMPARE(restoredSpy.count(), 1);
            QCOMPARE(restoredSpy.at(0).at(0).toString(), restored);
            QCOMPARE(controller->currentIndex(), row);
            QCOMPARE(VersionHistorySheet::restoredMessage(restored),
                QStringLiteral("Restored: ") + restored);
        }
    }

    void closeLeavesHistoryAlone()
    {
        const auto controller = threeVersions();
        const qint64 revision = controller->revision();
        VersionHistorySheet sheet(controller.get());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The first button in the box must be Close; value(0) gives null for an empty box, and the
        // QVERIFY catches that.
        QAbstractButton *close = sheet.findChild<QDialogButtonBox *>()->buttons().value(0);
        QVERIFY(close);
        QCOMPARE(close->text(), QStringLiteral("Close"));
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QCOMPARE(controller->revision(), revision);
    }

    // The rows are those of the moment the dialog opened, and a controller that goes away
    // while it is open only makes a choice close the dialog.
    void rowsAreFixedWhenOpened()
    {
        auto controller = threeVersions();
        VersionHistorySheet sheet(controller.get());
        QSignalSpy restoredSpy(&sheet, &VersionHistorySheet::versionRestored);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // A commit made after the sheet opened must not add a fourth row, because the rows are
        // read only when the dialog is built.
        controller->commit("new", QStringLiteral("Stamp"));
        QCOMPARE(listOf(sheet)->count(), 3);

        // This destroys the controller while the sheet still points at it; the click must then
        // close the dialog without emitting anything.
        controller.reset();
        clickRow(listOf(sheet), 0);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(restoredSpy.count(), 0);
    }

    // The current version carries the green check and the accent tint; the others do not.
    void drawsTheCurrentRowSelected()
    {
        const auto controller = threeVersions();
        VersionHistorySheet sheet(controller.get());
        QPalette palette = sheet.palette();
        // A fixed window colour makes the plain row background known exactly, and it is compared
        // against it below.
        palette.setColor(QPalette::Window, QColor(0xFF1B1F27));
        palette.setColor(QPalette::Highlight, QColor(0xFF5B8DEF));
        sheet.setPalette(palette);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        QListWidget *list = listOf(sheet);
        const QImage image
            = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb green = qRgb(0x4C, 0xAF, 0x50);
        const auto rowRect = [&](int row) {
            return list->visualItemRect(list->item(row)).intersected(image.rect());
        };
        // Requiring more than 20 green pixels, rather than an exact count, lets the check mark be
        // drawn at any size or with antialiasing.
        QVERIFY(pixelsOf(image, rowRect(1), green) > 20);
        QCOMPARE(pixelsOf(image, rowRect(0), green), 0);
        QCOMPARE(pixelsOf(image, rowRect(2), green), 0);

        // Points four pixels in from the right edge of rows 1 and 0 compare the tinted current row
        // against a plain one.
        const QPoint inside(rowRect(1).right() - 4, rowRect(1).center().y());
        const QPoint insideOther(rowRect(0).right() - 4, rowRect(0).center().y());
        QVERIFY(image.pixel(inside) != image.pixel(insideOther));
        QCOMPARE(image.pixel(insideOther), qRgb(0x1B, 0x1F, 0x27));
    }
};

// QTEST_MAIN builds the application and runs each private slot in turn; the moc include is needed
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestVersionHistorySheet)
#include "tst_version_history_sheet.moc"
