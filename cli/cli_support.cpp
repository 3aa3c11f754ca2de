/*
 * Support for every subcommand: it parses raw arguments into positional arguments, switches and
 * value options, checks them, reads files and passwords, prints lines, and turns exceptions into
 * exit statuses. A subcommand calls Arguments::parse with its value-option names, then
 * expectPositional and expectFlags. Its work runs inside runReported, which maps UsageError to the
 * usage text and status 2, and any other std::exception to its message and status 1. readPassword
 * hides typed input with a scoped guard that restores the terminal even when reading throws.
 */
#include "cli_support.h"

#include "command.h"

#include "pdf/allocator.h"
#include "pdf/user_error.h"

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
        // When standard input is not a terminal, tcgetattr fails, and nothing is changed or
        // restored.
        _active = tcgetattr(STDIN_FILENO, &_saved) == 0;
        if (!_active)
            return;
        termios quiet = _saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // _active becomes true only if the change applied, so the destructor restores only
        // settings it actually altered.
        _active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &_saved);
    }
    // Copying is deleted so that the saved settings are restored exactly once.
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
            // The inner scope turns echo back on before the newline is printed; that newline
            // stands in for the Enter that was not echoed.
            EchoOff echoOff;
            std::getline(std::cin, line);
        }
        std::fputs("\n", stderr);
    } else {
        std::getline(std::cin, line);
    }
    // Strips the carriage return of a CRLF line end.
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
        // After "--", and for any argument not starting with "--" (single-dash ones included), the
        // argument is positional.
        if (flagsEnded || !arg.startsWith(QLatin1String("--")) || arg == QLatin1String("-")) {
            result.positional.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            flagsEnded = true;
            continue;
        }
        // Splits at the first '=': "--x=0.5" gives name "--x" and value "0.5"; for "--x 0.5" the
        // next argument is consumed as the value through ++i.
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
            // A name not in valueOptions and without '=' is a switch; with '=' it is rejected
            // below, since switches take no value.
            result.flags.append(name);
        } else {
            throw UsageError("unknown option");
        }
    }
    return result;
}

void Arguments::expectPositional(int min, int max) const
{
    // For example, expectPositional(1, 1) accepts exactly one argument; a max of -1 leaves no
    // upper bound.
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
    // The advice is given before the first write into the buffer, so the pages are not yet
    // touched.
    adviseLargePages(bytes.data(), size_t(bytes.size()));
    const qint64 read = bytes.isEmpty() ? 0 : file.read(bytes.data(), bytes.size());
    if (read < 0)
        throw UserError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    // Shrinks the array when the file shrank or the read came up short.
    bytes.truncate(qsizetype(read));
    bytes += file.readAll(); // whatever was added since its size was taken; a pipe's whole text
    return bytes;
}

int pageNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // "0", "-3" and "x" all raise UsageError.
    if (!ok || value < 1)
        throw UsageError("page numbers start at 1");
    return value;
}

void printOut(const QString &text)
{
    // Qt::endl also flushes, so each line is written out before the call returns.
    QTextStream(stdout) << text << Qt::endl;
}

void printErr(const QString &text)
{
    QTextStream(stderr) << text << Qt::endl;
}

QString usageOf(const Command &command)
{
    return QStringLiteral("usage: papyrion-cli %1 %2")
        .arg(QString::fromLatin1(command.name), QString::fromUtf8(command.usage));
}

int runReported(const QString &usage, const std::function<int()> &work)
{
    // UsageError derives from std::runtime_error, so it must be caught before std::exception to
    // get the usage text and status 2.
    try {
        return work();
    } catch (const UsageError &) {
        printErr(usage);
        return 2;
    } catch (const std::exception &error) {
        printErr(QString::fromUtf8(error.what()));
        return 1;
    }
}

} // namespace papyrion::cli
