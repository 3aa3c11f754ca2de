/*
 * Decides from the catalogue alone whether a loaded document holds signatures and how far a
 * certification restricts it. signatureStateOf trusts the /SigFlags value first, and only when it
 * is unset walks /Fields with holdsSignature, which stops at the first signed field. One shared
 * set of visited objects keeps loops and shared subtrees from being read twice. A /DocMDP entry in
 * /Perms then gives the level through certificationLevelOf.
 */
#include "pdf/signature_state.h"

#include "pdf/signed_file.h"

#include <qpdf/QPDF.hh>

#include <set>

namespace papyrion {

namespace {

// Form trees deeper than this are damaged, not real.
constexpr int maxFieldDepth = 32;

bool holdsSignature(QPDFObjectHandle field, int depth, std::set<QPDFObjGen> &seen)
{
    if (!field.isDictionary() || depth > maxFieldDepth)
        return false;
    // An indirect object met again, through a loop or a shared kid, counts as holding nothing,
    // because its first visit already answered.
    if (field.isIndirect() && !seen.insert(field.getObjGen()).second)
        return false;
    if (field.getKey("/FT").isNameAndEquals("/Sig") && field.getKey("/V").isDictionary())
        return true;
    auto kids = field.getKey("/Kids");
    if (!kids.isArray())
        return false;
    for (auto kid : kids.aitems()) {
        if (holdsSignature(kid, depth + 1, seen))
            return true;
    }
    return false;
}

} // namespace

SignatureState signatureStateOf(QPDF &qpdf)
{
    SignatureState state;
    try {
        auto root = qpdf.getRoot();
        auto form = root.getKey("/AcroForm");
        if (form.isDictionary()) {
            auto flags = form.getKey("/SigFlags");
            // Tests the flag value 2; when it is set, the fields are not walked at all.
            state.hasSignatures = flags.isInteger() && (flags.getIntValue() & 2);
            auto fields = form.getKey("/Fields");
            std::set<QPDFObjGen> seen;
            if (!state.hasSignatures && fields.isArray()) {
                for (auto field : fields.aitems()) {
                    if ((state.hasSignatures = holdsSignature(field, 0, seen)))
                        break;
                }
            }
        }
        auto perms = root.getKey("/Perms");
        if (perms.isDictionary() && perms.getKey("/DocMDP").isDictionary()) {
            state.certificationLevel = certificationLevelOf(perms.getKey("/DocMDP"));
            // A level above zero means a signature even when neither the flags nor the fields
            // showed one.
            state.hasSignatures = state.hasSignatures || state.certificationLevel > 0;
        }
    } catch (const std::exception &) {
        // What could be read stands.
    }
    return state;
}

} // namespace papyrion
