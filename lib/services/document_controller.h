#pragma once

#include "pdf/page_index.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace papyrion {

// One whole-document state in the history. Immutable; copies share the bytes.
struct DocumentVersion
{
    QByteArray bytes; // the whole PDF file of this version
    QString label; // "Document opened", the edit's label, or "Save failed"
    QDateTime timestamp; // local time at which the version was made

    qint64 sizeInBytes() const { return bytes.size(); }
};

// The open document of the editor: its current bytes, name and location, the page the user is on,
// the zoom, and an in-memory history of whole-document versions with undo, redo and saved-state
// tracking. Each version that is encrypted carries the password that opens it (UTF-8), held in
// memory only: it is never written, logged or handed out except by password(), and is overwritten
// with zeros when its version is dropped or the document closes. Performs no file access and no
// PDF work. Interface thread only. Every operation that
// changes state ends by emitting changed() synchronously; setRestorePage and setZoomLevel do not.
class DocumentController : public QObject
{
    Q_OBJECT

public:
    // Gives the local time stamped on each new version; replaceable in tests.
    using Clock = std::function<QDateTime()>;

    static constexpr int maxVersions = 30;
    static constexpr qint64 maxHistoryBytes = 512LL * 1024 * 1024;

    explicit DocumentController(QObject *parent = nullptr, Clock clock = {});

    // Starts a new document of one version labelled "Document opened". With a path the document
    // counts as saved there; without one it has no location and no saved version. password opens
    // bytes (empty: they need none).
    void open(const QByteArray &bytes, const QString &fileName,
        const std::optional<QString> &filePath = std::nullopt, const QByteArray &password = {});
    // Stores the page count as last inspected; pulls restorePage back inside the document when
    // count > 0. Does nothing (and does not notify) when the count is unchanged.
    void setPageCount(int count);
    // Records the result of an edit as a new current version, dropping any redo branch, then
    // trims the history. newFileName makes the result a new document with no location. password
    // opens bytes (empty: they need none).
    void commit(const QByteArray &bytes, const QString &label,
        const std::optional<QString> &newFileName = std::nullopt, const QByteArray &password = {});
    // Each returns false and changes nothing when there is nowhere to move.
    bool undo();
    bool redo();
    bool jumpToVersion(int index); // 0-based; false for the current index too
    // The current version now matches the file at path, and the document takes the file's name.
    void markSaved(const QString &path);
    // Ends the document, wiping every password; discardedVersions stays until the next open.
    void close();

    bool hasDocument() const { return _currentIndex >= 0; }
    // The current version's bytes; empty when no document is open.
    QByteArray bytes() const { return _bytes; }
    // The password that opens the current version (a copy of its own); empty when it needs none
    // or no document is open.
    QByteArray password() const;
    // The name shown to the user; none when no document is open.
    std::optional<QString> fileName() const { return _fileName; }
    // Where Save writes; none until the document has a location.
    std::optional<QString> filePath() const { return _filePath; }
    // fileName or "Untitled", followed by " •" while modified.
    QString title() const;

    // The history, oldest first. Copies only references to the bytes.
    QList<DocumentVersion> versions() const { return _versions; }
    int versionCount() const { return int(_versions.size()); }
    int currentIndex() const { return _currentIndex; }
    // Index of the version that matches the file at filePath; -1 when none does.
    int savedIndex() const { return _savedIndex; }
    bool isModified() const { return _isModified; }
    int discardedVersions() const { return _discardedVersions; }
    qint64 historyBytes() const;
    bool canUndo() const { return _currentIndex >= 1; }
    bool canRedo() const { return _currentIndex < versionCount() - 1; }

    // Grows by one on every change of bytes and on open and close.
    qint64 revision() const { return _revision; }
    int pageCount() const { return _pageCount; }

    // The page to reopen the viewer at: the first when the page count is unknown, else the
    // stored page clamped to the document's pages.
    PageIndex restorePage() const;
    // The page as last written, not clamped.
    PageIndex storedRestorePage() const { return _restorePage; }
    // Written by the editor when the user moves or an edit names its page; does not notify.
    void setRestorePage(PageIndex page) { _restorePage = page; }

    // Viewer zoom, 1.0 = 100 %, kept across reloads; written without notifying.
    double zoomLevel() const { return _zoomLevel; }
    void setZoomLevel(double zoom) { _zoomLevel = zoom; }

    // For the version history sheet: "1023 B", "1 KB", "1024 KB", "1.0 MB".
    static QString formatBytes(qint64 bytes);
    // Local time as MM.DD.YYYY HH:MM:SS (24-hour, month first, year unpadded).
    static QString formatTimestamp(const QDateTime &timestamp);

Q_SIGNALS:
    // Emitted synchronously after every change of state.
    void changed();

private:
    void _applyVersion();
    void _trimHistory();
    // Drops the versions from index on, wiping their passwords.
    void _dropVersionsFrom(int index);
    void _wipePasswords();

    Clock _clock;
    QList<DocumentVersion> _versions;
    QList<QByteArray> _passwords; // one per version, each its own buffer (never shared)
    int _currentIndex = -1;
    QByteArray _bytes;
    std::optional<QString> _fileName;
    std::optional<QString> _filePath;
    qint64 _revision = 0;
    PageIndex _restorePage;
    int _pageCount = 0;
    double _zoomLevel = 1.0;
    bool _isModified = false;
    int _discardedVersions = 0;
    int _savedIndex = -1;
};

} // namespace papyrion
