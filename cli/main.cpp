// papyrion-cli: the editor's document operations from the command line. A thin table of
// subcommands over the library's services: failures print the operation's sentence on standard
// error and exit 1, wrong usage prints the usage and exits 2, success exits 0.

#include "commands.h"

#include "pdf/allocator.h"
#include "pdf/pdf_library.h"
#include "user_error.h"

#include <QCoreApplication>

using namespace papyrion;
using namespace papyrion::cli;

namespace papyrion::cli {

const QList<Command> &commands()
{
    static const QList<Command> table {
        {"info", "FILE", "Print page count, page sizes, rotations and annotation count as JSON",
            "Sizes are the visible page box in points, unrotated; rotation is 0, 90, 180 or 270.",
            {}, runInfo},
        {"merge", "IN1 IN2 [IN...] OUT", "Merge documents in order into OUT",
            "The last argument is the output. With poppler-utils installed, annotations and form\n"
            "fields are kept; without, pages are redrawn and they are flattened.",
            {}, runMerge},
        {"extract", "IN OUT PAGES", "Keep only PAGES, in document order",
            "PAGES uses ranges such as \"1-3, 7, 12-\".", {}, runExtract},
        {"delete", "IN OUT PAGES", "Remove PAGES", "PAGES uses ranges such as \"1-3, 7, 12-\".", {},
            runDelete},
        {"insert-blank", "IN OUT AFTER_PAGE", "Insert a blank page after page AFTER_PAGE",
            "The new page has the size of page AFTER_PAGE.", {}, runInsertBlank},
        {"rotate", "IN OUT PAGES [--ccw]", "Turn PAGES a quarter turn clockwise (--ccw: back)",
            "PAGES uses ranges such as \"1-3, 7\"; \"-\" means every page.", {}, runRotate},
        {"reorder", "IN OUT ORDER", "Rebuild the document in a new page order",
            "ORDER is a comma-separated list of page numbers; a page may repeat or be left out\n"
            "(\"3,1,1\" gives page 3, then page 1 twice).",
            {}, runReorder},
    };
    return table;
}

} // namespace papyrion::cli

namespace {

void printOverview()
{
    QString text = QStringLiteral("usage: papyrion-cli COMMAND [ARGS...]\n"
                                  "       papyrion-cli COMMAND --help\n\ncommands:\n");
    for (const Command &command : commands())
        text += QStringLiteral("  %1 %2\n")
                    .arg(QString::fromLatin1(command.name), -14)
                    .arg(QString::fromUtf8(command.summary));
    text += QStringLiteral("\nPage numbers are 1-based.");
    printOut(text);
}

QString usageOf(const Command &command)
{
    return QStringLiteral("usage: papyrion-cli %1 %2")
        .arg(QString::fromLatin1(command.name), QString::fromUtf8(command.usage));
}

} // namespace

int main(int argc, char *argv[])
{
    tuneAllocator();
    initialisePdfLibrary();
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);

    if (args.isEmpty()) {
        printErr(QStringLiteral("usage: papyrion-cli COMMAND [ARGS...] (see --help)"));
        return 2;
    }
    const QString name = args.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h")
        || name == QLatin1String("help")) {
        printOverview();
        return 0;
    }

    for (const Command &command : commands()) {
        if (name != QLatin1String(command.name))
            continue;
        if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
            printOut(usageOf(command) + QStringLiteral("\n\n") + QString::fromUtf8(command.summary)
                + QStringLiteral(".\n") + QString::fromUtf8(command.details));
            return 0;
        }
        try {
            return command.run(Arguments::parse(args, command.valueOptions));
        } catch (const UsageError &) {
            printErr(usageOf(command));
            return 2;
        } catch (const std::exception &error) {
            printErr(QString::fromUtf8(error.what()));
            return 1;
        }
    }
    printErr(QStringLiteral("papyrion-cli: unknown command \"%1\" (see --help)").arg(name));
    return 2;
}
