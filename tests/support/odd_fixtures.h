#pragma once

#include <QByteArray>
#include <QString>

namespace papyrion::test {

// Files that qpdf cannot read and poppler shows: one page (Letter sized, 300 x 200 points for
// the hand-written ones) with the line oddPageText() on it.
enum class OddFile {
    // Only its attachment is encrypted (/AuthEvent /EFOpen, user password "attachment"): the
    // document itself opens without one.
    encryptedAttachment,
    // RC4 with an empty user password, its /U one byte longer than 32 (poppler cuts it).
    emptyPasswordRc4,
    // The same with the user password oddPassword().
    passwordRc4,
    // A page tree whose second kid leads back to its root: one page reachable once.
    pageTreeLoop,
    // No cross-reference section, and the trailer dictionary cut off by the end of the file.
    cutTrailer,
};

QByteArray makeOddPdf(OddFile kind);
QString oddPageText();
QByteArray oddPassword();

} // namespace papyrion::test
