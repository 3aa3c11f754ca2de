#include "pdf/pdf_document.h"

#include "pdf/document_fonts.h"
#include "user_error.h"

#include <qpdf/QPDFWriter.hh>

#include <cmath>

namespace papyrion {

namespace {

QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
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

PdfDocument PdfDocument::load(const QByteArray &bytes)
{
    PdfDocument document;
    document._bytes = bytes;
    try {
        document._qpdf->processMemoryFile(
            "document", document._bytes.constData(), size_t(document._bytes.size()));
        // Touch the page tree now so a document without readable pages fails here, with
        // qpdf's words, rather than in the middle of an operation.
        document._qpdf->getAllPages();
    } catch (const std::exception &error) {
        throw UserError(describe(error));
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
    try {
        QPDFWriter writer(*_qpdf);
        writer.setOutputMemory();
        writer.write();
        auto buffer = writer.getBufferSharedPointer();
        return QByteArray(
            reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception &error) {
        throw UserError(describe(error));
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
    auto box = helper.getCropBox();
    if (!box.isRectangle())
        box = helper.getMediaBox();
    if (!box.isRectangle())
        return PageBox {0, 0, 612, 792};
    const auto r = box.getArrayAsRectangle();
    return PageBox {std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
        std::max(r.lly, r.ury)};
}

int PdfDocument::rotation(int index)
{
    auto rotate = page(index).getAttribute("/Rotate", false);
    if (!rotate.isNumber())
        return 0;
    const double value = rotate.getNumericValue();
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return 0;
    return normaliseRotation((long long)std::floor(value));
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
    _qpdf->removePage(_qpdf->getAllPages().at(size_t(index)));
}

void PdfDocument::insertPageCopy(int position, PdfDocument &source, int sourceIndex)
{
    source._qpdf->pushInheritedAttributesToPage();
    auto foreign = source._qpdf->getAllPages().at(size_t(sourceIndex));
    auto copy = _qpdf->copyForeignObject(foreign);
    const auto existing = _qpdf->getAllPages();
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
    if (position >= int(existing.size()))
        _qpdf->addPage(blank, false);
    else
        _qpdf->addPageAt(blank, true, existing.at(size_t(position)));
}

int PdfDocument::normaliseRotation(long long degrees)
{
    long long turned = degrees % 360;
    if (turned < 0)
        turned += 360;
    return int(turned - turned % 90);
}

} // namespace papyrion
