#pragma once

#include "pdf/page_info.h"

#include <QByteArray>
#include <QList>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <functional>
#include <memory>
#include <vector>

class QPDFWriter;

namespace papyrion {

class DocumentFonts;
class ObjectSnapshot;

// The visible page box (CropBox, else MediaBox) in PDF user space, normalised so llx < urx and
// lly < ury. Every engine operation measures from its top-left corner, y downward.
struct PageBox
{
    double llx = 0;
    double lly = 0;
    double urx = 0;
    double ury = 0;

    double width() const { return urx - llx; }
    double height() const { return ury - lly; }
};

// One loaded PDF document: a thin RAII handle over qpdf. Loading and saving raise UserError with
// qpdf's own words; qpdf's warnings never reach standard error. The handle owns its input
// buffer, so the bytes it was loaded from stay valid as long as it lives. Not thread-safe: each
// job loads its own.
class PdfDocument
{
public:
    // Loads, opening an encrypted document with password (UTF-8; empty: none): as given, then
    // in Latin-1, which the older encryption handlers take. Throws PasswordFailure when the
    // document needs a password that was not given or does not open it, else UserError "The
    // document could not be read: {qpdf's words}." when the bytes are not a PDF qpdf can read
    // or recover.
    static PdfDocument load(const QByteArray &bytes, const QByteArray &password = {});
    // Loads bytes that are to be changed and saved again. When they hold a signature (see
    // signatureStateOf), every object is noted as it is, and save() appends only what changed as
    // an incremental update after the bytes, so the signatures stay valid for their revision.
    // Throws as load() does without a password.
    static PdfDocument loadForEditing(const QByteArray &bytes);
    // A new document with no pages.
    static PdfDocument createEmpty();

    PdfDocument(PdfDocument &&) noexcept;
    PdfDocument &operator=(PdfDocument &&) noexcept;
    ~PdfDocument();

    // Writes the whole document to new bytes. Throws UserError "The document could not be
    // written: {qpdf's words}." when qpdf cannot write it. Image streams are copied with their
    // data as it was read (see keepImageStreamsAsTheyAre); other streams as qpdf does by default.
    // A signed document loaded for editing is written as the bytes it was loaded from followed by
    // an update of the objects that changed (the bytes themselves when nothing did); when it is
    // encrypted this throws signedAndEncryptedSentence(). A file whose cross-reference section
    // cannot be found is written anew (its signatures could not be trusted anyway).
    QByteArray save();
    // Writes the whole document anew with qpdf's defaults for every stream, after `configure` has
    // set up the writer (encryption, object streams...). Signatures in it stop being valid.
    QByteArray save(const std::function<void(QPDFWriter &)> &configure);
    // Loaded for editing from bytes that hold a signature: save() appends.
    bool appendsChanges() const { return _snapshot != nullptr; }
    static QString signedAndEncryptedSentence();

    QPDF &qpdf() { return *_qpdf; }
    bool isEncrypted() const { return _qpdf->isEncrypted(); }
    // Whether the password the document was loaded with is its owner password (for a document
    // without encryption: true).
    bool ownerPasswordMatched() const;
    // The fonts page painters draw with, shared so each is embedded once per document.
    DocumentFonts &fonts();

    int pageCount();
    QPDFPageObjectHelper page(int index);
    std::vector<QPDFPageObjectHelper> pages();

    // Page geometry in the engine's frame (see PageBox and PageInfo). The visible box is the
    // CropBox clipped to the MediaBox (as poppler clips it), else the MediaBox, else US Letter;
    // both boxes may be inherited through the page tree. index must be valid.
    PageBox pageBox(int index);
    PageInfo pageInfo(int index);
    // The page's /Rotate (inherited through the page tree; a real number is rounded),
    // normalised to 0, 90, 180 or 270; 0 when it is missing or not a number.
    int rotation(int index);
    // Sets /Rotate on the page itself (overriding an inherited value); degrees is normalised.
    void setRotation(int index, int degrees);
    int annotationCount(int index);

    // removePages for one page.
    void removePage(int index);
    // Removes the pages at these distinct 0-based indexes (any order) together with the form
    // fields whose widgets sat only on them and the bookmarks, links and named destinations that
    // led to them (a removed bookmark's children take its place); the other pages keep their
    // labels. Every index must be valid.
    void removePages(const QList<int> &indexes);
    // Inserts a copy of the source document's page so it becomes page `position` here.
    void insertPageCopy(int position, PdfDocument &source, int sourceIndex);
    // Inserts a new blank page of the given size (points) so it becomes page `position`. It takes
    // the next label of the range of the page before it (see PageLabels::arranged).
    void insertBlankPage(int position, double width, double height);

    // Normalises any multiple of 90 (360, -90, 450...) to 0, 90, 180 or 270; other values to the
    // nearest lower multiple of 90.
    static int normaliseRotation(long long degrees);

private:
    PdfDocument();

    QByteArray _appendChanges();

    QByteArray _bytes; // keeps qpdf's input buffer alive
    std::unique_ptr<QPDF> _qpdf;
    std::unique_ptr<DocumentFonts> _fonts; // created on first use
    // The objects as loaded, when save() appends what changed; null otherwise.
    std::unique_ptr<ObjectSnapshot> _snapshot;
};

} // namespace papyrion
