/*
 * Reads and writes PDFs for the subcommands and handles password protection at both ends. readPdf
 * keeps the file's raw bytes and gathers passwords from the password file, from piped standard
 * input or from a terminal prompt. It tries each one with PdfService::decrypt until one opens the
 * file. writePdf then encrypts the result again like the source, using the password that worked.
 * Piped lines are read once per process and cached, so several inputs in one run share the same
 * passwords.
 */
#include "cli_documents.h"

#include "pdf/user_error.h"
#include "services/file_writer.h"
#include "services/pdf_service.h"

#include <iostream>
#include <string>

#include <unistd.h>

namespace papyrion::cli {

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
        // The static initialiser runs only on the first call, because standard input can be read
        // to its end only once; later calls reuse the same lines.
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
    // The line is taken by value so that chopping a trailing carriage return from a CRLF line end
    // leaves lines untouched.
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
    // The prompt is the last resort: it is used only when nothing was offered, no password file
    // was named (even an empty one), and standard input is free and a terminal.
    if (passwords.isEmpty() && !fromFile && standardInputIsFree && isatty(STDIN_FILENO)) {
        const QString prompt = QStringLiteral("Password for %1: ").arg(path);
        passwords.append(readPassword(prompt.toLocal8Bit().constData()).toUtf8());
    }
    // Other sources drop empty lines, so an empty entry can only be an empty answer at the prompt,
    // which counts as no password given.
    if (passwords.isEmpty() || (passwords.size() == 1 && passwords.first().isEmpty()))
        throw UserError(
            QStringLiteral("\"%1\" is protected with a password: give it with --password-file F.")
                .arg(path));
    // The first password that decrypts wins; a wrong one's PasswordFailure is swallowed so the
    // next is tried, and PasswordFailure(true) is thrown only after all have failed.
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
    // An empty password means the source needed none, so the result is written unchanged.
    writeFile(path,
        input.password.isEmpty() ? result
                                 : PdfService::encryptLike(result, input.source, input.password));
}

} // namespace papyrion::cli
