/*
 * Makes passes that have reported enough pages wait until open() is called, coordinated through
 * one mutex and condition variable.
 */
#include "pdf/page_gate.h"

namespace papyrion {

PageGate::PageGate(int pagesBeforeHold)
    : _pagesBeforeHold(pagesBeforeHold)
{ }

void PageGate::open()
{
    const std::scoped_lock lock(_mutex);
    _open = true;
    _opened.notify_all();
}

void PageGate::pass(int reported)
{
    // Passes still short of the count return at once, without taking the lock.
    if (reported < _pagesBeforeHold)
        return;
    std::unique_lock lock(_mutex);
    // The predicate returns at once when the gate is already open, and keeps waiting through
    // spurious wakeups.
    _opened.wait(lock, [this] { return _open; });
}

} // namespace papyrion
