#pragma once

#include <QHashFunctions>

namespace papyrion {

// A page's place in its document, 0-based: the first page is PageIndex(0). Every page that
// crosses a layer (services, widgets, screens) is one of these; a 1-based page number appears
// only where a person reads it (labels, messages, the command line), through number() and
// fromNumber().
struct PageIndex
{
    int value = 0;

    constexpr PageIndex() = default;
    constexpr explicit PageIndex(int index)
        : value(index)
    { }
    // The page a person calls number (1 for the first page).
    static constexpr PageIndex fromNumber(int number) { return PageIndex(number - 1); }
    // The page as a person counts it, from 1.
    constexpr int number() const { return value + 1; }

    // Written out rather than defaulted: the fuzz targets build the engine as C++17.
    friend constexpr bool operator==(PageIndex a, PageIndex b) { return a.value == b.value; }
    friend constexpr bool operator!=(PageIndex a, PageIndex b) { return a.value != b.value; }
    friend constexpr bool operator<(PageIndex a, PageIndex b) { return a.value < b.value; }
    friend constexpr bool operator<=(PageIndex a, PageIndex b) { return a.value <= b.value; }
    friend constexpr bool operator>(PageIndex a, PageIndex b) { return a.value > b.value; }
    friend constexpr bool operator>=(PageIndex a, PageIndex b) { return a.value >= b.value; }
};

inline size_t qHash(PageIndex page, size_t seed = 0) noexcept
{
    return QT_PREPEND_NAMESPACE(qHash)(page.value, seed);
}

} // namespace papyrion
