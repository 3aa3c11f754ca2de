#pragma once

#include <condition_variable>
#include <mutex>

namespace papyrion {

// Holds a pass over a document's pages (a search, an export) after its first pages until
// opened, so that a test can look at a pass that is certainly still running. A pass given a gate
// waits after handing over pagesBeforeHold pages while the gate is closed; every pass reaching a
// gate once opened goes on. Thread-safe.
class PageGate
{
public:
    explicit PageGate(int pagesBeforeHold);

    // Lets every pass waiting at the gate, and every later one, go on.
    void open();
    // Called by the pass after handing over `reported` pages: waits while the gate is closed
    // and reported has reached pagesBeforeHold.
    void pass(int reported);

private:
    std::mutex _mutex;
    std::condition_variable _opened;
    const int _pagesBeforeHold;
    bool _open = false; // guarded by _mutex
};

} // namespace papyrion
