/*
 * Manages self-signed signing certificates on disk. create runs openssl twice: first to write a
 * key and certificate into a temporary work folder, then to write a PKCS#12 file into the store
 * folder. It then puts the random passphrase in the keyring and prepends a record to the JSON
 * index. list, load and deleteCertificate read or rewrite that index and the keyring entry by
 * certificate id. Child processes go through Tools via _run, which turns a process that could not
 * start into a UserError, while callers judge exit codes themselves. The openssl path that
 * findOpenssl finds is kept in _openssl until Tools emits refreshed, which resets it.
 */
#include "services/certificate_service.h"

#include "pdf/user_error.h"
#include "services/certificate_index.h"
#include "services/identity_import.h"
#include "services/keychain.h"
#include "services/platform_words.h"
#include "services/tools.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <chrono>

namespace papyrion {

namespace {

// Something other than a folder, symbolic links followed.
bool isFile(const QString &path)
{
    // QFileInfo follows symbolic links, so a link to a file counts as a file and a dangling link
    // does not exist.
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// Makes the store folder with its parents; the folder itself only the user can enter.
void makeStoreFolder(const QString &folder)
{
    // mkpath also succeeds when the folder already exists, so the owner-only permissions below are
    // applied again on every call.
    if (!QDir().mkpath(folder))
        throw UserError(QStringLiteral("Could not create the folder %1.").arg(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Wraps a certificate name in double quotes for error sentences, e.g. Ann becomes "Ann".
QString quotedName(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

// The lambda captures this, so the connection is kept in _forgetOnRefresh and cut in the
// destructor; after a refresh the next findOpenssl searches again.
CertificateService::CertificateService(Tools &tools, std::shared_ptr<PassphraseKeychain> keychain)
    : _tools(tools)
    , _keychain(std::move(keychain))
    , _forgetOnRefresh(
          QObject::connect(&tools, &Tools::refreshed, [this] { _openssl = OpensslLookup {}; }))
{ }

CertificateService::~CertificateService()
{
    // Without this, a later refresh of the longer-lived Tools would run the lambda on a destroyed
    // service.
    QObject::disconnect(_forgetOnRefresh);
}

QString CertificateService::storeFolder()
{
    return _storeDir();
}

// On Linux an unset, empty or relative XDG_DATA_HOME falls back to the home folder, e.g.
// XDG_DATA_HOME=data gives $HOME/.local/share/Papyrion/certificates.
QString CertificateService::_storeDir()
{
#ifdef Q_OS_MACOS
    return userHomeFolder() + QStringLiteral("/Library/Application Support/Papyrion/certificates");
#else
    // The XDG base directory rules ignore a relative value.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = userHomeFolder() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Papyrion/certificates");
#endif
}

QString CertificateService::_indexFile()
{
    return _storeDir() + QStringLiteral("/certificates.json");
}

void CertificateService::_writeIndex(const QList<SigningCertificate> &certificates)
{
    // The folder may not exist yet before the first create; the index is always rewritten whole.
    makeStoreFolder(_storeDir());
    const QString path = _indexFile();
    // QSaveFile writes to a temporary file and replaces the index only on commit, so a failure
    // leaves the previous index as it was; a short write also counts as a failure.
    QSaveFile file(path);
    const QByteArray text = CertificateIndex::format(certificates);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw UserError(QStringLiteral("Could not write %1: %2.").arg(path, file.errorString()));
}

QCoro::Task<QList<SigningCertificate>> CertificateService::list()
{
    // Nothing here awaits: the index is small and read at once.
    try {
        // A missing or unreadable index means no certificates rather than an error.
        QFile file(_indexFile());
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            co_return {};
        std::optional<QList<SigningCertificate>> parsed = CertificateIndex::parse(file.readAll());
        // An index that does not parse also yields an empty list, so the next create writes an
        // index holding only the new certificate.
        if (!parsed)
            co_return {};
        QList<SigningCertificate> stored;
        // Records whose PKCS#12 file is gone are dropped here, and the next write of the index
        // drops them for good.
        for (SigningCertificate &certificate : *parsed)
            if (isFile(certificate.p12Path))
                stored.append(std::move(certificate));
        CertificateIndex::sortNewestFirst(stored);
        co_return stored;
    } catch (const std::exception &) {
        co_return {};
    }
}

QCoro::Task<SigningCertificate> CertificateService::create(
    QString signerName, QString email, QString organisation, int validityDays, bool addToKeychain)
{
    // The trimmed name is used alike for the subject, the stored record and the PKCS#12 friendly
    // name.
    const QString name = signerName.trimmed();
    if (name.isEmpty())
        throw UserError(QStringLiteral("The certificate needs a name."));
    // This is awaited before anything touches the disk, so a missing openssl leaves no folder or
    // files behind.
    QCoro::Task<std::optional<QString>> finding = findOpenssl();
    const std::optional<QString> openssl = co_await finding;
    if (!openssl)
        throw UserError(missingOpensslSentence());

    const QString id = _newId();
    const QString passphrase = _newPassword();
    const QString store = _storeDir();
    makeStoreFolder(store);
    // Holds the unencrypted private key; removed with it however the creation ends.
    const WorkFolder work(QStringLiteral("papyrion_cert_"));
    const QString keyPath = work.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = work.filePath(QStringLiteral("cert.pem"));
    // The file is named by the random id, e.g. id 0a1b2c3d4e5f6071 gives
    // <store>/0a1b2c3d4e5f6071.p12.
    const QString p12Path = store + QLatin1Char('/') + id + QStringLiteral(".p12");

    QString subject;
    // Fields go in the order O, CN, emailAddress, each escaped so that a "/" or "=" in user text
    // cannot start a new field; organisation "R/D" with name "Ann" gives /O=R-D/CN=Ann.
    if (!organisation.trimmed().isEmpty())
        subject += QStringLiteral("/O=") + _escapeSubject(organisation);
    subject += QStringLiteral("/CN=") + _escapeSubject(name);
    if (!email.trimmed().isEmpty())
        subject += QStringLiteral("/emailAddress=") + _escapeSubject(email);

    // -nodes leaves key.pem unencrypted inside the work folder, and -utf8 has openssl read the
    // subject as UTF-8 so non-ASCII names pass through.
    QCoro::Task<ToolRun> requesting = _run(*openssl,
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:2048"), QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"),
            certificatePath, QStringLiteral("-days"), QString::number(validityDays),
            QStringLiteral("-nodes"), QStringLiteral("-utf8"), QStringLiteral("-subj"), subject,
            QStringLiteral("-addext"),
            QStringLiteral("keyUsage=critical,digitalSignature,nonRepudiation"),
            QStringLiteral("-addext"), QStringLiteral("extendedKeyUsage=emailProtection")});
    const ToolRun request = co_await requesting;
    // Only the last two lines of openssl's error output reach the user (see _tail).
    if (request.exitCode != 0)
        throw UserError(QStringLiteral("openssl req failed: ") + _tail(request.standardError));

    // "-passout stdin": openssl reads the passphrase from its standard input.
    QCoro::Task<ToolRun> exporting = _run(*openssl,
        {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-inkey"), keyPath,
            QStringLiteral("-in"), certificatePath, QStringLiteral("-out"), p12Path,
            QStringLiteral("-name"), QStringLiteral("Papyrion: ") + name,
            QStringLiteral("-passout"), QStringLiteral("stdin"), QStringLiteral("-keypbe"),
            QStringLiteral("PBE-SHA1-3DES"), QStringLiteral("-certpbe"),
            QStringLiteral("PBE-SHA1-3DES"), QStringLiteral("-macalg"), QStringLiteral("sha1")},
        (passphrase + QLatin1Char('\n')).toUtf8());
    const ToolRun exported = co_await exporting;
    if (exported.exitCode != 0)
        throw UserError(QStringLiteral("openssl pkcs12 failed: ") + _tail(exported.standardError));

    // The passphrase is stored before the optional import; a keyring failure throws here, before
    // the index is written.
    QCoro::Task<> storing = _storePassword(id, passphrase);
    co_await storing;
    bool inKeychain = false;
    if (addToKeychain) {
        // A false result only leaves inKeychain false; the creation still completes.
        QCoro::Task<bool> importing = importIdentity(_tools, p12Path, passphrase);
        inKeychain = co_await importing;
    }

    SigningCertificate certificate;
    certificate.id = id;
    certificate.commonName = name;
    certificate.organisation = organisation.trimmed();
    certificate.email = email.trimmed();
    certificate.validFrom = QDateTime::currentDateTime();
    // The day count is widened to qint64 before multiplying: 365 days is 365 × 86,400,000 =
    // 31,536,000,000 ms, beyond the range of int.
    certificate.validTo = certificate.validFrom.addMSecs(qint64(validityDays) * 24 * 3600 * 1000);
    certificate.validFromText = CertificateIndex::dateText(certificate.validFrom);
    certificate.validToText = CertificateIndex::dateText(certificate.validTo);
    certificate.p12Path = p12Path;
    certificate.inKeychain = inKeychain;

    // The index is read again rather than cached, so records whose file vanished are dropped and
    // the new record goes first.
    QCoro::Task<QList<SigningCertificate>> listing = list();
    QList<SigningCertificate> certificates = co_await listing;
    certificates.prepend(certificate);
    _writeIndex(certificates);
    co_return certificate;
}

QCoro::Task<CertificateBundle> CertificateService::load(SigningCertificate certificate)
{
    // The same sentence serves for a file that is absent and for one that cannot be opened.
    const QString missing = QStringLiteral("The certificate file for %1 is missing.")
                                .arg(quotedName(certificate.commonName));
    if (!isFile(certificate.p12Path))
        throw UserError(missing);
    QCoro::Task<KeychainRead> reading = _readPassword(certificate.id);
    const KeychainRead read = co_await reading;
    // A locked or unreachable keyring is told apart from an entry that is absent or blank, which
    // _readPassword has already turned into no text.
    if (read.unavailable)
        throw UserError(QStringLiteral("The %1 is locked or unavailable. Unlock it and try again.")
                            .arg(passphraseStoreWord()));
    const std::optional<QString> passphrase = read.text;
    if (!passphrase)
        throw UserError(QStringLiteral("The passphrase for %1 is not in the %2. The certificate "
                                       "cannot be used; create a new one.")
                            .arg(quotedName(certificate.commonName), passphraseStoreWord()));
    QFile file(certificate.p12Path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(missing);
    co_return CertificateBundle {file.readAll(), *passphrase};
}

QCoro::Task<> CertificateService::deleteCertificate(SigningCertificate certificate)
{
    // A file already gone is not an error; the keyring entry and the index record are still
    // removed.
    if (isFile(certificate.p12Path))
        QFile::remove(certificate.p12Path);
    QCoro::Task<> removing = _keychain->remove(certificate.id);
    co_await removing;
    // Reading through list() also drops the records of other certificates whose files are gone
    // before the index is rewritten.
    QCoro::Task<QList<SigningCertificate>> listing = list();
    QList<SigningCertificate> certificates = co_await listing;
    certificates.removeIf(
        [&](const SigningCertificate &stored) { return stored.id == certificate.id; });
    _writeIndex(certificates);
}

QCoro::Task<std::optional<QString>> CertificateService::findOpenssl()
{
    // Once a search has run, an empty result is remembered as well, so a missing openssl is not
    // looked for again until the tools refresh.
    if (_openssl.searched) {
        // A copy: QCoro's co_return moves from any non-const lvalue, the cache included.
        std::optional<QString> remembered = _openssl.path;
        co_return remembered;
    }

    // Search order: <folder>/../Helpers/openssl, then <folder>/openssl, then /usr/bin/openssl,
    // then each search-path entry; e.g. a search path of "/a::/b" adds /a/openssl and /b/openssl.
    QStringList candidates;
    const QString folder = _tools.executableFolder();
    if (!folder.isEmpty())
        candidates << folder + QStringLiteral("/../Helpers/openssl")
                   << folder + QStringLiteral("/openssl");
    candidates << QStringLiteral("/usr/bin/openssl");
    for (const QString &entry : _tools.searchPath().split(':', Qt::SkipEmptyParts))
        candidates << entry + QStringLiteral("/openssl");

    std::optional<QString> found;
    for (const QString &candidate : std::as_const(candidates)) {
        // A candidate counts only if it exits with 0 on "version", and the first such candidate
        // wins.
        if (!isFile(candidate))
            continue;
        try {
            QCoro::Task<ToolRun> probing = _tools.run(candidate, {QStringLiteral("version")});
            const ToolRun probe = co_await probing;
            if (probe.exitCode == 0) {
                found = candidate;
                break;
            }
        } catch (const std::exception &) {
            // A candidate that cannot be tried is passed over.
        }
    }
    _openssl = OpensslLookup {true, found};
    co_return found;
}

QString CertificateService::_newId()
{
    // 8 random bytes give 16 lowercase hex characters, e.g. the bytes 0x0a 0xff give "0aff".
    return QString::fromLatin1(_entropy(8).toHex());
}

QString CertificateService::_newPassword()
{
    // sizeof counts the terminating zero, so the alphabet holds 57 characters, matching the
    // modulus below.
    static const QByteArray alphabet
        = QByteArrayLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    static_assert(sizeof("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789") == 58);
    QString password;
    // Each of the 32 random bytes picks a character by its remainder modulo 57, e.g. byte 200
    // gives index 200 % 57 = 29, so the password is always 32 characters long.
    for (const char byte : _entropy(32))
        password += QLatin1Char(alphabet.at(quint8(byte) % 57));
    return password;
}

QByteArray CertificateService::_entropy(int count)
{
    QFile source(QStringLiteral("/dev/urandom"));
    // The source is opened unbuffered so that only count bytes are read; a short read falls
    // through to the clock.
    if (source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const QByteArray bytes = source.read(count);
        if (bytes.size() == count)
            return bytes;
    }
    // Only where the system offers no random source: the clock, byte by byte.
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto now
        = quint64(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count());
    QByteArray bytes(count, Qt::Uninitialized);
    // Byte i takes byte i % 8 of the microsecond count, lowest first, so with a count of 16, bytes
    // 8 to 15 repeat bytes 0 to 7.
    for (int i = 0; i < count; ++i)
        bytes[i] = char((now >> (8 * (i % 8))) & 0xff);
    return bytes;
}

QString CertificateService::_escapeSubject(const QString &text)
{
    // Only "/" and "=" are replaced, after trimming; e.g. " a=b/c " becomes "a-b-c".
    QString escaped = text.trimmed();
    escaped.replace(QLatin1Char('/'), QLatin1Char('-'));
    escaped.replace(QLatin1Char('='), QLatin1Char('-'));
    return escaped;
}

// Only a process that could not start becomes a UserError here; a nonzero exit code is returned
// for the caller to judge.
QCoro::Task<ToolRun> CertificateService::_run(
    QString tool, QStringList arguments, std::optional<QByteArray> input)
{
    ToolRunOptions options;
    options.input = std::move(input);
    QCoro::Task<ToolRun> running = _tools.run(tool, arguments, options);
    ToolRun run = co_await running;
    if (const std::optional<QString> reason = startFailure(run))
        throw UserError(toolRefusedSentence(tool, *reason));
    co_return run;
}

// Keeps the last two lines joined by a space, e.g. "x\ny\nz" gives "y z"; text of one or two lines
// comes back whole, newline included, and blank text gives "no details".
QString CertificateService::_tail(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("no details");
    const QStringList lines = trimmed.split(QLatin1Char('\n'));
    if (lines.size() > 2)
        return lines.at(lines.size() - 2) + QLatin1Char(' ') + lines.last();
    return trimmed;
}

// The keyring reports failure as text rather than throwing, and the last two lines of that text
// end the user's sentence.
QCoro::Task<> CertificateService::_storePassword(QString id, QString passphrase)
{
    QCoro::Task<std::optional<QString>> writing = _keychain->write(id, passphrase);
    const std::optional<QString> failure = co_await writing;
    if (failure)
        throw UserError(QStringLiteral("The passphrase could not be saved to the %1: %2")
                            .arg(passphraseStoreWord(), _tail(*failure)));
}

QCoro::Task<KeychainRead> CertificateService::_readPassword(QString id)
{
    QCoro::Task<KeychainRead> reading = _keychain->read(id);
    KeychainRead stored = co_await reading;
    // A stored value of only whitespace becomes no text, so load reports the passphrase as
    // missing.
    if (stored.text) {
        const QString trimmed = stored.text->trimmed();
        stored.text = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    }
    co_return stored;
}

} // namespace papyrion
