#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace papyrion::cli {

// Wrong usage of a subcommand: main prints the subcommand's usage and exits 2.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Positional arguments and --flags of one subcommand. Flags may come anywhere; "--" ends them.
struct Arguments
{
    QStringList positional;
    QStringList flags; // switches without a value, e.g. "--ccw"
    QHash<QString, QString> options; // "--x 0.5" and "--x=0.5"

    static Arguments parse(const QStringList &raw, const QStringList &valueOptions);
    // Throws UsageError unless there are between min and max positional arguments (max < 0: any).
    void expectPositional(int min, int max = -1) const;
    // Throws UsageError when a switch is not one of `allowed` (a mistyped switch must not pass
    // silently).
    void expectFlags(const QStringList &allowed) const;
    bool has(const QString &flag) const { return flags.contains(flag); }
};

// Reads a whole file; throws UserError with a sentence naming the file.
QByteArray readFile(const QString &path);

// A 1-based page number argument; throws UsageError when it is not a positive integer.
int pageNumber(const QString &text);

// The first line of standard input without its line end (UTF-8), so a password never appears
// on a command line. At a terminal it asks with prompt on standard error and does not echo what is
// typed.
QString readPassword(const char *prompt = "Password: ");

void printOut(const QString &text);
void printErr(const QString &text);

// Runs one subcommand's work and gives its exit status: wrong usage prints usage on standard
// error and gives 2, a failure prints its sentence and gives 1.
int runReported(const QString &usage, const std::function<int()> &work);

} // namespace papyrion::cli
