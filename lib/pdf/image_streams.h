#pragma once

class QPDF;

namespace papyrion {

// Marks every image stream reachable from the trailer to be written exactly as it was read
// (its encoded bytes copied, its filters kept) instead of being decoded and compressed again.
// Image data is usually encoded already (DCT, JPX, CCITT, JBIG2, Flate); raw image data
// compresses poorly and slowly, and a page operation has no reason to re-encode it. Encryption
// on write still applies. Streams whose data was replaced are written from their new data as
// usual. Touches only the stream dictionaries' /Subtype; throws what qpdf throws for a damaged
// object.
void keepImageStreamsAsTheyAre(QPDF &pdf);

} // namespace papyrion
