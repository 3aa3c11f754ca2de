#pragma once

#include "pdf/page_index.h"

#include <QByteArray>
#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <optional>

namespace papyrion {

class IncrementalUpdate;
class PdfDocument;

// A visible signature field to add to one page, and what its signature dictionary states.
struct SignatureFieldRequest
{
    int pageIndex = 0; // 0-based; must exist
    // The field in the page's unrotated frame: points from the top-left corner of the visible
    // page box, y downward.
    QRectF rect;
    // The field's normal appearance: a form XObject of the document, mapped onto rect.
    QPDFObjectHandle appearance;
    QString fieldName;
    QString signerName; // /Name; each text is left out when empty
    QString reason; // /Reason
    QString contact; // /ContactInfo
    QDateTime signingTime; // /M
    qsizetype contentsSize = 8192; // bytes reserved for the DER-encoded signature
};

// A document with a signature field whose signature is still to be computed: the original bytes
// followed by an incremental update whose /Contents is a hex string of zeros. /ByteRange is
// final: it covers every byte but the /Contents hex string (with its angle brackets).
struct PreparedSignature
{
    QByteArray bytes;
    qsizetype contentsStart = 0; // the '<' of the /Contents hex string
    qsizetype contentsEnd = 0; // one past its '>'

    // The bytes the signature is computed over: all of `bytes` outside the hex string.
    QByteArray signedBytes() const;
    // Writes the DER signature into the hex string, padded with zeros. Throws UserError when it
    // is larger than the room reserved.
    void embed(const QByteArray &der);
};

// Adds the field (a merged field and widget, /FT /Sig) to the page's /Annots and the form's
// /Fields, sets /SigFlags 3, and appends all of it with the signature dictionary as an
// incremental update to `original`, from which document was loaded. Throws UserError for an
// encrypted document (IncrementalUpdate::encryptedSentence()) and with qpdf's words otherwise.
PreparedSignature prepareSignatureField(
    PdfDocument &document, const QByteArray &original, const SignatureFieldRequest &request);

// Where a field's first widget lies: its page and its rectangle in the page's unrotated frame
// (points from the top-left corner of the visible page box, y downward).
struct FieldPlace
{
    PageIndex page;
    QRectF rect;
};

// The place of the field with this fully qualified name; none when there is no such field or
// none of its widgets is on a page. Walks the pages' annotations. Throws what qpdf throws.
std::optional<FieldPlace> placeOfField(PdfDocument &document, const QString &fieldName);

// Lists widget (a new signature field: a merged field and widget, /FT /Sig) on the page and in
// the form's /Fields, sets /SigFlags 3 (signed; change only by appending), and writes all that
// changed in update.
void addSignatureWidget(
    QPDF &qpdf, IncrementalUpdate &update, QPDFObjectHandle page, QPDFObjectHandle widget);

// The fully qualified names of every field of the form and of their parents; unnamed fields are
// left out.
QStringList formFieldNames(QPDF &qpdf);

} // namespace papyrion
