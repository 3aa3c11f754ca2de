#pragma once

#include "pdf/page_index.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>

namespace papyrion {

// How much one page may cost to draw or to read its text. A sound page needs a small part of
// either; a page built to explode (a drawing that draws itself twice, 28 levels deep, or a
// content stream that inflates to gigabytes) passes one and is left out rather than holding a
// core and growing memory without end.
struct PageBounds
{
    // Wall-clock time from the start of the page's work.
    std::chrono::milliseconds time {10000};
    // Heap in use by the whole process above what it held when the page work began (see
    // PageWatch), besides the picture being drawn itself.
    qint64 memory = qint64(256) << 20; // bytes
};

// Watches one page's work against its bounds and against the caller's own reason to stop.
// Start it right before the work; poppler asks shouldAbort while it draws a page or reads its
// text. The memory of every watch running at once is counted together against one budget: the
// heap in use when the first of them started plus the bound plus the pictures they draw, so
// pages read on several threads cannot each take the bound. Where the heap cannot be measured
// (outside glibc) only the time counts. A watch serves one thread.
class PageWatch
{
public:
    // cancelled, when given, is asked as often as the bounds and stops the work without it
    // counting as too complex. pictureBytes is the size of the image the work makes, allowed on
    // top of the memory bound.
    explicit PageWatch(
        PageBounds bounds = {}, std::function<bool()> cancelled = {}, qint64 pictureBytes = 0);
    ~PageWatch();
    PageWatch(const PageWatch &) = delete;
    PageWatch &operator=(const PageWatch &) = delete;

    // Whether the work should stop now: cancelled, or a bound passed. Once it said yes, it
    // keeps saying so.
    bool shouldStop();
    // Whether shouldStop said yes, and whether a bound was why (the page is too complex) rather
    // than the caller.
    bool stopped() const { return _stopped; }
    bool passedBound() const { return _passed; }

    // For poppler's abort callbacks: the closure is closure().
    static bool shouldAbort(const QVariant &closure);
    QVariant closure();

private:
    PageBounds _bounds;
    std::function<bool()> _cancelled;
    qint64 _pictureBytes = 0;
    std::chrono::steady_clock::time_point _start;
    std::chrono::steady_clock::time_point _nextMemoryCheck;
    bool _stopped = false;
    bool _passed = false;
};

// The placeholder a page shows in place of a drawing that passed its bounds:
// "Page 3 is too complex to show in full."
QString tooComplexToShowMessage(PageIndex page);
// What reading one page's text says when the page passed its bounds:
// "Page 3 is too complex to read in full."
QString tooComplexToReadMessage(PageIndex page);
// What a pass over the text of many pages says once about the pages it skipped (ascending):
// "Page 2 is too complex to read in full and was skipped." Empty for none.
QString skippedPagesMessage(const QList<PageIndex> &pages);

} // namespace papyrion
