/*
 * Holds one qpdf document together with the bytes it reads from. Loading tries the password in two
 * encodings and turns qpdf's failures into UserError. For signed documents, editing also keeps a
 * snapshot, so save() appends only changed objects instead of rewriting. Page geometry and
 * rotation are read through page-tree inheritance. Removing or inserting pages reads the page
 * structure before qpdf changes the page list, then writes it back rearranged by original indexes.
 */
#include "pdf/pdf_document.h"

#include "pdf/byte_array_pipeline.h"
#include "pdf/document_fonts.h"
#include "pdf/image_streams.h"
#include "pdf/incremental_update.h"
#include "pdf/object_snapshot.h"
#include "pdf/page_structure.h"
#include "pdf/pdf_failure.h"
#include "pdf/pdf_logging.h"
#include "pdf/signature_state.h"
#include "pdf/user_error.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <set>

namespace papyrion {

namespace {

// A box from a page attribute (inherited through the page tree), normalised; none when the
// value is not an array of four finite numbers or is all zeros (both as poppler reads it).
std::optional<PageBox> readBox(QPDFPageObjectHelper &page, const char *key)
{
    // With false, getAttribute finds an inherited value without copying it onto the page, so
    // reading a box never changes the document.
    auto value = page.getAttribute(key, false);
    if (!value.isRectangle())
        return std::nullopt;
    const auto r = value.getArrayAsRectangle();
    for (double v : {r.llx, r.lly, r.urx, r.ury}) {
        if (!std::isfinite(v))
            return std::nullopt;
    }
    // An all-zero box counts as absent, so pageBox falls back to the MediaBox or to US Letter.
    if (r.llx == 0 && r.lly == 0 && r.urx == 0 && r.ury == 0)
        return std::nullopt;
    // The corners may come in any order; [612 792 0 0] becomes llx 0, lly 0, urx 612, ury 792.
    return PageBox {std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
        std::max(r.lly, r.ury)};
}

// Room to reserve for a saved document: a rewrite is usually about as large as what was loaded,
// and a little more when something was added.
qsizetype expectedOutputSize(const QByteArray &input)
{
    // A 1 MiB input reserves 1 MiB + 64 KiB + 64 KiB. An empty document from createEmpty reserves
    // 64 KiB.
    return input.size() + input.size() / 16 + 64 * 1024;
}

} // namespace

PdfDocument::PdfDocument()
    : _qpdf(std::make_unique<QPDF>())
{
    _qpdf->setSuppressWarnings(true);
}

PdfDocument::PdfDocument(PdfDocument &&) noexcept = default;
PdfDocument &PdfDocument::operator=(PdfDocument &&) noexcept = default;
PdfDocument::~PdfDocument() = default;

PdfDocument PdfDocument::load(const QByteArray &bytes, const QByteArray &password)
{
    // The bytes as given are tried first. The Latin-1 form is added only when it differs and
    // converts back to the same text, that is, when every character fits Latin-1. "café" is five
    // UTF-8 bytes and four Latin-1 bytes, so both are tried; an ASCII password gives one
    // candidate.
    QList<QByteArray> candidates {password};
    const QString text = QString::fromUtf8(password);
    const QByteArray latin1 = text.toLatin1();
    if (latin1 != password && QString::fromLatin1(latin1) == text)
        candidates.append(latin1);
    for (const QByteArray &candidate : std::as_const(candidates)) {
        PdfDocument document;
        // Each candidate gets a fresh document that owns its copy of the bytes before qpdf is
        // pointed at them. Moving the returned document moves the QByteArray, which keeps the same
        // buffer qpdf reads from.
        document._bytes = bytes;
        try {
            document._qpdf->processMemoryFile("document", document._bytes.constData(),
                size_t(document._bytes.size()), candidate.constData());
            // Touch the page tree now so a document without readable pages fails here, with
            // qpdf's words, rather than in the middle of an operation.
            document._qpdf->getAllPages();
            return document;
        } catch (const QPDFExc &error) {
            // Only a password error moves on to the next candidate; any other qpdf error ends
            // loading at once.
            if (error.getErrorCode() != qpdf_e_password)
                throw UserError(
                    describePdfFailure(QStringLiteral("The document could not be read"), error));
        } catch (const std::exception &error) {
            throw UserError(
                describePdfFailure(QStringLiteral("The document could not be read"), error));
        }
    }
    // Reached only when every candidate failed with a password error; the argument records whether
    // a password was given at all.
    throw PasswordFailure(!password.isEmpty());
}

bool PdfDocument::ownerPasswordMatched() const
{
    return !_qpdf->isEncrypted() || _qpdf->ownerPasswordMatched();
}

PdfDocument PdfDocument::loadForEditing(const QByteArray &bytes)
{
    PdfDocument document = load(bytes);
    // An unsigned document gets no snapshot, so save() rewrites it whole.
    if (!signatureStateOf(document.qpdf()).hasSignatures)
        return document;
    try {
        // Both steps run only for signed documents, and a failure in either is reported as a read
        // failure, as in load.
        IncrementalUpdate::numberNewObjectsPastSize(document.qpdf());
        document._snapshot = std::make_unique<ObjectSnapshot>(document.qpdf());
    } catch (const std::exception &error) {
        throw UserError(
            describePdfFailure(QStringLiteral("The document could not be read"), error));
    }
    return document;
}

PdfDocument PdfDocument::createEmpty()
{
    PdfDocument document;
    document._qpdf->emptyPDF();
    return document;
}

QByteArray PdfDocument::save()
{
    if (_snapshot) {
        // When canAppendTo rejects the loaded bytes, control falls through to the full rewrite
        // below.
        if (IncrementalUpdate::canAppendTo(_bytes))
            return _appendChanges();
        qCDebug(lcPdf) << "Signed document without a cross-reference section to append to;"
                          " writing it anew";
    }
    try {
        // Image data is copied as it was read: compressing raw images again costs more than
        // the whole rest of a page operation and gains little.
        keepImageStreamsAsTheyAre(*_qpdf);
        ByteArrayPipeline output(expectedOutputSize(_bytes));
        QPDFWriter writer(*_qpdf);
        writer.setOutputPipeline(&output);
        writer.write();
        return output.take();
    } catch (const std::exception &error) {
        throw UserError(
            describePdfFailure(QStringLiteral("The document could not be written"), error));
    }
}

QByteArray PdfDocument::_appendChanges()
{
    // Checked before any comparison: an encrypted signed document is refused with the fixed
    // sentence instead of being appended to.
    if (_qpdf->isEncrypted())
        throw UserError(signedAndEncryptedSentence());
    try {
        const auto changed = _snapshot->changed(*_qpdf);
        // With no changes the loaded bytes come back untouched, so saving an unedited signed
        // document gives identical bytes.
        if (changed.empty())
            return _bytes;
        IncrementalUpdate update(*this, _bytes);
        for (const auto &object : changed)
            update.add(object);
        return update.write();
    } catch (const UserError &) {
        throw;
    } catch (const std::exception &error) {
        throw UserError(
            describePdfFailure(QStringLiteral("The document could not be written"), error));
    }
}

QString PdfDocument::signedAndEncryptedSentence()
{
    return QStringLiteral("This signed document is password-protected, so changes cannot be "
                          "saved after its signed version.");
}

QByteArray PdfDocument::save(const std::function<void(QPDFWriter &)> &configure)
{
    // Unlike save(), this ignores any snapshot and skips keepImageStreamsAsTheyAre, so every
    // stream follows qpdf's defaults and whatever configure sets.
    try {
        ByteArrayPipeline output(expectedOutputSize(_bytes));
        QPDFWriter writer(*_qpdf);
        writer.setOutputPipeline(&output);
        configure(writer);
        writer.write();
        return output.take();
    } catch (const std::exception &error) {
        throw UserError(
            describePdfFailure(QStringLiteral("The document could not be written"), error));
    }
}

DocumentFonts &PdfDocument::fonts()
{
    if (!_fonts)
        _fonts = std::make_unique<DocumentFonts>();
    return *_fonts;
}

int PdfDocument::pageCount()
{
    return int(_qpdf->getAllPages().size());
}

QPDFPageObjectHelper PdfDocument::page(int index)
{
    // at() throws std::out_of_range for a bad index; -1 converts to the largest size_t and so
    // throws too.
    return QPDFPageObjectHelper(_qpdf->getAllPages().at(size_t(index)));
}

std::vector<QPDFPageObjectHelper> PdfDocument::pages()
{
    std::vector<QPDFPageObjectHelper> result;
    for (auto &handle : _qpdf->getAllPages())
        result.emplace_back(handle);
    return result;
}

PageBox PdfDocument::pageBox(int index)
{
    auto helper = page(index);
    const PageBox media = readBox(helper, "/MediaBox").value_or(PageBox {0, 0, 612, 792});
    auto crop = readBox(helper, "/CropBox");
    if (!crop)
        return media;
    // The visible area is the CropBox clipped to the MediaBox, measured as poppler (and so the
    // viewer) does: a side longer than the MediaBox's takes the MediaBox's extent first.
    if (crop->width() > media.width()) {
        // With MediaBox [0 0 612 792] and CropBox [-10 100 700 500], the width 710 exceeds 612, so
        // x becomes 0..612. The clip then keeps y at 100..500, giving 612 × 400.
        crop->llx = media.llx;
        crop->urx = media.urx;
    }
    if (crop->height() > media.height()) {
        crop->lly = media.lly;
        crop->ury = media.ury;
    }
    const PageBox clipped {std::max(crop->llx, media.llx), std::max(crop->lly, media.lly),
        std::min(crop->urx, media.urx), std::min(crop->ury, media.ury)};
    // A CropBox lying outside the MediaBox leaves a non-positive side. [700 0 800 100] against [0
    // 0 612 792] clips to llx 700 and urx 612, so the MediaBox is used.
    if (clipped.width() <= 0 || clipped.height() <= 0)
        return media;
    return clipped;
}

int PdfDocument::rotation(int index)
{
    auto rotate = page(index).getAttribute("/Rotate", false);
    if (!rotate.isNumber())
        return 0;
    // Rounding comes first, so 89.6 counts as 90. NaN and infinities fail isfinite, and the 1e9
    // bound keeps the long long conversion in range.
    const double value = std::round(rotate.getNumericValue());
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return 0;
    return normaliseRotation((long long)value);
}

void PdfDocument::setRotation(int index, int degrees)
{
    page(index).getObjectHandle().replaceKey(
        "/Rotate", QPDFObjectHandle::newInteger(normaliseRotation(degrees)));
}

PageInfo PdfDocument::pageInfo(int index)
{
    const PageBox box = pageBox(index);
    return PageInfo {box.width(), box.height(), rotation(index)};
}

int PdfDocument::annotationCount(int index)
{
    return int(page(index).getAnnotations().size());
}

void PdfDocument::removePage(int index)
{
    removePages({index});
}

void PdfDocument::removePages(const QList<int> &indexes)
{
    // The set drops duplicate indexes and orders them, so the caller's order does not matter.
    const std::set<int> removed(indexes.begin(), indexes.end());
    // The handles are captured before any removal, so every index below refers to the original
    // page order.
    const auto all = _qpdf->getAllPages();
    // The structure is read while all original pages exist; writeArranged later receives the
    // original indexes of the survivors.
    const PageStructure structure = PageStructure::read(*this);

    // Top-level form fields with a widget on a removed page and none on a kept one.
    QPDFAcroFormDocumentHelper forms(*_qpdf);
    std::set<QPDFObjGen> keptFields, droppedFields;
    if (forms.hasAcroForm()) {
        for (int i = 0; i < int(all.size()); ++i) {
            // A field with a widget on any kept page lands in keptFields and is erased from
            // droppedFields below. A field on pages 0 and 2 with page 2 removed is in both sets,
            // so it stays.
            auto &fields = removed.count(i) ? droppedFields : keptFields;
            for (auto &field : forms.getFormFieldsForPage(QPDFPageObjectHelper(all.at(size_t(i)))))
                fields.insert(field.getObjectHandle().getObjGen());
        }
        for (const auto &field : keptFields)
            droppedFields.erase(field);
    }

    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        _qpdf->removePage(all.at(size_t(*it)));
    // Form fields are removed only after the pages, and only those whose every widget was on a
    // removed page.
    if (!droppedFields.empty())
        forms.removeFormFields(droppedFields);
    // Kept holds the surviving original indexes in order: removing {1, 3} from five pages gives
    // [0, 2, 4].
    QList<int> kept;
    for (int i = 0; i < int(all.size()); ++i) {
        if (!removed.count(i))
            kept.append(i);
    }
    structure.writeArranged(*this, kept);
}

void PdfDocument::insertPageCopy(int position, PdfDocument &source, int sourceIndex)
{
    // Inherited attributes are pushed onto every page of source, so the copy carries its own boxes
    // and resources without its former parents. This changes the source document.
    source._qpdf->pushInheritedAttributesToPage();
    auto foreign = source._qpdf->getAllPages().at(size_t(sourceIndex));
    auto copy = _qpdf->copyForeignObject(foreign);
    const auto existing = _qpdf->getAllPages();
    // A position at or past the end appends; otherwise the copy goes before the page now at that
    // position.
    if (position >= int(existing.size()))
        _qpdf->addPage(copy, false);
    else
        _qpdf->addPageAt(copy, true, existing.at(size_t(position)));
}

void PdfDocument::insertBlankPage(int position, double width, double height)
{
    auto mediaBox = QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height));
    auto pageDict = QPDFObjectHandle::newDictionary();
    pageDict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    pageDict.replaceKey("/MediaBox", mediaBox);
    pageDict.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    pageDict.replaceKey("/Contents", _qpdf->newStream(std::string()));
    auto blank = _qpdf->makeIndirectObject(pageDict);
    const auto existing = _qpdf->getAllPages();
    // Read before the blank page is added, so the structure still describes the original pages.
    const PageStructure structure = PageStructure::read(*this);
    if (position >= int(existing.size()))
        _qpdf->addPage(blank, false);
    else
        _qpdf->addPageAt(blank, true, existing.at(size_t(position)));
    // Origins maps each new position to its original index, with -1 for the blank page. Three
    // pages with position 1 give [0, -1, 1, 2]; position 10 clamps to 3 and gives [0, 1, 2, -1].
    QList<int> origins(int(existing.size()));
    std::iota(origins.begin(), origins.end(), 0);
    origins.insert(std::clamp(position, 0, int(existing.size())), -1);
    structure.writeArranged(*this, origins);
}

int PdfDocument::normaliseRotation(long long degrees)
{
    // C++ % keeps the dividend's sign, so -90 % 360 is -90, which is lifted to 270.
    long long turned = degrees % 360;
    if (turned < 0)
        turned += 360;
    // The value is rounded down to a multiple of 90: 135 gives 135 - 45 = 90, and -100 becomes
    // 260, then 260 - 80 = 180.
    return int(turned - turned % 90);
}

} // namespace papyrion
