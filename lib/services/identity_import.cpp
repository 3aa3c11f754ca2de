#include "services/identity_import.h"

#include "services/tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_MACOS
#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include <memory>
#include <type_traits>
#endif

namespace papyrion {

namespace {

#ifdef Q_OS_MACOS

struct CFReleaser
{
    void operator()(CFTypeRef object) const
    {
        if (object)
            CFRelease(object);
    }
};
template<typename T> using CFHolder = std::unique_ptr<std::remove_pointer_t<T>, CFReleaser>;

// SecPKCS12Import adds the identity to the default (login) keychain on macOS.
bool importIntoLoginKeychain(const QString &p12Path, const QString &passphrase)
{
    QFile file(p12Path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const CFHolder<CFDataRef> data(CFDataCreate(
        kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(bytes.constData()), bytes.size()));
    const CFHolder<CFStringRef> password(passphrase.toCFString());
    if (!data || !password)
        return false;
    const void *keys[] = {kSecImportExportPassphrase};
    const void *values[] = {password.get()};
    const CFHolder<CFDictionaryRef> options(CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1,
        &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFArrayRef items = nullptr;
    const OSStatus status = SecPKCS12Import(data.get(), options.get(), &items);
    const CFHolder<CFArrayRef> imported(items);
    return status == errSecSuccess;
}

#else

// Writes text to a new file that only the user can read, inside a private work folder.
void writePrivateFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(text) != text.size() || !file.flush())
        throw std::runtime_error("could not write a private file");
}

QCoro::Task<bool> importIntoNssDatabase(Tools &tools, QString p12Path, QString passphrase)
{
    const std::optional<QString> pk12util = tools.path(QStringLiteral("pk12util"));
    if (!pk12util)
        co_return false;
    const QString folder = userHomeFolder() + QStringLiteral("/.pki/nssdb");
    const QString database = QStringLiteral("sql:") + folder;
    if (!QFileInfo::exists(folder + QStringLiteral("/cert9.db"))) {
        const std::optional<QString> certutil = tools.path(QStringLiteral("certutil"));
        if (!certutil || !QDir().mkpath(folder))
            co_return false;
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCoro::Task<ToolRun> creating = tools.run(*certutil,
            {QStringLiteral("-N"), QStringLiteral("-d"), database,
                QStringLiteral("--empty-password")});
        const ToolRun created = co_await creating;
        if (created.exitCode != 0)
            co_return false;
    }

    // The identity's friendly name "Papyrion: {name}" holds a colon, which NSS reads as
    // "token:nickname" when it looks a nickname up; pk12util stores it whole in the internal
    // token all the same, where it is listed as "NSS Certificate DB:Papyrion: {name}".
    const WorkFolder work(QStringLiteral("papyrion_cert_"));
    const QString passwordFile = work.filePath(QStringLiteral("p12.pass"));
    writePrivateFile(passwordFile, passphrase.toUtf8());
    // An empty password for the database itself: a database protected by a password of its own
    // makes the import fail at once instead of asking on a terminal.
    const QString databasePasswordFile = work.filePath(QStringLiteral("db.pass"));
    writePrivateFile(databasePasswordFile, {});
    QCoro::Task<ToolRun> importing = tools.run(*pk12util,
        {QStringLiteral("-i"), p12Path, QStringLiteral("-d"), database, QStringLiteral("-w"),
            passwordFile, QStringLiteral("-k"), databasePasswordFile});
    const ToolRun run = co_await importing;
    co_return run.exitCode == 0;
}

#endif

} // namespace

QString userHomeFolder()
{
    for (const char *name : {"HOME", "USERPROFILE"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QDir::tempPath();
}

QCoro::Task<bool> importIdentity(Tools &tools, QString p12Path, QString passphrase)
{
    try {
#ifdef Q_OS_MACOS
        Q_UNUSED(tools);
        co_return importIntoLoginKeychain(p12Path, passphrase);
#else
        QCoro::Task<bool> importing = importIntoNssDatabase(tools, p12Path, passphrase);
        co_return co_await importing;
#endif
    } catch (const std::exception &) {
        co_return false;
    }
}

} // namespace papyrion
