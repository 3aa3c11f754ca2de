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

// "usage: papyrion-cli {name} {usage}".
QString usageOf(const Command &command);

// Verifying signatures, which papyrion-cli runs itself without the renderer (front.cpp); every
// other subcommand runs in papyrion-cli-commands.
const Command &verifyCommand();
int runVerify(const Arguments &args);

} // namespace papyrion::cli
