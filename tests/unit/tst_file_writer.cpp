/*
 * Tests FileWriter, whose write replaces a file's contents while keeping its permissions, follows
 * a symbolic link to replace its target, and turns every failure into one UserError message. On a
 * full or read-only disk the old file must stay intact and no temporary file may remain.
 * writeInBackground is driven through a coroutine that turns its exception into a value. The
 * helpers make seeded random data, read files back, list folders including hidden entries so
 * leftovers show, and mount small tmpfs disks, which needs root on Linux; tests that cannot mount
 * are skipped.
 */
#include "pdf/user_error.h"
#include "services/file_writer.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/mount.h>
#endif

using namespace papyrion;

namespace {

// The same seed always yields the same bytes, so a failing size can be reproduced; each byte is
// the low eight bits of one 32-bit draw.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &byte : bytes)
        byte = char(generator.generate() & 0xFF);
    return bytes;
}

// A file that cannot be opened reads as "<unreadable>", which compares unequal to the payloads
// used here.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// Every entry of a folder, hidden ones included.
QStringList entries(const QString &folder)
{
    // Hidden and system entries are included so that any leftover temporary file, whatever its
    // name, breaks the folder comparisons.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Writes through FileWriter; returns the error message, or an empty string on success.
QString tryWrite(const QString &path, const QByteArray &bytes)
{
    // Only UserError is turned into a message; any other exception escapes and fails the test.
    try {
        FileWriter::write(path, bytes);
        return {};
    } catch (const UserError &error) {
        return error.message();
    }
}

// Writes in the background; yields the error message, or an empty string on success. (waitFor
// does not carry a coroutine's exception out.)
QCoro::Task<QString> backgroundError(QString path, QByteArray bytes)
{
    try {
        co_await FileWriter::writeInBackground(path, bytes);
    } catch (const UserError &error) {
        co_return error.message();
    }
    co_return QString();
}

// The stat result is ignored; after a failed call the zero-initialised struct yields mode 0.
mode_t modeOf(const QString &path)
{
    struct stat status
    {
    };
    ::stat(QFile::encodeName(path).constData(), &status);
    // Keeps permission, setuid, setgid and sticky bits and drops the file type bits.
    return status.st_mode & 07777;
}

qint64 freeBytes(const QString &folder)
{
    struct statvfs info
    {
    };
    ::statvfs(QFile::encodeName(folder).constData(), &info);
    // Space available to unprivileged writers: available blocks times fragment size.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

// A small tmpfs mounted on a fresh folder for the life of the object. Needs root on Linux.
class TmpfsMount
{
public:
    // options go to the kernel as tmpfs mount data, such as "size=256k"; on failure the reason is
    // kept for the skip message.
    explicit TmpfsMount(const char *options)
    {
#ifdef __linux__
        if (!_folder.isValid()) {
            _problem = QStringLiteral("no temporary folder");
            return;
        }
        if (::mount("tmpfs", path().constData(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0)
            _mounted = true;
        else
            _problem = QString::fromLocal8Bit(std::strerror(errno));
#else
        Q_UNUSED(options);
        _problem = QStringLiteral("tmpfs mounts are only made on Linux");
#endif
    }

    ~TmpfsMount()
    {
#ifdef __linux__
        if (_mounted)
            ::umount2(path().constData(), MNT_DETACH);
#endif
    }

    bool isMounted() const
    {
        return _mounted;
    }
    QString problem() const
    {
        return _problem;
    }
    QString folder() const
    {
        return _folder.path();
    }

    // Remounts in place with the same flags plus read-only, so existing files stay readable but
    // nothing can be created or replaced.
    bool remountReadOnly()
    {
#ifdef __linux__
        return ::mount(nullptr, path().constData(), nullptr,
                   MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr)
            == 0;
#else
        return false;
#endif
    }

private:
    QByteArray path() const
    {
        return QFile::encodeName(_folder.path());
    }

    // Declared first so the folder exists before the constructor mounts on it.
    QTemporaryDir _folder;
    bool _mounted = false;
    QString _problem;
};

} // namespace

class TestFileWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesNewAndReplacesExisting()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("doc.pdf"));

        // The first write creates the file, so its mode must be 0666 minus the umask.
        const QByteArray first = randomBytes(100'000, 1);
        FileWriter::write(path, first);
        QCOMPARE(readFile(path), first);
        // umask can only be read by setting it, so it is set to 0 and immediately restored.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(modeOf(path), mode_t(0666 & ~mask));

        QVERIFY(QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        const QByteArray second = randomBytes(3'000, 2);
        // Replacing the file must keep the 0640 mode the test set, not fall back to the default.
        FileWriter::write(path, second);
        QCOMPARE(readFile(path), second);
        QCOMPARE(modeOf(path), mode_t(0640));

        // An empty payload leaves an empty file, and the folder holds only doc.pdf.
        FileWriter::write(path, QByteArray());
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(entries(folder.path()), QStringList {QStringLiteral("doc.pdf")});
    }

    void replacesTheTargetOfALink()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString target = folder.filePath(QStringLiteral("real.pdf"));
        const QString link = folder.filePath(QStringLiteral("link.pdf"));
        FileWriter::write(target, "old");
        QVERIFY(QFile::link(target, link));

        // Writing through the link must replace the target's contents and leave the link itself a
        // symbolic link.
        FileWriter::write(link, "new");
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readFile(target), QByteArray("new"));
        QCOMPARE(entries(folder.path()),
            QStringList({QStringLiteral("link.pdf"), QStringLiteral("real.pdf")}));
    }

    void refusesImpossibleTargets_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::newRow("a folder") << "folder";
        QTest::newRow("inside a missing folder") << "missing/doc.pdf";
        QTest::newRow("inside a file") << "doc.pdf/inner.pdf";
        QTest::newRow("no path") << "";
    }

    void refusesImpossibleTargets()
    {
        QFETCH(QString, relativePath);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder")));
        FileWriter::write(folder.filePath(QStringLiteral("doc.pdf")), "original");
        // The empty row passes a null path rather than the folder itself.
        const QString path = relativePath.isEmpty() ? QString() : folder.filePath(relativePath);

        // Every impossible target gives the same generic message and leaves the existing file, the
        // folder and its emptiness untouched.
        QCOMPARE(
            tryWrite(path, "new bytes"), QStringLiteral("The file could not be read or written."));
        QCOMPARE(readFile(folder.filePath(QStringLiteral("doc.pdf"))), QByteArray("original"));
        QCOMPARE(entries(folder.path()),
            QStringList({QStringLiteral("doc.pdf"), QStringLiteral("folder")}));
        QVERIFY(entries(folder.filePath(QStringLiteral("folder"))).isEmpty());
    }

    // Saves of sizes around the free space of a small disk: each one either leaves exactly the
    // new bytes or fails with the old file intact, and never leaves a temporary file behind.
    void fullDiskKeepsTheOldFile()
    {
        TmpfsMount disk("size=256k");
        if (!disk.isMounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + disk.problem()));
        const QString path = disk.folder() + QStringLiteral("/doc.pdf");
        QByteArray onDisk = randomBytes(64 * 1024, 7);
        FileWriter::write(path, onDisk);

        int successes = 0;
        int failures = 0;
        quint32 seed = 100;
        // Offsets put sizes just under, at and over the free space, and then far below and far
        // over it; std::max keeps each size at least one byte.
        for (const qint64 offset : {-8192, -4097, -1, 0, 1, 4096, 65536, -20000, 300000}) {
            const qint64 size = std::max<qint64>(1, freeBytes(disk.folder()) + offset);
            const QByteArray bytes = randomBytes(size, ++seed);
            const QString error = tryWrite(path, bytes);
            if (error.isEmpty()) {
                ++successes;
                // After a success the new bytes are what must survive the next failure.
                onDisk = bytes;
            } else {
                ++failures;
                QCOMPARE(error, QStringLiteral("The file could not be read or written."));
            }
            QVERIFY2(readFile(path) == onDisk, qPrintable(QString::number(size)));
            QCOMPARE(entries(disk.folder()), QStringList {QStringLiteral("doc.pdf")});
        }
        // The size choice is only meaningful if it produced both outcomes at least once.
        QVERIFY(successes > 0);
        QVERIFY(failures > 0);

        // With no space left at all, nothing but the old file remains.
        QFile filler(disk.folder() + QStringLiteral("/filler"));
        // Unbuffered writes of 4096 bytes stop at the first short write, once the disk is full.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) { }
        filler.close();
        QVERIFY(!tryWrite(path, randomBytes(10, 1)).isEmpty());
        QCOMPARE(readFile(path), onDisk);
        QCOMPARE(entries(disk.folder()),
            QStringList({QStringLiteral("doc.pdf"), QStringLiteral("filler")}));
    }

    void readOnlyPlaceKeepsTheOldFile()
    {
        // After the read-only remount, replacing doc.pdf and creating a new file must both fail
        // with the generic message.
        TmpfsMount disk("size=1m");
        if (!disk.isMounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + disk.problem()));
        const QString path = disk.folder() + QStringLiteral("/doc.pdf");
        FileWriter::write(path, "original");
        QVERIFY(disk.remountReadOnly());

        QCOMPARE(
            tryWrite(path, "new bytes"), QStringLiteral("The file could not be read or written."));
        QCOMPARE(tryWrite(disk.folder() + QStringLiteral("/other.pdf"), "new"),
            QStringLiteral("The file could not be read or written."));
        QCOMPARE(readFile(path), QByteArray("original"));
        QCOMPARE(entries(disk.folder()), QStringList {QStringLiteral("doc.pdf")});
    }

    void writesInBackground()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("doc.pdf"));
        // An empty message means the background write succeeded.
        QCOMPARE(QCoro::waitFor(backgroundError(path, "background")), QString());
        QCOMPARE(readFile(path), QByteArray("background"));

        // The folder itself is not a writable file, so the background write fails with the same
        // message as write does.
        const QString error = QCoro::waitFor(backgroundError(folder.path(), "not a file"));
        QCOMPARE(error, QStringLiteral("The file could not be read or written."));
    }
};

// Runs the tests under a non-GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestFileWriter)
#include "tst_file_writer.moc"
