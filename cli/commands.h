#pragma once

#include "cli_documents.h"
#include "command.h"

namespace papyrion::cli {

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
// Signing certificates.
int runCertCreate(const Arguments &args, Tools &tools);
int runCertList(const Arguments &args, Tools &tools);
int runCertDelete(const Arguments &args, Tools &tools);
// Find.
int runFind(const Arguments &args);

} // namespace papyrion::cli
