#include "pdf/page_renderer.h"

#include <QHash>
#include <QIODevice>
#include <QVariant>

#include <poppler-qt6.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace papyrion {

namespace {

// Pages whose shapes are read in one go while idle; small enough that a render waits little.
constexpr int shapeChunk = 100;
// Shown for a page poppler cannot read (US Letter).
constexpr PageInfo unreadablePage {612, 792, 0};

// Read-only random access to shared bytes, for poppler to read the document through:
// Poppler::Document::loadFromData copies the whole file first, which costs time in proportion to
// its size before the first page shows. Unlike QBuffer, it says nothing on the console when
// poppler seeks past the end of a damaged file.
class ByteDevice : public QIODevice
{
public:
    explicit ByteDevice(const QByteArray &bytes)
        : _bytes(bytes)
    { }

    bool isSequential() const override { return false; }
    qint64 size() const override { return _bytes.size(); }
    bool seek(qint64 position) override
    {
        const bool inside = position >= 0 && position <= size();
        return QIODevice::seek(std::clamp<qint64>(position, 0, size())) && inside;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::clamp<qint64>(size() - pos(), 0, maxSize);
        std::memcpy(data, _bytes.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray _bytes;
};

std::unique_ptr<Poppler::Document> open(ByteDevice &device, const QString &password)
{
    if (device.size() == 0 || !device.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    // AES-256 passwords are UTF-8; older handlers take PDFDocEncoding, which is Latin-1 for the
    // characters it shares with it.
    const QByteArray utf8 = password.toUtf8();
    auto document = Poppler::Document::load(&device, utf8, utf8);
    if (document && document->isLocked() && !password.isEmpty()) {
        const QByteArray latin1 = password.toLatin1();
        if (latin1 != utf8 && QString::fromLatin1(latin1) == password)
            document->unlock(latin1, latin1);
    }
    return document;
}

} // namespace

size_t qHash(const PageJob &job, size_t seed) noexcept
{
    return qHashMulti(seed, int(job.kind), job.pageIndex, job.pageWidth, job.tile.x(), job.tile.y(),
        job.tile.width(), job.tile.height());
}

struct PageRenderer::Worker
{
    PageRenderer *owner;
    QByteArray bytes;
    QString password;

    std::mutex mutex;
    std::condition_variable wake;
    QList<PageJob> jobs; // guarded by mutex
    std::optional<PageJob> running; // guarded by mutex
    bool stopping = false; // guarded by mutex
    std::atomic<bool> abortRunning = false;

    // Used by the worker thread only; the document reads from the device until it goes.
    std::unique_ptr<ByteDevice> device;
    std::unique_ptr<Poppler::Document> document;
    int nextShape = 1;
    bool jobDone = false; // shapes wait until the first job is done, so the first page shows soon
    std::thread thread;

    static bool shouldAbort(const QVariant &closure)
    {
        return reinterpret_cast<Worker *>(closure.value<quintptr>())->abortRunning.load();
    }

    // Posts f to the owner's thread. The owner joins this thread before it goes, so it is alive.
    template<typename F> void post(F f)
    {
        QMetaObject::invokeMethod(owner, f, Qt::QueuedConnection);
    }

    void run()
    {
        serve();
        document.reset();
        device.reset();
    }

    void serve()
    {
        if (!openDocument())
            return;
        for (;;) {
            std::optional<PageJob> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] {
                    return stopping || !jobs.isEmpty()
                        || (jobDone && nextShape < document->numPages());
                });
                if (stopping)
                    return;
                if (!jobs.isEmpty()) {
                    job = jobs.takeFirst();
                    running = job;
                    abortRunning = false;
                }
            }
            if (job) {
                perform(*job);
                jobDone = true;
            } else
                readShapes();
            std::lock_guard lock(mutex);
            running.reset();
        }
    }

    bool openDocument()
    {
        device = std::make_unique<ByteDevice>(bytes); // shared, not copied
        bytes = {};
        document = open(*device, password);
        std::optional<PdfLoadFailure> failure;
        if (!document)
            failure = PdfLoadFailure::damaged;
        else if (document->isLocked())
            failure = password.isEmpty() ? PdfLoadFailure::passwordRequired
                                         : PdfLoadFailure::wrongPassword;
        else if (document->numPages() <= 0)
            failure = PdfLoadFailure::noPages;
        if (failure) {
            document.reset();
            post([o = owner, f = *failure] { Q_EMIT o->failed(f); });
            return false;
        }
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        const std::unique_ptr<Poppler::Page> first = document->page(0);
        const PageInfo shape = first ? pageShape(*first) : unreadablePage;
        post([o = owner, count = document->numPages(), shape] { Q_EMIT o->opened(count, shape); });
        return true;
    }

    void perform(const PageJob &job)
    {
        const std::unique_ptr<Poppler::Page> page = document->page(job.pageIndex);
        if (!page)
            return;
        if (job.kind == PageJob::Kind::text) {
            post([o = owner, i = job.pageIndex, lines = textLines(*page)] {
                Q_EMIT o->textRead(i, lines);
            });
            return;
        }
        const PageInfo shape = pageShape(*page);
        const double displayedWidth = page->pageSizeF().width();
        if (displayedWidth <= 0 || job.pageWidth <= 0 || job.tile.isEmpty())
            return;
        const double dpi = 72.0 * job.pageWidth / displayedWidth;
        QImage image = page->renderToImage(dpi, dpi, job.tile.x(), job.tile.y(), job.tile.width(),
            job.tile.height(), Poppler::Page::Rotate0, nullptr, nullptr, &Worker::shouldAbort,
            QVariant::fromValue(reinterpret_cast<quintptr>(this)));
        if (image.isNull() || abortRunning)
            return;
        post([o = owner, job, image, shape] { Q_EMIT o->tileRendered(job, image, shape); });
    }

    void readShapes()
    {
        const int first = nextShape;
        const int end = std::min(document->numPages(), first + shapeChunk);
        QList<PageInfo> shapes;
        shapes.reserve(end - first);
        for (int i = first; i < end; ++i) {
            const std::unique_ptr<Poppler::Page> page = document->page(i);
            shapes.append(page ? pageShape(*page) : unreadablePage);
        }
        nextShape = end;
        post([o = owner, first, shapes] { Q_EMIT o->shapesRead(first, shapes); });
    }
};

PageRenderer::PageRenderer(const QByteArray &bytes, const QString &password, QObject *parent)
    : QObject(parent)
    , _worker(std::make_shared<Worker>())
{
    _worker->owner = this;
    _worker->bytes = bytes;
    _worker->password = password;
    _worker->thread = std::thread([worker = _worker.get()] { worker->run(); });
}

PageRenderer::~PageRenderer()
{
    {
        std::lock_guard lock(_worker->mutex);
        _worker->stopping = true;
        _worker->jobs.clear();
        _worker->abortRunning = true;
    }
    _worker->wake.notify_one();
    _worker->thread.join();
}

void PageRenderer::setJobs(const QList<PageJob> &jobs)
{
    {
        std::lock_guard lock(_worker->mutex);
        _worker->jobs = jobs;
        // A job in progress that is still wanted is not queued twice; one no longer wanted stops.
        const auto &running = _worker->running;
        if (running && !jobs.contains(*running))
            _worker->abortRunning = true;
        else if (running && !_worker->abortRunning)
            _worker->jobs.removeOne(*running);
    }
    _worker->wake.notify_one();
}

} // namespace papyrion
