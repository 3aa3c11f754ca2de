// Arbitrary text through the page-range parser, checked against its contract.
#include "services/page_range.h"

#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses a page count from 1 to 200; a byte of 5, for example, gives 6 pages.
    // The remaining bytes become the range text.
    const int pageCount = 1 + data[0] % 200;
    const QString text
        = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QList<papyrion::PageIndex> pages = papyrion::parsePageRange(text, pageCount);
    QSet<int> seen;
    for (papyrion::PageIndex page : pages) {
        const int index = page.value;
        // The contract checked: each returned index lies in [0, pageCount) and appears only once.
        // Order is not checked. abort makes the fuzzer record a crash.
        if (index < 0 || index >= pageCount || seen.contains(index))
            std::abort();
        seen.insert(index);
    }
    return 0;
}
