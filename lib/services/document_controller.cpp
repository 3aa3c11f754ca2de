/*
 * Keeps the open document's bytes alongside a list of whole-file versions and a parallel list of
 * passwords, one per version, both indexed by _currentIndex. open starts the history with one
 * version. commit drops the redo branch, appends a version, then trims the history to maxVersions
 * and maxHistoryBytes. undo, redo and jumpToVersion move the index, and _applyVersion copies in
 * that version's bytes. _savedIndex marks the version that matches the file on disk: isModified is
 * recomputed against it on every move, and markSaved clears it. Passwords live in buffers of their
 * own and are zeroed whenever their version is dropped or the document is opened again or closed.
 */
#include "services/document_controller.h"

#include <algorithm>

namespace papyrion {

namespace {

// A copy in a buffer of its own, so overwriting it never touches (or misses) a shared one.
QByteArray ownCopy(const QByteArray &secret)
{
    return secret.isEmpty() ? QByteArray() : QByteArray(secret.constData(), secret.size());
}

void wipe(QByteArray &secret)
{
    // Writing through begin() detaches a shared buffer first, so only an unshared buffer, as
    // ownCopy makes, is zeroed in place.
    if (!secret.isEmpty())
        std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

} // namespace

DocumentController::DocumentController(QObject *parent, Clock clock)
    : QObject(parent)
    , _clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{ }

void DocumentController::open(const QByteArray &bytes, const QString &fileName,
    const std::optional<QString> &filePath, const QByteArray &password)
{
    // The previous document's passwords are zeroed before the lists are replaced.
    _wipePasswords();
    _bytes = bytes;
    _fileName = fileName;
    _filePath = filePath;
    ++_revision;
    _restorePage = PageIndex(0);
    _pageCount = 0;
    _zoomLevel = 1.0;
    _isModified = false;
    _discardedVersions = 0;
    _versions = {DocumentVersion {bytes, QStringLiteral("Document opened"), _clock()}};
    _passwords = {ownCopy(password)};
    _currentIndex = 0;
    // With a path, version 0 is the saved one; without one, _savedIndex is -1, so every later move
    // counts as modified.
    _savedIndex = filePath ? 0 : -1;
    Q_EMIT changed();
}

void DocumentController::setPageCount(int count)
{
    if (count == _pageCount)
        return;
    _pageCount = count;
    // A stored page past the end is pulled back to the last page, e.g. count 5 and stored page 7
    // give page 4; a count of 0 leaves it untouched.
    if (count > 0 && count <= _restorePage.value)
        _restorePage = PageIndex(count - 1);
    Q_EMIT changed();
}

void DocumentController::commit(const QByteArray &bytes, const QString &label,
    const std::optional<QString> &newFileName, const QByteArray &password)
{
    _bytes = bytes;
    // A new file name detaches the document from its file, so no version counts as saved from here
    // on.
    if (newFileName) {
        _fileName = newFileName;
        _filePath.reset();
        _savedIndex = -1;
    }
    ++_revision;
    _isModified = true;
    _dropVersionsFrom(_currentIndex + 1); // the redo branch is lost
    _versions.append(DocumentVersion {bytes, label, _clock()});
    _passwords.append(ownCopy(password));
    // After the append the current index is the last one; trimming may then shift it down.
    _currentIndex = versionCount() - 1;
    _trimHistory();
    Q_EMIT changed();
}

bool DocumentController::undo()
{
    if (_currentIndex < 1)
        return false;
    --_currentIndex;
    _applyVersion();
    return true;
}

bool DocumentController::redo()
{
    if (_currentIndex >= versionCount() - 1)
        return false;
    ++_currentIndex;
    _applyVersion();
    return true;
}

bool DocumentController::jumpToVersion(int index)
{
    if (index < 0 || index >= versionCount() || index == _currentIndex)
        return false;
    _currentIndex = index;
    _applyVersion();
    return true;
}

void DocumentController::markSaved(const QString &path)
{
    _filePath = path;
    _fileName = path.section(QLatin1Char('/'), -1);
    _savedIndex = _currentIndex;
    _isModified = false;
    Q_EMIT changed();
}

void DocumentController::close()
{
    _bytes.clear();
    _fileName.reset();
    _filePath.reset();
    _pageCount = 0;
    _restorePage = PageIndex(0);
    _zoomLevel = 1.0;
    _isModified = false;
    _wipePasswords();
    _versions.clear();
    _currentIndex = -1;
    _savedIndex = -1;
    ++_revision;
    Q_EMIT changed();
}

QByteArray DocumentController::password() const
{
    if (_currentIndex < 0)
        return {};
    // A separate buffer is handed out, so the caller can wipe or keep it without touching the
    // stored password.
    return ownCopy(_passwords.at(_currentIndex));
}

QString DocumentController::title() const
{
    QString title = _fileName.value_or(QStringLiteral("Untitled"));
    if (_isModified)
        title += QStringLiteral(" •");
    return title;
}

qint64 DocumentController::historyBytes() const
{
    qint64 total = 0;
    for (const DocumentVersion &version : _versions)
        total += version.sizeInBytes();
    return total;
}

PageIndex DocumentController::restorePage() const
{
    if (_pageCount < 1)
        return PageIndex(0);
    return PageIndex(std::clamp(_restorePage.value, 0, _pageCount - 1));
}

void DocumentController::_applyVersion()
{
    _bytes = _versions.at(_currentIndex).bytes;
    ++_revision;
    // With _savedIndex at -1 every version reads as modified; returning to the saved index clears
    // the flag.
    _isModified = _currentIndex != _savedIndex;
    Q_EMIT changed();
}

// Drops the oldest versions until at most maxVersions remain and they hold at most
// maxHistoryBytes together. The current version is never dropped, even when it alone is larger
// than the budget. Once the saved version is dropped, no version counts as saved.
void DocumentController::_trimHistory()
{
    while (versionCount() > maxVersions || historyBytes() > maxHistoryBytes) {
        // Stops when only one version is left or the current one is the oldest, so the current
        // version survives even over budget; e.g. 31 versions with current index 30 drop version
        // 0, and the current index becomes 29.
        if (versionCount() < 2 || _currentIndex < 1)
            return;
        _versions.removeFirst();
        wipe(_passwords.first());
        _passwords.removeFirst();
        --_currentIndex;
        // A saved index of 0 becomes -1 here, so no version counts as saved any longer.
        if (_savedIndex >= 0)
            --_savedIndex;
        ++_discardedVersions;
    }
}

void DocumentController::_dropVersionsFrom(int index)
{
    // Passwords are zeroed before the resize, since a resize alone would release their buffers
    // unwiped.
    for (int dropped = index; dropped < _passwords.size(); ++dropped)
        wipe(_passwords[dropped]);
    _versions.resize(index);
    _passwords.resize(index);
}

void DocumentController::_wipePasswords()
{
    for (QByteArray &password : _passwords)
        wipe(password);
    _passwords.clear();
}

QString DocumentController::formatBytes(qint64 bytes)
{
    constexpr qint64 kib = 1024;
    constexpr qint64 mib = 1024 * 1024;
    if (bytes < kib)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes >= mib)
        return QStringLiteral("%1 MB").arg(double(bytes) / double(mib), 0, 'f', 1);
    // Adding half a KiB before dividing rounds to the nearest KiB, e.g. 1536 B gives (1536 + 512)
    // / 1024 = 2 KB and 1048575 B gives 1024 KB.
    return QStringLiteral("%1 KB").arg((bytes + kib / 2) / kib); // halves round upward
}

QString DocumentController::formatTimestamp(const QDateTime &timestamp)
{
    const QDateTime local = timestamp.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    const auto two
        = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    // Month, day and time parts are zero-padded to two digits, e.g. month 3, day 5 and hour 9 give
    // "03.05." and "09", while the year is printed as it is.
    return QStringLiteral("%1.%2.%3 %4:%5:%6")
        .arg(two(date.month()), two(date.day()), QString::number(date.year()), two(time.hour()),
            two(time.minute()), two(time.second()));
}

} // namespace papyrion
