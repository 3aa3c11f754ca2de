#pragma once

#include "pdf/page_info.h"
#include "screens/editor_context.h"
#include "widgets/file_dialogs.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include <memory>
#include <optional>

namespace papyrion {

class ChannelMessenger;
class DocumentController;
class EditRunner;
class MethodChannel;

// How documents come into the editor and leave it: the file chooser, the operating system's
// open requests (channel "papyrion/open_file"), drops, merging on open; saving, saving as,
// closing and the unsaved-changes question. Files are read and written off the interface thread.
//
// Interface thread only. Asynchronous members check after every wait that this object still
// exists before they touch it.
class DocumentIO : public QObject
{
    Q_OBJECT

public:
    explicit DocumentIO(const EditorContext &context);
    ~DocumentIO() override;

    // The platform's file dialogs by default.
    void setFileDialogs(FileDialogs dialogs) { _fileDialogs = std::move(dialogs); }
    // Awaited before saving and before asking whether to keep unsaved changes (values still
    // being typed are filled first).
    void setBeforeSaving(std::function<QCoro::Task<>()> before) { _before = std::move(before); }
    const FileDialogs &fileDialogs() const { return _fileDialogs; }

    // ---- Documents in ----

    // Asks about unsaved changes, lets the user pick a PDF and opens it.
    QCoro::Task<> openFile();
    // The file chooser for one PDF; none when cancelled or unavailable (error toast).
    QCoro::Task<std::optional<QString>> pickPdf();
    // One path, or no document open: opens the first path. Several with a document open: merges
    // them after the current one. Unsaved changes are asked about before they are replaced.
    QCoro::Task<> openPaths(QStringList paths);
    // Answers the host's "open" calls and collects what it was asked to open before ("ready").
    void listenForOpenRequests(ChannelMessenger *messenger);
    // Makes bytes the open document (path may be none); the previous one stays on failure.
    // Bytes that need a password ask for it first (askPassword); Cancel keeps the previous
    // document. A document whose permissions forbid printing or copying says so once open.
    QCoro::Task<> loadBytes(QByteArray bytes, QString name, std::optional<QString> path);
    QCoro::Task<> mergeWith();
    // Merges the files after the open document, asking in turn for the password of each that
    // needs one; nothing is merged when one cannot be read or its password is not given.
    QCoro::Task<> mergeWithPaths(QStringList paths);
    // Appends the documents (unencrypted) in order to the open one, making "merged.pdf", a new
    // version of it.
    QCoro::Task<> mergeIntoCurrent(QList<QByteArray> others);
    // The password that opens bytes: empty when they need none; else asked for in the unlock
    // dialog, naming the file. None when the user cancelled.
    QCoro::Task<std::optional<QByteArray>> askPassword(QByteArray bytes, QString name);
    // Keeps the paths that end in ".pdf" (any case); a warning toast when none is left.
    QCoro::Task<> onFilesDropped(QStringList paths);

    // ---- Documents out ----

    // Writes the document to its file (save as when it has none). False when nothing was saved.
    QCoro::Task<bool> save();
    QCoro::Task<bool> saveAs();
    // Asks where to save and writes bytes there: the chosen path, or none when the user
    // cancelled or it failed (an error toast says whether the dialog or the write failed).
    QCoro::Task<std::optional<QString>> pickSaveDestination(
        QByteArray bytes, QString extension, QString suggestedName);
    // "/a/b/c/d.pdf" reads ".../c/d.pdf"; paths of at most three "/"-parts stay whole.
    static QString shortPath(const QString &path);
    QCoro::Task<> closeDocument();
    // True when the document may be replaced or closed: unmodified, or the user chose Discard,
    // or Save and the save succeeded.
    QCoro::Task<bool> confirmDiscard();

    // The bytes of the file at path, read off the interface thread. Throws UserError "The file
    // could not be read or written." when it cannot be read (a folder cannot).
    static QCoro::Task<QByteArray> readFile(QString path);

Q_SIGNALS:
    // Another document was opened (bytes) or the document was closed: what was chosen or
    // placed on the old one means nothing now.
    void documentReplaced();

private:
    // Awaits what must happen before saving (see setBeforeSaving).
    QCoro::Task<> _prepareSaving();
    // Makes bytes, opened by password and inspected as info, the open document.
    void _open(const QByteArray &bytes, const QString &name, const std::optional<QString> &path,
        const QByteArray &password, const DocumentInfo &info);
    // The bytes of the file at path; none when it cannot be read (an error toast "Could not open
    // the file. …").
    QCoro::Task<std::optional<QByteArray>> _readFile(QString path);

    std::function<QCoro::Task<>()> _before;
    FileDialogs _fileDialogs;
    DocumentController *_document;
    EditRunner *_runner;
    QPointer<QWidget> _host;
    std::unique_ptr<MethodChannel> _channel;
};

} // namespace papyrion
