#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace papyrion {

// Pages first … last handed out to worker threads in order, and what the threads make of each
// page handed back in page order. The threads may run at most readAhead pages ahead of the page
// last handed back, which bounds the results held. Any thread.
template<typename Result> class OrderedPages
{
public:
    OrderedPages(int first, int last, int readAhead)
        : _nextToTake(first)
        , _nextToHandBack(first)
        , _last(last)
        , _readAhead(readAhead)
    { }

    // The next page for a thread, or -1 when none is left or the pass stopped.
    int take()
    {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] {
            return _stopped || _nextToTake > _last || _nextToTake < _nextToHandBack + _readAhead;
        });
        return _stopped || _nextToTake > _last ? -1 : _nextToTake++;
    }

    void put(int page, Result &&result)
    {
        const std::scoped_lock lock(_mutex);
        _done.emplace(page, std::move(result));
        _changed.notify_all();
    }

    // What was made of the next page in order, waiting until it is there.
    Result next()
    {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _done.count(_nextToHandBack) != 0; });
        Result result = std::move(_done.extract(_nextToHandBack).mapped());
        ++_nextToHandBack;
        _changed.notify_all();
        return result;
    }

    // No page is handed out any more; threads waiting in take() get -1.
    void stop()
    {
        const std::scoped_lock lock(_mutex);
        _stopped = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _nextToTake; // guarded by _mutex, as every member below
    int _nextToHandBack;
    int _last;
    int _readAhead;
    bool _stopped = false;
    std::map<int, Result> _done; // made but not yet handed back
};

// Stops the pages and joins the threads when a pass returns, however it returns, so no thread
// waits for a page that nobody takes.
template<typename Result> struct StopAndJoin
{
    OrderedPages<Result> &pages;
    std::vector<std::thread> &threads;

    ~StopAndJoin()
    {
        pages.stop();
        for (std::thread &thread : threads)
            if (thread.joinable())
                thread.join();
    }
};

} // namespace papyrion
