// papyrion-cli: the editor's document operations from the command line. A thin table of
// subcommands over the library's services: failures print the operation's sentence on standard
// error and exit 1, wrong usage prints the usage and exits 2, success exits 0.

#include "commands.h"

#include "pdf/allocator.h"
#include "pdf/pdf_library.h"
#include "pdf/user_error.h"
#include "services/tools.h"

#include <QCoreApplication>

using namespace papyrion;
using namespace papyrion::cli;

namespace papyrion::cli {

// The subcommand table, built once on first call. Its order is the order of the --help overview.
// main takes the first entry whose name matches exactly, so an entry with a repeated name later in
// the list would never run.
const QList<Command> &commands()
{
    // Each entry is name, argument synopsis, one-line summary, details for COMMAND --help, the
    // options that take a value (handed to Arguments::parse), and the handler. Switches without a
    // value, such as --ccw, --first or --flatten, are not listed. Entries that list the
    // password-file option get its help text appended in main. The verify entry is copied from
    // verifyCommand(), so its texts are defined only in commands_verify.cpp.
    static const QList<Command> table {
        {"info", "FILE", "Print page count, page sizes, rotations and annotation count as JSON",
            "Sizes are the visible page box in points, unrotated; rotation is 0, 90, 180 or 270.",
            {"--password-file"}, runInfo},
        {"merge", "IN1 IN2 [IN...] OUT", "Merge documents in order into OUT",
            "The last argument is the output. The bookmarks of all follow each other in order and\n"
            "each keeps its page labels (plain page numbers for one without); the first keeps its\n"
            "form settings; annotations and form fields of all come along, and a field whose\n"
            "name is taken already gets a suffix (\"email\" becomes \"email+1\").",
            {"--password-file"}, runMerge},
        {"extract", "IN OUT PAGES", "Keep only PAGES, in document order",
            "PAGES uses ranges such as \"1-3, 7, 12-\".", {"--password-file"}, runExtract},
        {"delete", "IN OUT PAGES", "Remove PAGES", "PAGES uses ranges such as \"1-3, 7, 12-\".",
            {"--password-file"}, runDelete},
        {"insert-blank", "IN OUT AFTER_PAGE", "Insert a blank page after page AFTER_PAGE",
            "The new page has the size of page AFTER_PAGE.", {"--password-file"}, runInsertBlank},
        {"rotate", "IN OUT PAGES [--ccw]", "Turn PAGES a quarter turn clockwise (--ccw: back)",
            "PAGES uses ranges such as \"1-3, 7\"; \"-\" means every page.", {"--password-file"},
            runRotate},
        {"reorder", "IN OUT ORDER", "Rebuild the document in a new page order",
            "ORDER is a comma-separated list of page numbers; a page may repeat or be left out\n"
            "(\"3,1,1\" gives page 3, then page 1 twice). A repeated page gets its own copies of\n"
            "its form fields, renamed like merged ones.",
            {"--password-file"}, runReorder},
        {"outline", "IN", "Print the bookmarks as a JSON tree",
            "Each bookmark: title, page (1-based; null when it leads to no page of the document,\n"
            "such as a web address) and children, in reading order. [] when there are none.",
            {"--password-file"}, runOutline},
        {"labels", "IN", "Print every page's label as a JSON list",
            "One string per page, as a reader shows it (\"iv\", \"A-3\"); a document without\n"
            "page labels has its page numbers.",
            {"--password-file"}, runLabels},
        {"mark", "IN OUT PAGE KIND TEXT [--first]",
            "Highlight, underline or strike through text on PAGE",
            "KIND is highlight, underline or strikethrough (strikeout also works). Every\n"
            "occurrence of TEXT on the page is marked, found as `find` finds it (case and\n"
            "spacing ignored, lines run on), each with an annotation over exactly its\n"
            "characters; --first marks the first occurrence only.",
            {"--password-file"}, runMark},
        {"note", "IN OUT PAGE X Y TEXT", "Add a closed sticky note to PAGE",
            "X and Y are points from the top-left corner of the page as drawn before any "
            "rotation;\n"
            "the note's 24-point square has its lower-left corner there, moved inside the page\n"
            "when it would stick out.",
            {"--password-file"}, runNote},
        {"stamp",
            "IN OUT PAGE LABEL [--glyph G] [--rgb R,G,B] [--x F] [--y F] [--width F] "
            "[--rotation D]",
            "Draw a stamp (frame, glyph, label) into PAGE",
            "A LABEL naming a preset (APPROVED, REJECTED, DRAFT, CONFIDENTIAL, REVIEWED, FINAL,\n"
            "VOID, FOR PUBLIC RELEASE, NOT APPROVED, COMPLETED, RECEIVED, SIGNED, ORIGINAL; any\n"
            "case) takes its colour and glyph; other labels are blue with the doc glyph.\n"
            "G is one of check, cross, ban, eye, flag, clock, doc, lock, pen, star, inbox, badge.\n"
            "--x and --y: the centre as fractions of the page width and height from its top-left\n"
            "corner (default 0.5); --width: a fraction of the page width (default 0.4);\n"
            "--rotation: degrees clockwise (default -8). The stamp becomes part of the page.",
            {"--glyph", "--rgb", "--x", "--y", "--width", "--rotation", "--password-file"},
            runStamp},
        {"sign-image", "IN OUT PAGE PNG [--x F] [--y F] [--width F] [--rotation D]",
            "Draw a signature image into PAGE",
            "The PNG keeps its aspect ratio. --x and --y: the centre as fractions of the page\n"
            "width and height from its top-left corner (default 0.5); --width: a fraction of the\n"
            "page width (default 0.3); --rotation: degrees clockwise (default 0).",
            {"--x", "--y", "--width", "--rotation", "--password-file"}, runSignImage},
        {"clear-annotations", "IN OUT", "Remove every annotation of every page",
            "Notes, markup, links and form widgets all go; stamps and signatures drawn into\n"
            "pages stay. Fails when there is nothing to remove.",
            {"--password-file"}, runClearAnnotations},
        {"protect", "IN OUT [--no-print] [--no-copy]", "Encrypt with a password (AES-256)",
            "The password is the first line of standard input (at a terminal it is asked for\n"
            "without echo); it is never an argument. At least 6 characters. Printing and copying\n"
            "text are allowed unless switched off; extraction for accessibility always is.",
            {"--password-file"}, runProtect},
        {"unprotect", "IN OUT", "Remove the password and permissions of IN",
            "The password is the first line of standard input (at a terminal it is asked for\n"
            "without echo); it is never an argument. It must be the owner password (for a file\n"
            "whose user and owner passwords are the same, that one).",
            {}, runUnprotect},
        {"compress", "IN OUT", "Rewrite losslessly with the strongest stream compression",
            "Objects are packed into object streams and Flate streams recompressed at the best\n"
            "level; unreferenced objects are dropped. The result can be larger than the input.",
            {"--password-file"}, runCompress},
        {"watermark", "IN OUT TEXT [--opacity N]", "Stamp TEXT diagonally across every page",
            "Grey Helvetica Bold over the content, sized to fit the page's diagonal. N is the\n"
            "opacity in percent, 1 to 100 (default 18).",
            {"--opacity", "--password-file"}, runWatermark},
        {"text", "IN", "Print the whole document's text (UTF-8)",
            "Pages are separated by a form feed.", {"--password-file"}, runText},
        {"form-fields", "IN", "Print the form's fields as a JSON list",
            "One record per field, in field order: key, label, kind (\"text\", \"checkbox\",\n"
            "\"radio\", \"combo\", \"list\", \"button\", \"signature\"), value (\"true\"/\"false\" "
            "for\n"
            "a check box, the chosen export value of a radio group, the first selected item of a\n"
            "list box), readOnly and options (a radio group's export values); a list box adds\n"
            "\"values\", every selected item. Buttons and signatures add \"fillable\": false.",
            {"--password-file"}, runFormFields},
        {"fill-form", "IN OUT VALUES.json [--flatten]", "Fill form fields from a JSON file",
            "VALUES.json is {\"text\": {KEY: \"...\"}, \"check\": {KEY: true}, \"choice\": {KEY:\n"
            "\"...\"}, \"radio\": {KEY: \"EXPORT_VALUE\"}, \"list\": {KEY: [\"...\", ...]}}, keyed "
            "by\n"
            "the keys form-fields prints; every part may be left out. Read-only fields keep\n"
            "their values. --flatten draws the fields into the pages and removes the form.",
            {"--password-file"}, runFillForm},
        {"render", "IN OUTDIR [--dpi N] [--base NAME]",
            "Render every page to a PNG image in OUTDIR",
            "The images are NAME_001.png, NAME_002.png ... (NAME: the input's name without\n"
            "\".pdf\"); a name already taken gets \" (2)\", \" (3)\" ... OUTDIR is created when\n"
            "missing. N is the resolution in dots per inch (default 150). Pages are rendered on\n"
            "every core, in-process. Prints \"page K of N\" on standard error as the images are\n"
            "written, then their paths.",
            {QStringLiteral("--dpi"), QStringLiteral("--base"), QStringLiteral("--password-file")},
            runRender},
        {"find", "IN TEXT [--case-sensitive] [--first]", "Find TEXT in the document's text",
            "Matches as the editor's find does: case (unless --case-sensitive) and runs of white\n"
            "space are folded, and a phrase is found across line breaks. Prints JSON,\n"
            "{\"pages\": [...], \"matchCount\": N}, with one entry for each page with matches:\n"
            "page (1-based), count, and matches, each with its text and one rectangle per line\n"
            "it covers (x, y, width, height in points from the top-left corner of the page's\n"
            "visible box, unrotated). Pages are printed as they are searched. --first stops at\n"
            "the first match.",
            {"--password-file"}, runFind},
        {"ocr", "IN [--searchable OUT] [--lang L] [--dpi N]",
            "Recognise the text of scanned pages (tesseract)",
            "Pages are rendered in-process at N DPI (default 200) and read by tesseract in\n"
            "language L (default eng), several pages at once (one tesseract per core). The text\n"
            "goes to standard output, with a line \"--- Page K ---\" before each page of a\n"
            "longer document; progress goes to standard error. --searchable writes OUT instead:\n"
            "IN with the recognised words laid invisibly under every page that has no text of\n"
            "its own, so they can be found, selected and copied; the pages look as before, and\n"
            "a protected IN gives an OUT protected the same way.",
            {QStringLiteral("--searchable"), QStringLiteral("--lang"), QStringLiteral("--dpi"),
                QStringLiteral("--password-file")},
            runOcr},
        {"seal",
            "IN OUT PAGE PNG (--cert ID | --p12 FILE [--name N] [--email E]) [--reason R] "
            "[--x F --y F --width F]",
            "Seal the document with a visible digital signature on PAGE",
            "PNG is the drawn signature. ID names a stored certificate (see cert-list); its\n"
            "passphrase comes from the keyring. --p12 signs with a PKCS#12 file instead, whose\n"
            "passphrase is the first line of standard input; --name and --email then state the\n"
            "signer. --x and --y: the field's centre as fractions of the page as shown (default\n"
            "0.5); --width: a fraction of its width (default 0.34). The signature is appended as\n"
            "an incremental update, so earlier signatures stay valid.",
            {QStringLiteral("--cert"), QStringLiteral("--p12"), QStringLiteral("--name"),
                QStringLiteral("--email"), QStringLiteral("--reason"), QStringLiteral("--x"),
                QStringLiteral("--y"), QStringLiteral("--width")},
            runSeal},
        verifyCommand(),
        {"cert-create", "NAME [--email E] [--org O] [--years N] [--add-to-store]",
            "Make a self-signed signing certificate and store it",
            "Prints the new certificate's record as JSON. N is the validity in years, 1 to 10\n"
            "(default 2), each of 365 days. The passphrase is kept in the system's password\n"
            "store (keyring), never in a file. --add-to-store also adds the identity to the\n"
            "user's certificate store (the NSS database on Linux, the login keychain on macOS).",
            {QStringLiteral("--email"), QStringLiteral("--org"), QStringLiteral("--years")},
            runCertCreate},
        {"cert-list", "", "Print the stored certificates as JSON, newest first",
            "The records of the store's index, with the same keys.", {}, runCertList},
        {"cert-delete", "ID", "Delete a stored certificate",
            "Removes its file, its passphrase and its index entry; an identity added to the\n"
            "user's certificate store stays there.",
            {}, runCertDelete},
    };
    // Every call returns the same table object, so entries can be kept by reference, as main's
    // loop does.
    return table;
}

} // namespace papyrion::cli

namespace {

// Prints the command overview to standard output. It lists two usage lines, then one line per
// table entry in table order, then a note on page numbering.
void printOverview()
{
    // The first usage line runs a command. The second asks for that command's own help, which main
    // handles separately from this overview.
    QString text = QStringLiteral("usage: papyrion-cli COMMAND [ARGS...]\n"
                                  "       papyrion-cli COMMAND --help\n\ncommands:\n");
    // The name is left-aligned and padded to 18 columns, because a negative field width pads on
    // the right. For example, "clear-annotations" has 17 characters, gets one space, and its
    // summary starts in the same column as the others.
    for (const Command &command : commands())
        text += QStringLiteral("  %1 %2\n")
                    .arg(QString::fromLatin1(command.name), -18)
                    .arg(QString::fromUtf8(command.summary));
    // The note is added once at the end because every page argument in the table (PAGES, PAGE,
    // AFTER_PAGE, ORDER) counts from 1.
    text += QStringLiteral("\nPage numbers are 1-based.");
    // main returns 0 after this, so asking for the overview counts as success.
    printOut(text);
}

} // namespace

// Dispatch order: global setup, then the empty-argument check, then the global help spellings,
// then a lookup by command name. Inside a matched command, a help request is checked before the
// command runs.
int main(int argc, char *argv[])
{
    // The allocator and the PDF library are set up before the application object exists and before
    // any command can open a document.
    tuneAllocator();
    initialisePdfLibrary();
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name, so args[0] is the subcommand and the rest belong to it.
    QStringList args = QCoreApplication::arguments().mid(1);
    // Looks nothing up until a subcommand asks for a tool.
    Tools tools;

    // With no subcommand, only a one-line hint goes to standard error. Exit status 2 marks this as
    // wrong usage, not a failed operation.
    if (args.isEmpty()) {
        printErr(QStringLiteral("usage: papyrion-cli COMMAND [ARGS...] (see --help)"));
        return 2;
    }
    // takeFirst removes the command name, so args holds only the command's own arguments for the
    // help check and for parsing.
    const QString name = args.takeFirst();
    // These three spellings count as overview requests only in the first position. "papyrion-cli
    // info --help" reaches the per-command help in the loop instead.
    if (name == QLatin1String("--help") || name == QLatin1String("-h")
        || name == QLatin1String("help")) {
        printOverview();
        return 0;
    }

    // A linear search over the table by exact name. A name matching nothing leaves the loop and
    // falls through to the unknown-command error.
    for (const Command &command : commands()) {
        if (name != QLatin1String(command.name))
            continue;
        // --help or -h anywhere among the command's arguments prints help and runs nothing. For
        // example, "merge a.pdf b.pdf --help" shows merge's help with exit status 0.
        if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
            // The per-command help is laid out as the usage line, a blank line, the summary with a
            // full stop added, then the details.
            QString help = usageOf(command) + QStringLiteral("\n\n")
                + QString::fromUtf8(command.summary) + QStringLiteral(".\n")
                + QString::fromUtf8(command.details);
            // The password-file paragraph appears only for commands whose value options include
            // passwordFileOption. The same test decides whether parsing accepts that option at
            // all.
            if (command.valueOptions.contains(QLatin1String(passwordFileOption)))
                help += QStringLiteral("\n") + QString::fromUtf8(passwordFileHelp);
            printOut(help);
            return 0;
        }
        // Arguments::parse is called inside the lambda, so a parsing error is reported by
        // runReported together with this command's usage, just like an error from the handler. The
        // single Tools object is passed to whichever handler runs.
        return runReported(usageOf(command),
            [&] { return command.run(Arguments::parse(args, command.valueOptions), tools); });
    }
    // An unknown command is a usage error: it prints a message naming the command and exits 2,
    // like an empty command line.
    printErr(QStringLiteral("papyrion-cli: unknown command \"%1\" (see --help)").arg(name));
    return 2;
}
