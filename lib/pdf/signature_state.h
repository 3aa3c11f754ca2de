#pragma once

class QPDF;

namespace papyrion {

// Whether a loaded document holds signatures, and how far a certification among them lets it
// change. Read from the document's form: cheap, the pages are not walked.
struct SignatureState
{
    // A signature field has a signature dictionary as its value, or /SigFlags asks for changes
    // to be appended only (bit 2).
    bool hasSignatures = false;
    // The /DocMDP /P of the certifying signature named by the catalogue's /Perms: 1 (no
    // changes), 2 (form filling and signing) or 3 (also annotations); 0 when none certifies.
    int certificationLevel = 0;

    bool operator==(const SignatureState &) const = default;
};

// Never throws: a damaged form reads as far as it can be read.
SignatureState signatureStateOf(QPDF &qpdf);

} // namespace papyrion
