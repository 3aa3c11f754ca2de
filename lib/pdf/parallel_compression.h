#pragma once

class QPDF;

namespace papyrion {

// Compresses, several at a time, the streams that QPDFWriter would decode and compress again
// when it writes with compression on (generalized decoding, Flate recompressed): each becomes
// Flate data at the library's compression level, exactly as the writer would make it, except
// data that looks like noise (already compressed pictures, random bytes), which is written in
// Flate's stored blocks: as fast as a copy and a few bytes smaller than what the best level
// makes of it. The writer compresses one stream after another on one thread;
// after this it only copies them.
//
// Save afterwards with stream compression on and Flate recompression OFF, or the streams are
// compressed a second time. Metadata streams (which the writer treats specially), streams it
// cannot decode and streams not reachable from the trailer are left to the writer, which then
// does what it would have done anyway, except that with recompression off a Flate metadata
// stream of an encrypted document keeps its old compression.
//
// Touches the document only on the calling thread; the helper threads get plain buffers. At
// most about 16 MB of decoded data is held at a time beyond the document itself. Throws what
// Pl_Flate throws.
void compressStreamsInParallel(QPDF &pdf);

} // namespace papyrion
