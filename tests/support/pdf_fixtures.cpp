/*
 * Builds small PDFs in memory with qpdf for tests. makePdf turns a FixtureDocument into one shared
 * Helvetica font object, one page dictionary per FixturePage with its own content stream and
 * optional square annotations, and a page tree linked by adopt, then serialises it through
 * savedBytes. The anonymous helpers turn numbers, strings and rectangles into content-stream
 * tokens and qpdf objects. A page is made indirect before its annotations point back at it and
 * before adopt gives it a /Parent.
 */
#include "pdf_fixtures.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <string>

namespace papyrion::test {

namespace {

using Handle = QPDFObjectHandle;

// Fixed notation with two decimals, so 612 becomes "612.00" in every content stream.
std::string number(double value)
{
    return QString::number(value, 'f', 2).toStdString();
}

// A PDF literal string, escaped, for a content stream.
std::string literal(const QString &text)
{
    // Qt writes '?' for characters outside Latin-1, so such text is lost here; unparse then gives
    // a string token already escaped for a content stream.
    const QByteArray latin1 = text.toLatin1();
    return Handle::newString(std::string(latin1.constData(), size_t(latin1.size()))).unparse();
}

Handle rectangle(double llx, double lly, double urx, double ury)
{
    return Handle::newArray(Handle::Rectangle(llx, lly, urx, ury));
}

// Every content stream here selects the font as /Helv, so pages and annotation appearances all get
// this same mapping to the shared font object.
Handle fontResources(const Handle &font)
{
    auto fonts = Handle::newDictionary();
    fonts.replaceKey("/Helv", font);
    auto resources = Handle::newDictionary();
    resources.replaceKey("/Font", fonts);
    return resources;
}

Handle makeAnnotation(QPDF &pdf, const Handle &font, const QRectF &rect, int number_)
{
    const double w = rect.width();
    const double h = rect.height();
    // For a 60 by 20 rectangle: "0.5 0.5 59.00 19.00 re" keeps the 1-point stroke inside the BBox
    // 0 0 60 20, and "4 7.00 Td" puts the 8-point baseline near the middle.
    const std::string content = "1 0 0 RG 1 w 0.5 0.5 " + number(w - 1) + " " + number(h - 1)
        + " re S BT /Helv 8 Tf 4 " + number(h / 2 - 3) + " Td "
        + literal(QStringLiteral("Note %1").arg(number_)) + " Tj ET\n";
    auto appearance = pdf.newStream(content);
    auto dict = appearance.getDict();
    dict.replaceKey("/Type", Handle::newName("/XObject"));
    dict.replaceKey("/Subtype", Handle::newName("/Form"));
    dict.replaceKey("/BBox", rectangle(0, 0, w, h));
    dict.replaceKey("/Resources", fontResources(font));

    auto appearances = Handle::newDictionary();
    appearances.replaceKey("/N", appearance);
    auto annotation = Handle::newDictionary();
    annotation.replaceKey("/Type", Handle::newName("/Annot"));
    annotation.replaceKey("/Subtype", Handle::newName("/Square"));
    // In PDF user space y grows upward, so rect.bottom() (y + height) is the annotation's upper
    // edge.
    annotation.replaceKey("/Rect", rectangle(rect.x(), rect.y(), rect.right(), rect.bottom()));
    annotation.replaceKey("/F", Handle::newInteger(4)); // Print
    annotation.replaceKey("/C",
        Handle::newArray({Handle::newReal(1, 1), Handle::newReal(0, 1), Handle::newReal(0, 1)}));
    annotation.replaceKey("/AP", appearances);
    // Indirect so that the page's /Annots array can hold a reference to it.
    return pdf.makeIndirectObject(annotation);
}

Handle makePage(QPDF &pdf, const Handle &font, const FixturePage &wanted, int pageNumber)
{
    // Without a CropBox the text and annotations are placed within the whole MediaBox.
    const QRectF visible
        = wanted.cropBox.isNull() ? QRectF(0, 0, wanted.width, wanted.height) : wanted.cropBox;
    const QString text
        = wanted.text.isEmpty() ? QStringLiteral("Page %1").arg(pageNumber) : wanted.text;
    // For 612 by 792: margin 20 and font size 18, so the text starts at 20.00, 754.00 (792 - 20 -
    // 18). A 100 by 40 CropBox gives margin 10 and font size 10.
    const double margin = std::min(20.0, visible.width() / 10);
    const double fontSize = std::min(18.0, visible.height() / 4);
    const std::string content = "BT /Helv " + number(fontSize) + " Tf "
        + number(visible.x() + margin) + " " + number(visible.bottom() - margin - fontSize) + " Td "
        + literal(text) + " Tj ET\n";

    auto page = Handle::newDictionary();
    page.replaceKey("/Type", Handle::newName("/Page"));
    page.replaceKey("/MediaBox", rectangle(0, 0, wanted.width, wanted.height));
    if (!wanted.cropBox.isNull())
        page.replaceKey(
            "/CropBox", rectangle(visible.x(), visible.y(), visible.right(), visible.bottom()));
    if (wanted.rotation)
        page.replaceKey("/Rotate", Handle::newInteger(*wanted.rotation));
    page.replaceKey("/Resources", fontResources(font));
    page.replaceKey("/Contents", pdf.newStream(content));
    // Indirect before the annotations are made, so each /P can point back at this page.
    page = pdf.makeIndirectObject(page);

    if (wanted.annotations > 0) {
        auto annotations = Handle::newArray();
        for (int k = 0; k < wanted.annotations; ++k) {
            // Six annotations per row, 70 points apart, rows 26 points apart going upward from the
            // visible box's lower-left corner plus the margin; k = 7 lands in the second row,
            // second column.
            const QRectF rect(
                visible.x() + margin + (k % 6) * 70, visible.y() + margin + (k / 6) * 26, 60, 20);
            auto annotation = makeAnnotation(pdf, font, rect, k + 1);
            annotation.replaceKey("/P", page);
            annotations.appendItem(annotation);
        }
        page.replaceKey("/Annots", annotations);
    }
    return page;
}

// Links kids below parent as a /Pages node holding them all.
void adopt(Handle parent, const QList<Handle> &kids)
{
    auto array = Handle::newArray();
    for (auto kid : kids) {
        kid.replaceKey("/Parent", parent);
        array.appendItem(kid);
    }
    parent.replaceKey("/Kids", array);
    // /Count is set to the number of direct kids, which equals the leaf page count only when the
    // kids are pages.
    parent.replaceKey("/Count", Handle::newInteger(kids.size()));
}

} // namespace

QByteArray savedBytes(QPDF &pdf, const std::function<void(QPDFWriter &)> &configure)
{
    // The static /ID makes repeated runs give the same bytes; configure runs after these settings,
    // so it can change them before write().
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setStaticID(true);
    if (configure)
        configure(writer);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(
        reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

QByteArray makePdf(const FixtureDocument &document)
{
    QPDF pdf;
    // emptyPDF gives a catalog with an empty /Pages root that the pages are hung below.
    pdf.emptyPDF();
    auto fontDict = Handle::newDictionary();
    fontDict.replaceKey("/Type", Handle::newName("/Font"));
    fontDict.replaceKey("/Subtype", Handle::newName("/Type1"));
    fontDict.replaceKey("/BaseFont", Handle::newName("/Helvetica"));
    fontDict.replaceKey("/Encoding", Handle::newName("/WinAnsiEncoding"));
    // One indirect font object, referenced by every page and every annotation appearance.
    const auto font = pdf.makeIndirectObject(fontDict);

    QList<Handle> pages;
    for (int i = 0; i < document.pages.size(); ++i)
        pages.append(makePage(pdf, font, document.pages.at(i), i + 1));

    auto root = pdf.getRoot().getKey("/Pages");
    // Root, then one intermediate node, then the pages; adopt sets the root's /Count to 1, so it
    // is set again to the number of leaf pages.
    if (document.inheritedRotation) {
        auto node = Handle::newDictionary();
        node.replaceKey("/Type", Handle::newName("/Pages"));
        node.replaceKey("/Rotate", Handle::newInteger(*document.inheritedRotation));
        node = pdf.makeIndirectObject(node);
        adopt(node, pages);
        adopt(root, {node});
        root.replaceKey("/Count", Handle::newInteger(pages.size()));
    } else {
        adopt(root, pages);
    }

    return savedBytes(pdf);
}

QByteArray makePdf(const QList<FixturePage> &pages)
{
    return makePdf(FixtureDocument {pages, std::nullopt});
}

QByteArray makePdf(int pageCount)
{
    // Default FixturePage values: 612 by 792 points, no rotation, no annotations, text "Page n".
    return makePdf(QList<FixturePage>(pageCount));
}

QList<PageIndex> pageIndexes(const QList<int> &indexes)
{
    QList<PageIndex> pages;
    pages.reserve(indexes.size());
    for (int index : indexes)
        pages.append(PageIndex(index));
    return pages;
}

} // namespace papyrion::test
