#pragma once

#include "pdf/annotation_list.h"
#include "pdf/document_text.h"
#include "pdf/page_index.h"
#include "pdf/page_info.h"
#include "pdf/text_piece.h"
#include "services/document_protection.h"
#include "services/form_field_info.h"
#include "services/markup_kind.h"
#include "services/placement_ratio.h"
#include "services/stamp_glyph.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>

namespace papyrion {

class PdfDocument;
class PagePainter;
struct PdfPen;

// Operations on document bytes through the PDF library. Each is a pure function of its inputs:
// it loads its own copy, never changes the input bytes and keeps no state, so any number may run
// at once on different threads. Pages are PageIndex values; messages show page numbers.
// Failures throw UserError with the user's sentence (or the PDF library's own words when a
// document cannot be loaded or saved). Nothing is saved when an operation fails part way.
class PdfService
{
public:
    // Inspection and page operations.
    // password (UTF-8; empty: none) opens an encrypted document; PdfDocument::load says what
    // a missing or wrong one throws.
    static DocumentInfo inspect(const QByteArray &bytes, const QByteArray &password = {});
    // Whether the document needs a password to open (a user password); false for one that only
    // has an owner password and for bytes that are no PDF at all.
    static bool isPasswordProtected(const QByteArray &bytes);
    // Appends the pages of every later document to the first, which keeps its own form settings;
    // bookmarks, page labels, links, annotations and form fields come along (see appendDocument in
    // pdf/page_copy.h), fields whose names clash are renamed ("email" → "email+1"). Throws
    // "Merging needs at least two documents.", a document's load failure, or PageCopyFailure
    // (pdf/page_copy.h) when qpdf cannot copy the pages.
    static QByteArray mergeDocuments(const QList<QByteArray> &documents);
    // The pages listed in order (a page may repeat or be left out): see arrangePages in
    // pdf/page_copy.h for what a repeated or missing page does to fields, links and the outline.
    // Throws "A document must keep at least one page." for an empty order, the "Invalid page
    // order" sentence for an index outside the document, or PageCopyFailure.
    static QByteArray rebuildPages(const QByteArray &bytes, const QList<PageIndex> &order);
    // The redrawing merge, for when the pages cannot be copied: every page is redrawn, so
    // annotations and form fields are flattened.
    static QByteArray mergeBytes(const QList<QByteArray> &documents);
    static QByteArray extractPages(const QByteArray &bytes, const QList<PageIndex> &pages);
    static QByteArray deletePages(const QByteArray &bytes, const QList<PageIndex> &pages);
    // Inserts a blank page of the same size after page.
    static QByteArray insertBlankPage(const QByteArray &bytes, PageIndex page);

    // Bookmarks. A bookmark is named by its path: its index among its siblings at each level,
    // from the top level down (an empty path is the top level). A path that leads to no
    // bookmark throws "That bookmark is no longer in the document.".
    // Adds a top-level bookmark titled title for the top of page, after the bookmarks of the
    // pages up to it and before those of later pages; returns the new bytes and the new
    // bookmark's path.
    static std::pair<QByteArray, QList<int>> addBookmark(
        const QByteArray &bytes, PageIndex page, const QString &title);
    static QByteArray renameBookmark(
        const QByteArray &bytes, const QList<int> &path, const QString &title);
    // Removes the bookmark with the bookmarks below it.
    static QByteArray deleteBookmark(const QByteArray &bytes, const QList<int> &path);
    // Moves a bookmark with the ones below it to be child number row (counted before the move)
    // of the bookmark at parent; throws "A bookmark cannot go inside itself." for a parent at or
    // below it.
    static QByteArray moveBookmark(
        const QByteArray &bytes, const QList<int> &from, const QList<int> &parent, int row);
    static QByteArray rotatePage(const QByteArray &bytes, PageIndex page);
    static QByteArray rotateAllPages(const QByteArray &bytes);
    static QByteArray rotatePages(
        const QByteArray &bytes, const QList<PageIndex> &pages, bool clockwise);

    // Markup, notes and stamps.
    // Positions are points in the page's unrotated frame, from the top-left corner of its
    // visible box, y downward.

    // Lays a Highlight, Underline or StrikeOut annotation (as kind says) over exactly the
    // selected characters: one annotation per page of the selection, one quadrilateral per piece
    // of a line, its text the page's selected text. Throws UserError "Select some text in the
    // document first." for a selection without pieces, and when a page does not exist.
    static QByteArray markSelection(
        const QByteArray &bytes, const QList<PageText> &selection, MarkupKind kind);
    // Marks the occurrences of text on a page, found as a search finds them (case and runs of
    // white space folded, lines run on into each other), each with an annotation of its own, as
    // markSelection marks a selection. Throws UserError "The selected text was not found on page
    // N." when there is none.
    static QByteArray markText(const QByteArray &bytes, PageIndex page, const QString &text,
        MarkupKind kind, Occurrences which = Occurrences::every);
    // Adds a closed sticky note (24 × 24 points) whose lower-left corner is at position, moved
    // inside the page when it would stick out.
    static QByteArray addNote(
        const QByteArray &bytes, PageIndex page, QPointF position, const QString &text);
    // Draws a stamp (frame, glyph, bold label) into the page content in colour, opaque (its
    // alpha is ignored).
    static QByteArray stampPage(const QByteArray &bytes, PageIndex page, const QString &label,
        const QColor &colour, StampGlyph glyph, const PlacementRatio &ratio);
    // Draws a signature image (PNG) into the page content, keeping its aspect ratio.
    static QByteArray stampSignature(const QByteArray &bytes, const QByteArray &image,
        PageIndex page, const PlacementRatio &ratio);
    // The annotations of every page, page by page, of a document opened with password (see
    // readAnnotations in pdf/annotation_list.h). Throws UserError when it cannot be read.
    static QList<QList<AnnotationInfo>> readAnnotations(
        const QByteArray &bytes, const QByteArray &password = {});
    // Gives the note at index of the page's /Annots (AnnotationInfo::index) a new text, and
    // its popup too, dated now. Throws UserError when there is no note there.
    static QByteArray editNote(
        const QByteArray &bytes, PageIndex page, int index, const QString &text);
    // Removes the annotation at index of the page's /Annots and its popup. Throws UserError when
    // there is no such annotation.
    static QByteArray deleteAnnotation(const QByteArray &bytes, PageIndex page, int index);
    // Removes every annotation of every page but the fields of signatures that were made.
    static QByteArray clearAnnotations(const QByteArray &bytes);

    // The largest Helvetica-Bold size, stepping down one point at a time from
    // min(0.7 × base, 72), at which text fits maxWidth points; never below 6.
    static double fitFontSize(const QString &text, double maxWidth, double base);
    // A five-pointed star inscribed in box, top tip first: outer and inner points alternate.
    static QList<QPointF> starPoints(const QRectF &box);
    // An eye-shaped outline of two circular arcs meeting at the eye's corners.
    static void drawLens(PagePainter &graphics, const PdfPen &pen, const QRectF &box);

    // Document transforms and forms.

    // Protection. Passwords are UTF-8; their length counts characters (code points).

    // Encrypts with AES-256 (revision 6); the password opens the document and owns it. Only
    // accessibility extraction is always allowed; printing (full quality) and copying are as
    // asked. Throws "The password must be at least 6 characters long." before loading. bytes
    // must open without a password; an encrypted document's protection is replaced.
    static QByteArray protectWithPassword(
        const QByteArray &bytes, const QByteArray &password, bool allowCopying, bool allowPrinting);
    // The encryption of bytes and what it allows, as opened by password (empty: none).
    static DocumentProtection readProtection(
        const QByteArray &bytes, const QByteArray &password = {});
    // A copy without encryption of the document password opens, for work on its content; the
    // bytes themselves when password is empty. Throws PasswordFailure when password does not
    // open it.
    static QByteArray decrypt(const QByteArray &bytes, const QByteArray &password);
    // plain encrypted again as source is (same method, permissions and passwords), source being
    // opened by password. For an edit made on decrypt's copy of source.
    static QByteArray encryptLike(
        const QByteArray &plain, const QByteArray &source, const QByteArray &password);
    // The document without any encryption. password must be its owner password (for a document
    // whose user and owner passwords are the same, that one): otherwise throws PasswordFailure,
    // or "Removing the protection needs the owner password." when password opens the document
    // but does not own it. Throws "This document is not protected." without encryption.
    static QByteArray removeProtection(const QByteArray &bytes, const QByteArray &password);
    // Rewrites losslessly at the strongest settings: objects packed into object streams, Flate
    // streams recompressed at the level set by initialisePdfLibrary, unreferenced objects
    // dropped. The result can be larger than the input.
    static QByteArray compress(const QByteArray &bytes);
    // Stamps `text` diagonally across every page, in grey Helvetica Bold over the content, rising
    // from the lower-left to the upper-right corner as the page is shown. opacity is a percentage,
    // limited to 1 … 100.
    static QByteArray addWatermark(const QByteArray &bytes, const QString &text, int opacity);
    // The text of every page in order (readDocumentText): pages are separated by a form feed,
    // and those too complex to read are skipped. Throws the PDF library's message when the
    // document cannot be read.
    static DocumentText extractText(const QByteArray &bytes);
    // Every field of the form in field order (push buttons and signature fields marked as not
    // fillable), with its widgets' places; empty without a form.
    static QList<FormFieldInfo> describeFormFields(const QByteArray &bytes);
    // What the form relies on that the editor does not run: an XFA-only form, calculation
    // scripts. Nothing for a document without a form.
    static FormScripts readFormScripts(const QByteArray &bytes, const QByteArray &password = {});
    // Sets the fields named by the values' keys (FormFieldInfo::key); read-only fields and keys
    // of another kind are left alone. Appearances are regenerated, with embedded fonts for text
    // beyond WinAnsi, so every viewer shows the values. With flatten, every form field is drawn
    // into its page and the form removed; other annotations (highlights, notes, links) stay.
    // Throws a UserError naming the field for a radio choice or list item the field does not
    // have, several items for a single-choice list box, a text over a field's most characters or
    // a value that is not an item of a combo box that takes no other text.
    static QByteArray fillForm(const QByteArray &bytes, const FormValues &values, bool flatten);
    // The document with every check box and radio button mark that draws with ZapfDingbats
    // given that font when its appearance names it without it (as some producers write them,
    // and poppler then draws an empty box); none when nothing needs it, the document is
    // encrypted or signed, or its form cannot be read (it is then left as it is).
    static std::optional<QByteArray> repairButtonMarks(const QByteArray &bytes);
    // "first_name" → "First name", "billingAddress.zipCode" → "Billing Address zip Code";
    // nothing for an absent or blank name, or one made only of separators.
    static std::optional<QString> humanise(const QString &name);

    // One step round 0 → 90 → 180 → 270 → 0, clockwise or back.
    static int nextRotation(int rotation, bool clockwise = true);

private:
    // Throws "Page {n} does not exist (the document has {count})." unless page is in the document.
    static void _checkPage(PdfDocument &document, PageIndex page);
};

} // namespace papyrion
