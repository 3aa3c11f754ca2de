// The editor's page previews after an edit, offscreen, for bench/thumbnails/run. The editor opens
// FILE and waits until its previews are done (or, with --early, only those in view); then page 1
// is turned (made beforehand, not timed), the new version is committed as an edit commits it, and
// the panel is watched.
//   edit FILE [--early]   prints "IN_VIEW_MS ALL_MS": from the commit to the panel painting the
//                         new previews of the pages in view, and to every page's preview in place
#include "pdf/pdf_library.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_screen.h"
#include "screens/thumbnail_commands.h"
#include "services/document_controller.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "widgets/page_thumbnails_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

using namespace papyrion;

namespace {

bool complete(const ThumbnailPanelState &state)
{
    return !state.loading && state.thumbnails.size() == state.pageCount
        && !state.thumbnails.last().file.isEmpty();
}

// Runs the event loop until done() holds after a change of the previews; false after timeoutMs.
bool waitFor(ThumbnailCommands &thumbnails, const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QObject::connect(&thumbnails, &ThumbnailCommands::changed, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, [&] { loop.exit(1); });
    return loop.exec() == 0;
}

int edit(const QString &path, bool early)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = file.readAll();
    const QByteArray edited = QCoro::waitFor(
        PdfWorker::run(PdfService::rotatePages, bytes, QList<PageIndex> {PageIndex(0)}, true));

    EditorScreen editor;
    editor.resize(1280, 860);
    editor.show();
    QCoro::waitFor(editor.documents().loadBytes(bytes, QFileInfo(path).fileName(), std::nullopt));
    PageThumbnailsPanel *panel = editor.thumbnailsPanel();
    ThumbnailCommands &thumbnails = editor.thumbnails();
    const auto anyShown = [&] {
        return !panel->state().thumbnails.isEmpty() && !panel->state().thumbnails[0].file.isEmpty();
    };
    if (!waitFor(
            thumbnails,
            early ? std::function<bool()>(anyShown) : [&] { return complete(panel->state()); },
            600000))
        return 1;
    const QString before = QFileInfo(panel->state().thumbnails.first().file).path();

    QElapsedTimer timer;
    timer.start();
    editor.document().commit(edited, QStringLiteral("Rotate page 1"));
    QCoro::Task<> refreshing = editor.runner().refreshInfo(edited);
    const auto newShown = [&] {
        const QList<PageThumbnail> &shown = panel->state().thumbnails;
        return !shown.isEmpty() && !shown[0].file.isEmpty() && !shown[0].file.startsWith(before);
    };
    if (!waitFor(thumbnails, newShown, 600000))
        return 1;
    panel->list()->viewport()->repaint();
    const double inView = timer.nsecsElapsed() / 1e6;
    if (!waitFor(
            thumbnails, [&] { return complete(panel->state()); }, 600000))
        return 1;
    panel->list()->viewport()->repaint();
    const double all = timer.nsecsElapsed() / 1e6;
    std::printf("%.1f %.1f\n", inView, all);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    initialisePdfLibrary();
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("edit"))
        return edit(args[2], args.contains(QStringLiteral("--early")));
    std::fprintf(stderr, "usage: papyrion-thumbnails-bench edit FILE [--early]\n");
    return 2;
}
