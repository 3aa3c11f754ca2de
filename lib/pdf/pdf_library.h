#pragma once

namespace papyrion {

// Process-wide settings of the PDF library. Call once at the start of every executable and test,
// before any document is saved and before any worker thread starts: the settings are shared by
// every thread and must not change while a save may be running.
//
// Sets Flate streams that qpdf writes or recompresses to zlib's best level (9), so that
// PdfService::compress gives the strongest lossless result, and silences poppler's messages on
// standard error (its failures still reach callers as errors).
void initialisePdfLibrary();

} // namespace papyrion
