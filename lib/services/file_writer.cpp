#include "services/file_writer.h"

#include "pdf/user_error.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace papyrion {

namespace {

[[noreturn]] void fail()
{
    throw UserError(FileWriter::errorMessage());
}

// A new, empty file in a folder that is removed again unless it was renamed over its target.
class TemporaryFile
{
public:
    explicit TemporaryFile(const QString &folder)
    {
        for (int attempt = 0; attempt < 100 && _fd < 0; ++attempt) {
            const QString name
                = QStringLiteral("/.papyrion-save-%1.tmp")
                      .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
            _path = QFile::encodeName(folder + name);
            _fd = ::open(_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (_fd < 0 && errno != EEXIST)
                break;
        }
        if (_fd < 0)
            fail();
    }

    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    ~TemporaryFile()
    {
        if (_fd >= 0)
            ::close(_fd);
        if (!_renamed)
            ::unlink(_path.constData());
    }

    // Writes every byte, looping over short writes; any error or a write that makes no progress
    // fails.
    void writeAll(const QByteArray &bytes)
    {
        const char *data = bytes.constData();
        qint64 left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(_fd, data, size_t(std::min<qint64>(left, 1 << 30)));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                fail();
            data += written;
            left -= written;
        }
    }

    // Pushes the contents to the disk and checks that the file holds exactly size bytes.
    void flushAndVerify(qint64 size)
    {
#ifdef F_FULLFSYNC
        const bool synced = ::fcntl(_fd, F_FULLFSYNC) == 0 || ::fsync(_fd) == 0;
#else
        const bool synced = ::fsync(_fd) == 0;
#endif
        struct stat status
        {
        };
        if (!synced || ::fstat(_fd, &status) != 0 || status.st_size != size)
            fail();
        const int fd = std::exchange(_fd, -1);
        if (::close(fd) != 0)
            fail();
    }

    // Best effort: a file system without Unix permissions still saves.
    void setPermissions(mode_t mode)
    {
        (void)::fchmod(_fd, mode);
    }

    void renameOver(const QByteArray &target)
    {
        if (::rename(_path.constData(), target.constData()) != 0)
            fail();
        _renamed = true;
    }

private:
    QByteArray _path;
    int _fd = -1;
    bool _renamed = false;
};

// The file that a save at path replaces: the final target of a symbolic link, else path itself.
QString resolveTarget(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// Makes the rename itself durable. Best effort: the new file is already in place.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

void FileWriter::write(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        fail();
    const QString target = resolveTarget(path);
    const QByteArray encodedTarget = QFile::encodeName(target);

    struct stat existing
    {
    };
    std::optional<mode_t> keepMode;
    if (::stat(encodedTarget.constData(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode) || ::access(encodedTarget.constData(), W_OK) != 0)
            fail();
        keepMode = existing.st_mode & 07777;
    }

    const QString folder = QFileInfo(target).absolutePath();
    TemporaryFile temporary(folder);
    if (keepMode)
        temporary.setPermissions(*keepMode);
    temporary.writeAll(bytes);
    temporary.flushAndVerify(bytes.size());
    temporary.renameOver(encodedTarget);
    syncFolder(folder);
}

QCoro::Task<> FileWriter::writeInBackground(QString path, QByteArray bytes)
{
    // Failures cross back as a message: QFuture carries only QException subclasses. The future
    // is a named local: awaiting the temporary straight from QtConcurrent::run corrupted the heap
    // with GCC 12.
    QFuture<std::optional<QString>> job
        = QtConcurrent::run([path, bytes]() -> std::optional<QString> {
              try {
                  write(path, bytes);
                  return std::nullopt;
              } catch (const UserError &error) {
                  return error.message();
              } catch (const std::exception &error) {
                  return QString::fromUtf8(error.what());
              }
          });
    const std::optional<QString> failure = co_await job;
    if (failure)
        throw UserError(*failure);
}

} // namespace papyrion
