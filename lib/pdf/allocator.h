#pragma once

#include <cstddef>

namespace papyrion {

// Keeps glibc from returning freed heap to the system after every large free. qpdf allocates
// and frees many buffers per rewrite; with the default trim threshold each one costs a brk call
// and a rewrite runs several times slower. Call once at the start of an executable.
void tuneAllocator();

// Asks the system to back [data, data + size) with large pages when it is next touched. A
// document buffer of tens of megabytes otherwise costs one page fault per 4 KB as it is first
// written, and on virtual machines those faults cost more than copying the data. Only the whole
// pages inside the range are affected; ranges under a few megabytes, systems without
// transparent huge pages and other platforms are left alone. Never fails.
void adviseLargePages(void *data, std::size_t size);

} // namespace papyrion
