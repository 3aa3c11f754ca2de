#include "pdf/page_bounds.h"

#include <QStringList>

#include <algorithm>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <cstddef>
// The address sanitizer's runtime, whose header is not installed with every compiler.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace papyrion {

namespace {

using Clock = std::chrono::steady_clock;

// Reading the heap's use costs microseconds; poppler asks every few operators.
constexpr std::chrono::milliseconds memoryCheckInterval {10};

// Bytes of heap the process has in use, or -1 where that is unknown. Live bytes rather than the
// resident size: memory a stopped page gave back counts no longer, even where the allocator
// keeps it.
qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's allocator replaces the C library's, which then counts nothing.
    return qint64(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

// The shared budget of the watches running at once (see PageWatch).
struct Budget
{
    std::mutex mutex;
    int running = 0; // guarded by mutex
    qint64 baseline = 0; // guarded by mutex
    qint64 pictures = 0; // guarded by mutex

    void enter(qint64 pictureBytes)
    {
        const qint64 now = heapInUse();
        const std::scoped_lock lock(mutex);
        // The first watch sets the baseline; a later one lowers it when memory went back since.
        if (running++ == 0 || now < baseline)
            baseline = now;
        pictures += pictureBytes;
    }

    void leave(qint64 pictureBytes)
    {
        const std::scoped_lock lock(mutex);
        --running;
        pictures -= pictureBytes;
    }

    bool passed(qint64 bound)
    {
        const qint64 now = heapInUse();
        if (now < 0)
            return false;
        const std::scoped_lock lock(mutex);
        return now > baseline + bound + pictures;
    }
};

Budget &budget()
{
    static Budget shared;
    return shared;
}

} // namespace

PageWatch::PageWatch(PageBounds bounds, std::function<bool()> cancelled, qint64 pictureBytes)
    : _bounds(bounds)
    , _cancelled(std::move(cancelled))
    , _pictureBytes(std::max<qint64>(0, pictureBytes))
    , _start(Clock::now())
    , _nextMemoryCheck(_start)
{
    budget().enter(_pictureBytes);
}

PageWatch::~PageWatch()
{
    budget().leave(_pictureBytes);
}

bool PageWatch::shouldStop()
{
    if (_stopped)
        return true;
    if (_cancelled && _cancelled()) {
        _stopped = true;
        return true;
    }
    const Clock::time_point now = Clock::now();
    if (now - _start > _bounds.time)
        _passed = true;
    else if (now >= _nextMemoryCheck) {
        _nextMemoryCheck = now + memoryCheckInterval;
        _passed = budget().passed(_bounds.memory);
    }
    _stopped = _passed;
    return _stopped;
}

bool PageWatch::shouldAbort(const QVariant &closure)
{
    return reinterpret_cast<PageWatch *>(closure.value<quintptr>())->shouldStop();
}

QVariant PageWatch::closure()
{
    return QVariant::fromValue(reinterpret_cast<quintptr>(this));
}

QString tooComplexToShowMessage(PageIndex page)
{
    return QStringLiteral("Page %1 is too complex to show in full.").arg(page.number());
}

QString tooComplexToReadMessage(PageIndex page)
{
    return QStringLiteral("Page %1 is too complex to read in full.").arg(page.number());
}

QString skippedPagesMessage(const QList<PageIndex> &pages)
{
    if (pages.isEmpty())
        return {};
    if (pages.size() == 1)
        return QStringLiteral("Page %1 is too complex to read in full and was skipped.")
            .arg(pages.front().number());
    QStringList numbers;
    for (const PageIndex page : pages)
        numbers << QString::number(page.number());
    const QString last = numbers.takeLast();
    return QStringLiteral("Pages %1 and %2 are too complex to read in full and were skipped.")
        .arg(numbers.join(QStringLiteral(", ")), last);
}

} // namespace papyrion
