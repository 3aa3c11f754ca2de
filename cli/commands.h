#pragma once

#include "cli_support.h"

namespace papyrion::cli {

// One subcommand: its handler returns the exit status (0 success); it throws UsageError for
// wrong usage and UserError (the operation's sentence) for failures.
struct Command
{
    const char *name;
    const char *usage; // arguments after the name
    const char *summary; // one line for the overview
    const char *details; // what --help adds below the usage
    QStringList valueOptions;
    int (*run)(const Arguments &);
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

// Markup, notes and stamps.
int runMark(const Arguments &args);
int runNote(const Arguments &args);
int runStamp(const Arguments &args);
int runSignImage(const Arguments &args);
int runClearAnnotations(const Arguments &args);
// Document transforms and forms.
int runProtect(const Arguments &args);
int runCompress(const Arguments &args);
int runWatermark(const Arguments &args);
int runText(const Arguments &args);
int runFormFields(const Arguments &args);
int runFillForm(const Arguments &args);
// Rendering.
int runRender(const Arguments &args);

// Text recognition.
int runOcr(const Arguments &args);

// The digital seal and its verification.
int runSeal(const Arguments &args);
int runVerify(const Arguments &args);
// Signing certificates.
int runCertCreate(const Arguments &args);
int runCertList(const Arguments &args);
int runCertDelete(const Arguments &args);
// Find.
int runFind(const Arguments &args);

} // namespace papyrion::cli
