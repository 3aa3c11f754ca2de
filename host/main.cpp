// papyrion: the executable. Owns the process and the main window, takes the operating system's
// requests to open files and runs the library inside the window.

#include "app_delegate.h"
#include "instance_server.h"
#include "main_window.h"

#include "main.h"
#include "pdf/allocator.h"
#include "pdf/pdf_library.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QTextStream>

namespace {

// Resolves each argument against the current working directory, so paths forwarded to an instance
// running in another directory still name the same files; QDir returns already absolute arguments
// unchanged.
QStringList absolutePaths(const QStringList &arguments)
{
    QStringList paths;
    for (const QString &argument : arguments)
        paths.append(QDir::current().absoluteFilePath(argument));
    return paths;
}

// Starts at 1 to skip the program path, and decodes each argument in the local 8-bit encoding.
QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    papyrion::tuneAllocator();
    papyrion::initialisePdfLibrary();

    // Only one launch at a time decides whether it becomes the instance.
    const QString socketPath = InstanceServer::defaultSocketPath();
    QLockFile startLock(socketPath + QStringLiteral(".lock"));
    // Held from before the forward attempt until the server listens, so two launches at once
    // cannot both find no instance and both become one.
    startLock.lock();
    switch (InstanceServer::forward(absolutePaths(argumentsOf(argc, argv)), socketPath)) {
    case InstanceServer::Forward::delivered:
        // The running instance took the paths, so this process ends without creating a window.
        return 0;
    case InstanceServer::Forward::failed:
        QTextStream(stderr) << "papyrion: Papyrion is already running but did not answer.\n";
        return 1;
    case InstanceServer::Forward::noInstance:
        break;
    }

    // The GUI is created only after forwarding fails to find an instance, so a launch that hands
    // its files over never starts it.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Papyrion"));
    QGuiApplication::setDesktopFileName(QStringLiteral("papyrion"));
    QApplication::setQuitOnLastWindowClosed(true);

    InstanceServer instance(socketPath);
    instance.listen();
    // Released only after listen, so the next launch's forward reaches this instance.
    startLock.unlock();

    AppDelegate delegate;
    // mid(1) drops the program name. The files are handed over before the window exists.
    delegate.openFiles(absolutePaths(app.arguments().mid(1)));
    MainWindow window(&delegate);
    // Paths from later launches go through the same delegate, and the window is then raised.
    QObject::connect(&instance, &InstanceServer::pathsReceived, &window,
        [&delegate, &window](const QStringList &paths) {
            delegate.openFiles(paths);
            window.bringToFront();
        });

    // runApp places and shows the window and installs the app in it. exec then runs until the last
    // window closes.
    papyrion::runApp(window.appView());
    return app.exec();
}
