#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace papyrion {

// Writes the user's files so that a failed save never destroys them. The bytes go to a new
// temporary file beside the target; every byte is checked as written, the file is flushed to the
// disk and its size verified, and only then is it renamed over the target. On any failure the
// old file is unchanged, no temporary file is left behind, and UserError "The file could not be
// read or written." is thrown. A symbolic link at path is followed: its target is replaced and
// the link kept. An existing file keeps its permission bits; a new one gets 0666 less the umask.
// An existing file that is not writable is refused.
class FileWriter
{
public:
    // Blocking; any thread.
    static void write(const QString &path, const QByteArray &bytes);
    // Runs write on a background thread; resumes on the calling thread, rethrowing its failure.
    static QCoro::Task<> writeInBackground(QString path, QByteArray bytes);

    static QString errorMessage()
    {
        return QStringLiteral("The file could not be read or written.");
    }
};

} // namespace papyrion
