#pragma once

namespace papyrion {

// Keeps glibc from returning freed heap to the system after every large free. qpdf allocates
// and frees many buffers per rewrite; with the default trim threshold each one costs a brk call
// and a rewrite runs several times slower. Call once at the start of an executable.
void tuneAllocator();

} // namespace papyrion
