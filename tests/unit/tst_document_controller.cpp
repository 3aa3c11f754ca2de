/*
 * Unit tests for DocumentController, which keeps a history of a document's bytes. open starts a
 * fresh one-version history, commit appends a version and drops any undone ones, undo, redo and
 * jumpToVersion move the current index, markSaved records which version matches the file, and
 * close clears everything. The tests check trimming to 30 versions or 512 MiB and how savedIndex,
 * titles and passwords follow it. They also cover restore-page clamping, the changed signal and
 * revision counter, and the two static formatters. steppingClock makes timestamps predictable, and
 * LargeRegion supplies huge byte arrays without allocating their memory.
 */
#include "services/document_controller.h"

#include <QSignalSpy>
#include <QTest>

#include <sys/mman.h>

using namespace papyrion;

namespace {

// Distinct payloads per n, so pdfBytes(1) and pdfBytes(2) compare unequal and a version's bytes
// show which commit made it.
QByteArray pdfBytes(int n)
{
    return QByteArray("%PDF-1.7 version ") + QByteArray::number(n);
}

// A clock that starts at a fixed local time and moves one second per reading.
DocumentController::Clock steppingClock(QDateTime *now)
{
    // The lambda keeps the pointer, so the QDateTime must outlive the clock; each call returns the
    // stored time and then advances it by one second.
    return [now] {
        const QDateTime reading = *now;
        *now = now->addSecs(1);
        return reading;
    };
}

// A large read-only stretch of zero pages that costs no memory until read, for byte-budget
// tests with the real 512 MiB limit.
class LargeRegion
{
public:
    // Anonymous private read-only mapping; on failure mmap returns MAP_FAILED, which isValid and
    // the destructor test for.
    explicit LargeRegion(qsizetype size)
        : _size(size)
    {
        _data = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    // Unmaps only a mapping that succeeded.
    ~LargeRegion()
    {
        if (_data != MAP_FAILED)
            ::munmap(_data, size_t(_size));
    }
    bool isValid() const { return _data != MAP_FAILED; }
    // A byte array over the first size bytes; copies share the region.
    QByteArray bytes(qsizetype size) const
    {
        // fromRawData does not copy, so every array must be dropped before the region is
        // destroyed, and size must not exceed the mapped size.
        return QByteArray::fromRawData(static_cast<const char *>(_data), size);
    }

private:
    qsizetype _size;
    void *_data = MAP_FAILED;
};

constexpr qint64 mib = 1024 * 1024;

QString orNone(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("<none>"));
}

} // namespace

class TestDocumentController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty controller has no versions (indices -1), default page 1 and zoom 1.0, and every
    // history move fails without effect.
    void startsWithoutDocument()
    {
        DocumentController controller;
        QCOMPARE(DocumentController::maxVersions, 30);
        // 512 MiB, the byte budget that keepsInsideByteBudget and the "budget" formatBytes row
        // use.
        QCOMPARE(DocumentController::maxHistoryBytes, qint64(536870912));
        QVERIFY(!controller.hasDocument());
        QCOMPARE(controller.currentIndex(), -1);
        QCOMPARE(controller.savedIndex(), -1);
        QCOMPARE(controller.title(), QStringLiteral("Untitled"));
        QCOMPARE(controller.restorePage(), PageIndex::fromNumber(1));
        QCOMPARE(controller.zoomLevel(), 1.0);
        QVERIFY(!controller.undo());
        QVERIFY(!controller.redo());
        QVERIFY(!controller.jumpToVersion(0));
        QCOMPARE(controller.revision(), 0);
    }

    // A second open must discard the earlier history, page count, restore page and zoom, and still
    // count as exactly one change.
    void openStartsFreshHistory()
    {
        QDateTime now(QDate(2024, 3, 7), QTime(9, 5, 3));
        DocumentController controller(nullptr, steppingClock(&now));
        controller.open(pdfBytes(0), QStringLiteral("old.pdf"), QStringLiteral("/tmp/old.pdf"));
        controller.commit(pdfBytes(1), QStringLiteral("Rotate page 1"));
        controller.setPageCount(5);
        controller.setRestorePage(PageIndex::fromNumber(4));
        controller.setZoomLevel(2.5);
        const qint64 revision = controller.revision();

        QSignalSpy changed(&controller, &DocumentController::changed);
        // No path is given, so the controller has no location to compare with and savedIndex stays
        // -1.
        controller.open(pdfBytes(9), QStringLiteral("a.pdf"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(controller.revision(), revision + 1);
        QCOMPARE(controller.bytes(), pdfBytes(9));
        QCOMPARE(orNone(controller.fileName()), QStringLiteral("a.pdf"));
        QCOMPARE(orNone(controller.filePath()), QStringLiteral("<none>"));
        QCOMPARE(controller.versionCount(), 1);
        const DocumentVersion first = controller.versions().constFirst();
        QCOMPARE(first.label, QStringLiteral("Document opened"));
        // Each open or commit reads the clock once: 09:05:03 for the first open, 09:05:04 for the
        // commit and 09:05:05 for this open, so this version was stamped 09:05:05.
        QCOMPARE(first.timestamp, QDateTime(QDate(2024, 3, 7), QTime(9, 5, 5)));
        QCOMPARE(first.sizeInBytes(), pdfBytes(9).size());
        QCOMPARE(controller.currentIndex(), 0);
        QCOMPARE(controller.savedIndex(), -1); // no location yet
        QVERIFY(!controller.isModified());
        QCOMPARE(controller.pageCount(), 0);
        QCOMPARE(controller.restorePage(), PageIndex::fromNumber(1));
        QCOMPARE(controller.storedRestorePage(), PageIndex::fromNumber(1));
        QCOMPARE(controller.zoomLevel(), 1.0);
        QCOMPARE(controller.title(), QStringLiteral("a.pdf"));

        // With a path, the opened version is the one on disk, so it becomes the saved version.
        controller.open(pdfBytes(9), QStringLiteral("b.pdf"), QStringLiteral("/tmp/b.pdf"));
        QCOMPARE(controller.savedIndex(), 0);
        QCOMPARE(orNone(controller.filePath()), QStringLiteral("/tmp/b.pdf"));
    }

    // Each step: open (with a path), openUnsaved (without), commit, commitAs (a new name),
    // undo, redo, save, jump0.
    void savedState_data()
    {
        // Each row is a space-separated list of steps plus the expected modified flag, title and
        // savedIndex at the end.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("savedIndex");

        const auto steps = [](const char *text) { return QString::fromLatin1(text).split(' '); };
        // A modified document's title is its name followed by " •".
        QTest::newRow("opened") << steps("open") << false << "a.pdf" << 0;
        QTest::newRow("edited") << steps("open commit") << true << "a.pdf •" << 0;
        QTest::newRow("edit undone") << steps("open commit undo") << false << "a.pdf" << 0;
        // Saving to another file makes the document that file, name and all.
        QTest::newRow("saved, then undone")
            << steps("open commit save undo") << true << "saved.pdf •" << 1;
        QTest::newRow("saved, undone, redone")
            << steps("open commit save undo redo") << false << "saved.pdf" << 1;
        QTest::newRow("jump back to the saved version")
            << steps("open commit commit jump0") << false << "a.pdf" << 0;
        // Committing under a new name drops the file location, so no version counts as saved and
        // even undoing back to the opened version stays modified.
        QTest::newRow("new name") << steps("open commitAs") << true << "merged.pdf •" << -1;
        QTest::newRow("new name undone")
            << steps("open commitAs undo") << true << "merged.pdf •" << -1;
        QTest::newRow("new name saved") << steps("open commitAs save") << false << "saved.pdf" << 1;
        // A commit without any open gives a document with no name, titled "Untitled", and no saved
        // version.
        QTest::newRow("untitled with changes")
            << steps("openUntitled commit") << true << "Untitled •" << -1;
        // Without a path no version is ever saved, so undoing to the opened bytes still counts as
        // modified.
        QTest::newRow("opened without a path, undone")
            << steps("openUnsaved commit undo") << true << "a.pdf •" << -1;
    }

    void savedState()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, modified);
        QFETCH(QString, title);
        QFETCH(int, savedIndex);

        DocumentController controller;
        int edits = 0;
        // Each step name maps to one controller call; an unknown name fails the row so that typos
        // in the data cannot pass silently.
        for (const QString &step : steps) {
            if (step == QLatin1String("open"))
                controller.open(pdfBytes(0), QStringLiteral("a.pdf"), QStringLiteral("/d/a.pdf"));
            else if (step == QLatin1String("openUnsaved"))
                controller.open(pdfBytes(0), QStringLiteral("a.pdf"));
            else if (step == QLatin1String("openUntitled"))
                controller.commit(pdfBytes(0), QStringLiteral("Document opened"));
            else if (step == QLatin1String("commit"))
                controller.commit(pdfBytes(++edits), QStringLiteral("Edit"));
            else if (step == QLatin1String("commitAs"))
                controller.commit(
                    pdfBytes(++edits), QStringLiteral("Merge"), QStringLiteral("merged.pdf"));
            else if (step == QLatin1String("undo"))
                QVERIFY(controller.undo());
            else if (step == QLatin1String("redo"))
                QVERIFY(controller.redo());
            else if (step == QLatin1String("save"))
                controller.markSaved(QStringLiteral("/d/saved.pdf"));
            else if (step == QLatin1String("jump0"))
                QVERIFY(controller.jumpToVersion(0));
            else
                QFAIL(qPrintable(step));
        }
        QCOMPARE(controller.isModified(), modified);
        QCOMPARE(controller.title(), title);
        QCOMPARE(controller.savedIndex(), savedIndex);
        // Whatever the steps did, bytes() must equal the bytes of the version at currentIndex.
        QCOMPARE(controller.bytes(), controller.versions().at(controller.currentIndex()).bytes);
    }

    // Each version carries its own password: undo, redo and jumps read every version with the
    // password that opens it; a version dropped from the redo branch or the history, and every
    // version at close, takes its password along.
    void passwordsBelongToTheirVersions()
    {
        // Trace: versions 0 to 3 carry "opened", "first", "second" and none; undo reads version 2,
        // jumping to 0 reads version 0, and redo moves to version 1.
        DocumentController controller;
        controller.open(pdfBytes(0), QStringLiteral("a.pdf"), std::nullopt, "opened");
        QCOMPARE(controller.password(), QByteArray("opened"));
        controller.commit(pdfBytes(1), QStringLiteral("Change password"), std::nullopt, "first");
        controller.commit(pdfBytes(2), QStringLiteral("Change password"), std::nullopt, "second");
        controller.commit(pdfBytes(3), QStringLiteral("Remove password"));
        QCOMPARE(controller.password(), QByteArray());
        QVERIFY(controller.undo());
        QCOMPARE(controller.password(), QByteArray("second"));
        QVERIFY(controller.jumpToVersion(0));
        QCOMPARE(controller.password(), QByteArray("opened"));
        QVERIFY(controller.redo());
        QCOMPARE(controller.password(), QByteArray("first"));
        // A new edit here drops the later versions, and their passwords with them.
        controller.commit(pdfBytes(4), QStringLiteral("Rotate"), std::nullopt, "first");
        // The commit at version 1 dropped versions 2 and 3, so nothing is left to redo.
        QVERIFY(!controller.redo());
        QCOMPARE(controller.password(), QByteArray("first"));
        // Three versions plus 30 commits make 33, trimmed to 30, so versions 0 to 2 go and the new
        // first version carries "later".
        for (int edit = 0; edit < DocumentController::maxVersions; ++edit)
            controller.commit(pdfBytes(5 + edit), QStringLiteral("Edit"), std::nullopt, "later");
        QVERIFY(controller.jumpToVersion(0));
        QCOMPARE(controller.password(), QByteArray("later"));
        controller.close();
        QCOMPARE(controller.password(), QByteArray());
    }

    // A commit with a new file name keeps that name but drops the path, since the bytes no longer
    // belong to the old file.
    void newNameLeavesNoLocation()
    {
        DocumentController controller;
        controller.open(pdfBytes(0), QStringLiteral("a.pdf"), QStringLiteral("/d/a.pdf"));
        controller.commit(pdfBytes(1), QStringLiteral("Merge"), QStringLiteral("merged.pdf"));
        QCOMPARE(orNone(controller.filePath()), QStringLiteral("<none>"));
        QCOMPARE(orNone(controller.fileName()), QStringLiteral("merged.pdf"));
    }

    void movesThroughHistory()
    {
        DocumentController controller;
        controller.open(pdfBytes(0), QStringLiteral("a.pdf"), QStringLiteral("/d/a.pdf"));
        controller.commit(pdfBytes(1), QStringLiteral("One"));
        controller.commit(pdfBytes(2), QStringLiteral("Two"));
        QSignalSpy changed(&controller, &DocumentController::changed);
        qint64 revision = controller.revision();

        // With three versions and the current one at index 2, redo, a jump to the current index
        // and jumps out of range all fail, emit nothing and keep the revision.
        QVERIFY(!controller.redo());
        QVERIFY(!controller.jumpToVersion(2)); // the current one
        QVERIFY(!controller.jumpToVersion(3));
        QVERIFY(!controller.jumpToVersion(-1));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(controller.revision(), revision);

        QVERIFY(controller.undo());
        QVERIFY(controller.undo());
        QVERIFY(!controller.undo());
        QCOMPARE(controller.bytes(), pdfBytes(0));
        QVERIFY(controller.canRedo());
        // A jump may cross several versions in one move.
        QVERIFY(controller.jumpToVersion(2));
        QCOMPARE(controller.bytes(), pdfBytes(2));
        // Only the three successful moves (two undos and one jump) notify and bump the revision.
        QCOMPARE(changed.count(), 3);
        QCOMPARE(controller.revision(), revision + 3);

        // A commit after an undo loses the undone versions.
        QVERIFY(controller.undo());
        controller.commit(pdfBytes(3), QStringLiteral("Three"));
        QVERIFY(!controller.canRedo());
        QVERIFY(!controller.redo());
        QStringList labels;
        for (const DocumentVersion &version : controller.versions())
            labels << version.label;
        QCOMPARE(labels, QStringList({"Document opened", "One", "Three"}));
        QCOMPARE(controller.currentIndex(), 2);
    }

    // The opened version plus 29 edits is exactly the 30-version cap, so nothing is discarded yet.
    void keepsThirtyVersions()
    {
        DocumentController controller;
        controller.open(pdfBytes(0), QStringLiteral("a.pdf"), QStringLiteral("/d/a.pdf"));
        for (int i = 1; i <= 29; ++i)
            controller.commit(pdfBytes(i), QStringLiteral("Edit %1").arg(i));
        QCOMPARE(controller.versionCount(), 30);
        QCOMPARE(controller.discardedVersions(), 0);
        QCOMPARE(controller.savedIndex(), 0);

        // The 31st version pushes out "Document opened"; every index shifts down by one, so "Edit
        // 1" becomes version 0.
        controller.commit(pdfBytes(30), QStringLiteral("Edit 30"));
        QCOMPARE(controller.versionCount(), 30);
        QCOMPARE(controller.discardedVersions(), 1);
        QCOMPARE(controller.currentIndex(), 29);
        QCOMPARE(controller.versions().constFirst().label, QStringLiteral("Edit 1"));
        QCOMPARE(controller.bytes(), pdfBytes(30));

        // The saved version is gone: no version is clean until the next save.
        QCOMPARE(controller.savedIndex(), -1);
        QVERIFY(controller.jumpToVersion(0));
        QVERIFY(controller.isModified());
        // markSaved makes the current version the saved one again.
        controller.markSaved(QStringLiteral("/d/a.pdf"));
        QVERIFY(!controller.isModified());
    }

    // Trace: open plus 10 commits gives 11 versions and saves index 10 ("Edit 10"); 22 more make
    // 33, so 3 are trimmed and the saved index moves from 10 to 7.
    void savedIndexFollowsTrimming()
    {
        DocumentController controller;
        controller.open(pdfBytes(0), QStringLiteral("a.pdf"));
        for (int i = 1; i <= 10; ++i)
            controller.commit(pdfBytes(i), QStringLiteral("Edit %1").arg(i));
        controller.markSaved(QStringLiteral("/d/a.pdf"));
        for (int i = 11; i <= 32; ++i)
            controller.commit(pdfBytes(i), QStringLiteral("Edit %1").arg(i));
        QCOMPARE(controller.discardedVersions(), 3);
        QCOMPARE(controller.savedIndex(), 7);
        QCOMPARE(controller.versions().at(7).label, QStringLiteral("Edit 10"));
        QVERIFY(controller.jumpToVersion(7));
        QVERIFY(!controller.isModified());

        controller.close();
        QCOMPARE(controller.discardedVersions(), 3); // kept until the next open
        // Only a new open resets the discard count; close leaves it readable.
        controller.open(pdfBytes(0), QStringLiteral("a.pdf"));
        QCOMPARE(controller.discardedVersions(), 0);
    }

    // Trace: 200 MiB and 200 MiB + 1 fit; adding 200 MiB + 2 would exceed 512 MiB, so the oldest
    // goes, leaving 400 MiB + 3.
    void keepsInsideByteBudget()
    {
        // The region must be large enough for the biggest commit below, the 600 MiB "Huge"
        // version.
        LargeRegion region(600 * mib);
        if (!region.isValid())
            QSKIP("This machine cannot reserve 600 MiB of address space.");

        DocumentController controller;
        controller.open(region.bytes(200 * mib), QStringLiteral("big.pdf"));
        controller.commit(region.bytes(200 * mib + 1), QStringLiteral("One"));
        QCOMPARE(controller.historyBytes(), 400 * mib + 1);
        QCOMPARE(controller.discardedVersions(), 0);

        controller.commit(region.bytes(200 * mib + 2), QStringLiteral("Two"));
        QCOMPARE(controller.versionCount(), 2);
        QCOMPARE(controller.discardedVersions(), 1);
        QCOMPARE(controller.historyBytes(), 400 * mib + 3);

        // Exactly the budget is allowed.
        controller.commit(region.bytes(512 * mib - (200 * mib + 2)), QStringLiteral("Fits"));
        QCOMPARE(controller.versionCount(), 2);
        QCOMPARE(controller.discardedVersions(), 2);
        QCOMPARE(controller.historyBytes(), DocumentController::maxHistoryBytes);

        // A single version larger than the budget stays because it is the current one.
        controller.commit(region.bytes(600 * mib), QStringLiteral("Huge"));
        QCOMPARE(controller.versionCount(), 1);
        QCOMPARE(controller.currentIndex(), 0);
        QCOMPARE(qint64(controller.bytes().size()), 600 * mib);
        QCOMPARE(controller.discardedVersions(), 4);
        QVERIFY(!controller.canUndo());
    }

    // Covers how restorePage depends on the page count.
    void pageCountAndRestorePage()
    {
        DocumentController controller;
        controller.open(pdfBytes(0), QStringLiteral("a.pdf"));
        QSignalSpy changed(&controller, &DocumentController::changed);

        controller.setRestorePage(PageIndex::fromNumber(7));
        controller.setZoomLevel(1.5);
        QCOMPARE(changed.count(), 0); // direct writes do not notify
        // restorePage clamps the stored page to 1 through pageCount; with no page count it reads
        // 1, while storedRestorePage keeps the raw value.
        QCOMPARE(controller.restorePage(), PageIndex::fromNumber(1)); // page count not known yet
        QCOMPARE(controller.storedRestorePage(), PageIndex::fromNumber(7));

        // A new page count clamps the stored page (7 to 3) and notifies once.
        controller.setPageCount(3);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(controller.restorePage(), PageIndex::fromNumber(3));
        QCOMPARE(controller.storedRestorePage(), PageIndex::fromNumber(3));

        controller.setPageCount(3);
        QCOMPARE(changed.count(), 1); // unchanged count: nothing happens

        controller.setRestorePage(PageIndex::fromNumber(2));
        // Page count 0 leaves the stored page untouched.
        controller.setPageCount(0);
        QCOMPARE(controller.storedRestorePage(), PageIndex::fromNumber(2));
        QCOMPARE(controller.restorePage(), PageIndex::fromNumber(1));

        controller.setPageCount(10);
        controller.setRestorePage(PageIndex::fromNumber(12));
        // The stored 12 reads back as the last page, 10, and -4 reads back as 1.
        QCOMPARE(controller.restorePage(), PageIndex::fromNumber(10));
        controller.setRestorePage(PageIndex::fromNumber(-4));
        QCOMPARE(controller.restorePage(), PageIndex::fromNumber(1));
    }

    // close resets every field to the empty-controller state and counts as one change.
    void closeEndsDocument()
    {
        DocumentController controller;
        controller.open(pdfBytes(0), QStringLiteral("a.pdf"), QStringLiteral("/d/a.pdf"));
        controller.commit(pdfBytes(1), QStringLiteral("Edit"));
        controller.setPageCount(4);
        controller.setRestorePage(PageIndex::fromNumber(3));
        controller.setZoomLevel(2.0);
        const qint64 revision = controller.revision();
        QSignalSpy changed(&controller, &DocumentController::changed);

        controller.close();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(controller.revision(), revision + 1);
        QVERIFY(!controller.hasDocument());
        // After close, bytes() must be a null array, not just an empty one.
        QVERIFY(controller.bytes().isNull());
        QCOMPARE(orNone(controller.fileName()), QStringLiteral("<none>"));
        QCOMPARE(orNone(controller.filePath()), QStringLiteral("<none>"));
        QCOMPARE(controller.versionCount(), 0);
        QCOMPARE(controller.historyBytes(), 0);
        QCOMPARE(controller.savedIndex(), -1);
        QVERIFY(!controller.isModified());
        QCOMPARE(controller.pageCount(), 0);
        QCOMPARE(controller.storedRestorePage(), PageIndex::fromNumber(1));
        QCOMPARE(controller.zoomLevel(), 1.0);
        QCOMPARE(controller.title(), QStringLiteral("Untitled"));
    }

    // Below 1024 whole bytes; below 1 MiB whole kilobytes rounded half up (1535/1024 ≈ 1.499 → 1,
    // 1536/1024 = 1.5 → 2); 1048575 rounds to "1024 KB" instead of switching units; from 1 MiB on,
    // megabytes with one decimal, with no larger unit (5 GiB → "5120.0 MB").
    void formatBytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("largest in bytes") << qint64(1023) << "1023 B";
        QTest::newRow("one kilobyte") << qint64(1024) << "1 KB";
        QTest::newRow("below half") << qint64(1535) << "1 KB";
        QTest::newRow("half rounds up") << qint64(1536) << "2 KB";
        QTest::newRow("largest in kilobytes") << qint64(1048575) << "1024 KB";
        QTest::newRow("one megabyte") << qint64(1048576) << "1.0 MB";
        QTest::newRow("one and a half") << qint64(1572864) << "1.5 MB";
        QTest::newRow("budget") << qint64(536870912) << "512.0 MB";
        QTest::newRow("gigabytes") << qint64(5) * 1024 * 1024 * 1024 << "5120.0 MB";
    }

    void formatBytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(DocumentController::formatBytes(bytes), expected);
    }

    // Format is month.day.year hours:minutes:seconds, with two-digit month, day and time fields, a
    // 24-hour clock and an unpadded year.
    void formatTimestamp_data()
    {
        QTest::addColumn<QDateTime>("timestamp");
        QTest::addColumn<QString>("expected");
        QTest::newRow("month before day, padded")
            << QDateTime(QDate(2024, 3, 7), QTime(9, 5, 3)) << "03.07.2024 09:05:03";
        QTest::newRow("24-hour clock")
            << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)) << "12.31.2023 23:59:59";
        QTest::newRow("midnight") << QDateTime(QDate(2025, 1, 20), QTime(0, 0, 0))
                                  << "01.20.2025 00:00:00";
        QTest::newRow("short year unpadded")
            << QDateTime(QDate(999, 1, 2), QTime(3, 4, 5)) << "01.02.999 03:04:05";
    }

    void formatTimestamp()
    {
        QFETCH(QDateTime, timestamp);
        QFETCH(QString, expected);
        QCOMPARE(DocumentController::formatTimestamp(timestamp), expected);
    }
};

// Runs the tests under a non-GUI application object; the moc include is needed because the
// Q_OBJECT class lives in this .cpp.
QTEST_GUILESS_MAIN(TestDocumentController)
#include "tst_document_controller.moc"
