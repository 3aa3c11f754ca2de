#pragma once

#include "cli_support.h"

namespace papyrion {
class Tools;
}

namespace papyrion::cli {

// What a subcommand runs: a function of its arguments, and of the process's one Tools when it
// runs outside programs. Returns the exit status (0 success); throws UsageError for wrong usage
// and UserError (the operation's sentence) for failures.
class Handler
{
public:
    using Plain = int (*)(const Arguments &);
    using WithTools = int (*)(const Arguments &, Tools &);

    Handler(Plain run)
        : _plain(run)
    { }
    Handler(WithTools run)
        : _withTools(run)
    { }

    int operator()(const Arguments &args, Tools &tools) const
    {
        return _plain ? _plain(args) : _withTools(args, tools);
    }

private:
    Plain _plain = nullptr;
    WithTools _withTools = nullptr;
};

// One subcommand.
struct Command
{
    const char *name;
    const char *usage; // arguments after the name
    const char *summary; // one line for the overview
    const char *details; // what --help adds below the usage
    QStringList valueOptions;
    Handler run;
};

// The table of subcommands, in the order --help lists them.
const QList<Command> &commands();

// Page commands.
int runInfo(const Arguments &args);
int runMerge(const Arguments &args);
int runExtract(const Arguments &args);
int runDelete(const Arguments &args);
int runInsertBlank(const Arguments &args);
int runRotate(const Arguments &args);
int runReorder(const Arguments &args);
// Bookmarks and page labels.
int runOutline(const Arguments &args);
int runLabels(const Arguments &args);

// Markup, notes and stamps.
int runMark(const Arguments &args);
int runNote(const Arguments &args);
int runStamp(const Arguments &args);
int runSignImage(const Arguments &args);
int runClearAnnotations(const Arguments &args);
// Document transforms and forms.
int runProtect(const Arguments &args);
int runUnprotect(const Arguments &args);
int runCompress(const Arguments &args);
int runWatermark(const Arguments &args);
int runText(const Arguments &args);
int runFormFields(const Arguments &args);
int runFillForm(const Arguments &args);
// Rendering.
int runRender(const Arguments &args, Tools &tools);

// Text recognition.
int runOcr(const Arguments &args, Tools &tools);

// The digital seal and its verification.
int runSeal(const Arguments &args, Tools &tools);
int runVerify(const Arguments &args);
// Signing certificates.
int runCertCreate(const Arguments &args, Tools &tools);
int runCertList(const Arguments &args, Tools &tools);
int runCertDelete(const Arguments &args, Tools &tools);
// Find.
int runFind(const Arguments &args);

} // namespace papyrion::cli
