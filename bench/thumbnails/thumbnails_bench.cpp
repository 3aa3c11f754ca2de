// The page previews, offscreen, for bench/thumbnails/run.
//   pass FILE            draws every page's preview once at the panel's tile size through the
//                        previews' cache, a screenful of requests at a time; prints
//                        "PAGES PEAK_CACHE_BYTES CACHE_LIMIT_BYTES"
//   edit FILE            opens FILE in the editor, waits for the previews in view, turns page 1
//                        (made beforehand, not timed), commits it as an edit does and prints
//                        "MS": from the commit to every tile in view showing the new version
//   scroll FILE          opens FILE in the editor and scrolls the panel from the first page to
//                        the last a screenful at a time; prints "MAX_MS MEAN_MS SCREENFULS": how
//                        long each screenful took to show all its previews
#include "pdf/page_images.h"
#include "pdf/pdf_library.h"
#include "screens/document_io.h"
#include "screens/edit_runner.h"
#include "screens/editor_screen.h"
#include "screens/thumbnail_commands.h"
#include "services/document_controller.h"
#include "services/page_previews.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "services/tools.h"
#include "widgets/page_thumbnails_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTimer>

#include <poppler-qt6.h>

#include <algorithm>
#include <cstdio>

using namespace papyrion;

namespace {

// The panel's picture box at a device pixel ratio of 1.
constexpr QSize tileBox(132, 170);

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the event loop until done() holds, checked after every event batch; false after
// timeoutMs. The loop sleeps between events, as the editor's does: the timed processEvents()
// would spin and count the waiting as work.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake; // lets the loop see the timeout when no event comes
    wake.start(20);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

int pass(const QString &path)
{
    const QByteArray bytes = readFile(path);
    // Counted by poppler, which the previews read the document with anyway.
    const PopplerFile opened = openPopplerFile({bytes, 1, {}});
    if (!opened.document)
        return 1;
    const int pageCount = opened.document->numPages();
    PagePreviews previews;
    previews.setSource({bytes, 1, {}});
    int drawn = 0;
    qint64 peak = 0;
    QObject::connect(&previews, &PagePreviews::previewReady, &previews, [&] {
        ++drawn;
        peak = std::max(peak, previews.cacheBytes());
    });
    // A screenful and its window at a time, as the panel asks while it is scrolled.
    constexpr int screenful = 16;
    for (int first = 0; first < pageCount; first += screenful) {
        QList<PreviewJob> jobs;
        for (int index = first; index < std::min(pageCount, first + screenful); ++index)
            jobs.append({PageIndex(index), tileBox});
        const int target = drawn + int(jobs.size());
        previews.request(jobs);
        if (!waitFor([&] { return drawn >= target; }, 600000))
            return 1;
    }
    std::printf("%d %lld %lld\n", drawn, qint64(peak), qint64(previews.cacheLimit()));
    return 0;
}

bool inViewShown(PageThumbnailsPanel &panel)
{
    const QList<PageIndex> inView = panel.list()->pagesInView();
    if (inView.isEmpty())
        return false;
    for (PageIndex page : inView) {
        if (!panel.previews()->preview(page, panel.list()->pictureBox(page.value)))
            return false;
    }
    return true;
}

int edit(const QString &path)
{
    const QByteArray bytes = readFile(path);
    const QByteArray edited = QCoro::waitFor(
        PdfWorker::run(PdfService::rotatePages, bytes, QList<PageIndex> {PageIndex(0)}, true));
    Tools tools;
    EditorScreen editor(tools);
    editor.resize(1280, 860);
    editor.show();
    QCoro::waitFor(editor.documents().loadBytes(bytes, QFileInfo(path).fileName(), std::nullopt));
    PageThumbnailsPanel *panel = editor.thumbnailsPanel();
    if (!waitFor([&] { return inViewShown(*panel); }, 600000))
        return 1;
    const quint64 before = editor.thumbnails().previews().generation();

    QElapsedTimer timer;
    timer.start();
    editor.document().commit(edited, QStringLiteral("Rotate page 1"));
    QCoro::Task<> refreshing = editor.runner().refreshInfo(edited);
    if (!waitFor(
            [&] {
                return editor.thumbnails().previews().generation() != before && inViewShown(*panel);
            },
            600000))
        return 1;
    panel->list()->viewport()->repaint();
    std::printf("%.1f\n", timer.nsecsElapsed() / 1e6);
    return 0;
}

int scroll(const QString &path)
{
    Tools tools;
    EditorScreen editor(tools);
    editor.resize(1280, 860);
    editor.show();
    QCoro::waitFor(
        editor.documents().loadBytes(readFile(path), QFileInfo(path).fileName(), std::nullopt));
    PageThumbnailsPanel *panel = editor.thumbnailsPanel();
    if (!waitFor([&] { return inViewShown(*panel); }, 600000))
        return 1;
    QScrollBar *bar = panel->list()->verticalScrollBar();
    double most = 0;
    double total = 0;
    int screenfuls = 0;
    while (bar->value() < bar->maximum()) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(bar->value() + bar->pageStep());
        if (!waitFor([&] { return inViewShown(*panel); }, 600000))
            return 1;
        panel->list()->viewport()->repaint();
        const double ms = timer.nsecsElapsed() / 1e6;
        most = std::max(most, ms);
        total += ms;
        ++screenfuls;
    }
    std::printf("%.1f %.1f %d\n", most, screenfuls ? total / screenfuls : 0.0, screenfuls);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    initialisePdfLibrary();
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("pass"))
        return pass(args[2]);
    if (args.size() >= 3 && args[1] == QLatin1String("edit"))
        return edit(args[2]);
    if (args.size() >= 3 && args[1] == QLatin1String("scroll"))
        return scroll(args[2]);
    std::fprintf(stderr, "usage: papyrion-thumbnails-bench pass|edit|scroll FILE\n");
    return 2;
}
