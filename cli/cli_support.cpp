#include "cli_support.h"

#include "pdf/allocator.h"
#include "pdf/user_error.h"
#include "services/file_writer.h"
#include "services/pdf_service.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace papyrion::cli {

namespace {

// Turns the terminal's echo off while it lives, and back on when it goes.
class EchoOff
{
public:
    EchoOff()
    {
        _active = tcgetattr(STDIN_FILENO, &_saved) == 0;
        if (!_active)
            return;
        termios quiet = _saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        _active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &_saved);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    termios _saved {};
    bool _active = false;
};

} // namespace

QString readPassword(const char *prompt)
{
    std::string line;
    if (isatty(STDIN_FILENO)) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        {
            EchoOff echoOff;
            std::getline(std::cin, line);
        }
        std::fputs("\n", stderr);
    } else {
        std::getline(std::cin, line);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

Arguments Arguments::parse(const QStringList &raw, const QStringList &valueOptions)
{
    Arguments result;
    bool flagsEnded = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QString &arg = raw.at(i);
        if (flagsEnded || !arg.startsWith(QLatin1String("--")) || arg == QLatin1String("-")) {
            result.positional.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            flagsEnded = true;
            continue;
        }
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? arg : arg.left(equals);
        if (valueOptions.contains(name)) {
            if (equals >= 0)
                result.options.insert(name, arg.mid(equals + 1));
            else if (i + 1 < raw.size())
                result.options.insert(name, raw.at(++i));
            else
                throw UsageError("missing value");
        } else if (equals < 0) {
            result.flags.append(name);
        } else {
            throw UsageError("unknown option");
        }
    }
    return result;
}

void Arguments::expectPositional(int min, int max) const
{
    if (positional.size() < min || (max >= 0 && positional.size() > max))
        throw UsageError("wrong number of arguments");
}

void Arguments::expectFlags(const QStringList &allowed) const
{
    for (const QString &flag : flags) {
        if (!allowed.contains(flag))
            throw UsageError("unknown switch");
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw UserError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    // Read straight into one array of the file's size, backed by large pages when it is big.
    QByteArray bytes(qsizetype(std::max<qint64>(file.size(), 0)), Qt::Uninitialized);
    adviseLargePages(bytes.data(), size_t(bytes.size()));
    const qint64 read = bytes.isEmpty() ? 0 : file.read(bytes.data(), bytes.size());
    if (read < 0)
        throw UserError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    bytes.truncate(qsizetype(read));
    bytes += file.readAll(); // whatever was added since its size was taken; a pipe's whole text
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    FileWriter::write(path, bytes);
}

namespace {

// The passwords offered for protected inputs, read once: the lines of the password file, or of
// standard input when it is not a terminal. Empty lines are no passwords.
QList<QByteArray> offeredPasswords(const Arguments &args, bool standardInputIsFree)
{
    QList<QByteArray> lines;
    const QString file = args.options.value(QLatin1String(passwordFileOption));
    if (!file.isEmpty()) {
        lines = readFile(file).split('\n');
    } else if (standardInputIsFree && !isatty(STDIN_FILENO)) {
        static const QList<QByteArray> piped = [] {
            QList<QByteArray> read;
            std::string line;
            while (std::getline(std::cin, line))
                read.append(QByteArray::fromStdString(line));
            return read;
        }();
        lines = piped;
    }
    QList<QByteArray> passwords;
    for (QByteArray line : std::as_const(lines)) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            passwords.append(line);
    }
    return passwords;
}

} // namespace

PdfInput readPdf(const Arguments &args, const QString &path, bool standardInputIsFree)
{
    PdfInput input;
    input.source = readFile(path);
    input.bytes = input.source;
    if (!PdfService::isPasswordProtected(input.source))
        return input;
    QList<QByteArray> passwords = offeredPasswords(args, standardInputIsFree);
    const bool fromFile = args.options.contains(QLatin1String(passwordFileOption));
    if (passwords.isEmpty() && !fromFile && standardInputIsFree && isatty(STDIN_FILENO)) {
        const QString prompt = QStringLiteral("Password for %1: ").arg(path);
        passwords.append(readPassword(prompt.toLocal8Bit().constData()).toUtf8());
    }
    if (passwords.isEmpty() || (passwords.size() == 1 && passwords.first().isEmpty()))
        throw UserError(
            QStringLiteral("\"%1\" is protected with a password: give it with --password-file F.")
                .arg(path));
    for (const QByteArray &password : std::as_const(passwords)) {
        try {
            input.bytes = PdfService::decrypt(input.source, password);
            input.password = password;
            return input;
        } catch (const PasswordFailure &) {
            // the next one may fit
        }
    }
    throw PasswordFailure(true);
}

void writePdf(const QString &path, const QByteArray &result, const PdfInput &input)
{
    writeFile(path,
        input.password.isEmpty() ? result
                                 : PdfService::encryptLike(result, input.source, input.password));
}

int pageNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1)
        throw UsageError("page numbers start at 1");
    return value;
}

void printOut(const QString &text)
{
    QTextStream(stdout) << text << Qt::endl;
}

void printErr(const QString &text)
{
    QTextStream(stderr) << text << Qt::endl;
}

} // namespace papyrion::cli
