// Offscreen measurements of the PDF viewer view, for bench/viewer/run. The page is 816 pixels
// wide at zoom 1.0 (US Letter at 96 dpi, as pdftoppm -r 96).
//   first-paint FILE          ms from handing over the bytes to the first page painted
//   scroll FILE PAGES [ZOOM]  scrolls through PAGES pages half a screen at a time, each step
//                             painted in full; time and peak memory
//   fling FILE PAGES          scrolls through PAGES pages without waiting, then how long the view
//                             takes to show where it stopped
//   shot FILE PNG [PAGE] [ZOOM]   saves what the view shows
#include "pdf/pdf_library.h"
#include "widgets/pdf_viewer_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTextStream>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

using namespace papyrion;

namespace {

constexpr int pageWidth = 816;

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

std::unique_ptr<PdfViewerView> makeView(const QByteArray &bytes, PdfViewerOptions options = {})
{
    auto view = std::make_unique<PdfViewerView>(bytes, options);
    const int bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    view->resize(pageWidth + bar, 1000);
    view->show();
    return view;
}

bool waitComplete(PdfViewerView &view, QSignalSpy &spy, int timeoutMs = 20000)
{
    return spy.count() > 0 || spy.wait(timeoutMs) || (void(view), false);
}

int firstPaint(const QByteArray &bytes)
{
    QElapsedTimer timer;
    timer.start();
    auto view = makeView(bytes);
    qint64 loaded = 0;
    QObject::connect(
        view.get(), &PdfViewerView::documentLoaded, [&] { loaded = timer.nsecsElapsed(); });
    QSignalSpy complete(view.get(), &PdfViewerView::viewportComplete);
    if (!waitComplete(*view, complete))
        return 1;
    std::printf("%.2f loaded %.2f\n", timer.nsecsElapsed() / 1e6, loaded / 1e6);
    return 0;
}

int scroll(const QByteArray &bytes, int pages, double zoom)
{
    auto view = makeView(bytes, PdfViewerOptions {{}, 1, zoom});
    QSignalSpy complete(view.get(), &PdfViewerView::viewportComplete);
    if (!waitComplete(*view, complete))
        return 1;
    const double before = peakMegabytes();
    QElapsedTimer timer;
    timer.start();
    int steps = 0;
    QScrollBar *bar = view->verticalScrollBar();
    while (view->currentPage() <= pages && bar->value() < bar->maximum()) {
        complete.clear();
        bar->setValue(bar->value() + view->viewport()->height() / 2);
        ++steps;
        if (!waitComplete(*view, complete))
            return 1;
    }
    std::printf("pages %d, %d steps, %.0f ms, peak %.1f MB (%.1f MB with the first page shown)\n",
        view->currentPage() - 1, steps, timer.nsecsElapsed() / 1e6, peakMegabytes(), before);
    return 0;
}

// Scrolls through PAGES pages without waiting for any of them, as a fast drag of the scroll bar
// does, then measures how long the view takes to show where it stopped: stale work is dropped,
// so this is about one page's rendering, not PAGES pages'.
int fling(const QByteArray &bytes, int pages)
{
    auto view = makeView(bytes);
    QSignalSpy complete(view.get(), &PdfViewerView::viewportComplete);
    if (!waitComplete(*view, complete))
        return 1;
    QScrollBar *bar = view->verticalScrollBar();
    QElapsedTimer timer;
    timer.start();
    while (view->currentPage() <= pages && bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + view->viewport()->height() / 2);
        QCoreApplication::processEvents();
    }
    const double flung = timer.nsecsElapsed() / 1e6;
    complete.clear();
    timer.restart();
    if (!waitComplete(*view, complete))
        return 1;
    std::printf("through %d pages in %.0f ms, then shown in %.0f ms\n", view->currentPage() - 1,
        flung, timer.nsecsElapsed() / 1e6);
    return 0;
}

int shot(const QByteArray &bytes, const QString &png, int page, double zoom)
{
    auto view = makeView(bytes, PdfViewerOptions {{}, page, zoom});
    QSignalSpy complete(view.get(), &PdfViewerView::viewportComplete);
    if (!waitComplete(*view, complete))
        return 1;
    return view->grab().save(png) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    initialisePdfLibrary();
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s first-paint|scroll|shot FILE ...\n", argv[0]);
        return 2;
    }
    QFile file(args[2]);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = file.readAll();
    if (args[1] == QLatin1String("first-paint"))
        return firstPaint(bytes);
    if (args[1] == QLatin1String("scroll") && args.size() > 3)
        return scroll(bytes, args[3].toInt(), args.value(4, QStringLiteral("1")).toDouble());
    if (args[1] == QLatin1String("fling") && args.size() > 3)
        return fling(bytes, args[3].toInt());
    if (args[1] == QLatin1String("shot") && args.size() > 3)
        return shot(bytes, args[3], args.value(4, QStringLiteral("1")).toInt(),
            args.value(5, QStringLiteral("1")).toDouble());
    return 2;
}
