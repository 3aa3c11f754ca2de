// papyrion-cli as started: verifies signatures itself, with the engine's verifier and nothing
// that draws, so that it starts about as quickly as a single-purpose verifier; every other
// subcommand (and any --help) it hands to papyrion-cli-commands, which it becomes in place (the
// same process, arguments, standard streams and exit status).

#include "command.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

using namespace papyrion::cli;

namespace {

bool verifiesHere(int argc, char *argv[])
{
    if (argc < 2 || std::strcmp(argv[1], "verify") != 0)
        return false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return false;
    }
    return true;
}

// papyrion-cli-commands: beside this program in a build tree, else where an installation puts it.
QString commandsProgram()
{
    const QString folder = QCoreApplication::applicationDirPath();
    for (const QString &candidate : {folder + QStringLiteral("/papyrion-cli-commands"),
             folder + QStringLiteral("/" PAPYRION_COMMANDS_FOLDER "/papyrion-cli-commands")}) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    if (verifiesHere(argc, argv)) {
        QStringList args;
        for (int i = 2; i < argc; ++i)
            args.append(QString::fromLocal8Bit(argv[i]));
        const Command &command = verifyCommand();
        const int status = runReported(usageOf(command),
            [&] { return runVerify(Arguments::parse(args, command.valueOptions)); });
#ifdef __SANITIZE_ADDRESS__
        return status; // the leak check runs at exit
#else
        // Nothing is left to do but let the libraries tidy up what the process gives back anyway.
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
#endif
    }

    // The arguments as given: the application object may take some of its own out of argv.
    std::vector<char *> handed(argv, argv + argc);
    handed.push_back(nullptr);
    QString program;
    {
        QCoreApplication app(argc, argv);
        program = commandsProgram();
    }
    if (program.isEmpty()) {
        printErr(QStringLiteral("papyrion-cli: papyrion-cli-commands is missing; install "
                                "papyrion-cli again."));
        return 1;
    }
    execv(QFile::encodeName(program).constData(), handed.data());
    printErr(QStringLiteral("papyrion-cli: could not start %1: %2.")
                 .arg(program, QString::fromLocal8Bit(std::strerror(errno))));
    return 1;
}
