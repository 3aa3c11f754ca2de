#include "pdf/text_layer.h"

#include "pdf/pdf_document.h"
#include "pdf/pdf_failure.h"
#include "pdf/pdf_number.h"

#include <QRegularExpression>

#include <qpdf/Buffer.hh>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace papyrion {

namespace {

// a b c d e f of the cm that maps the layer's page (width × height points, origin at its lower
// left, upright as the page is displayed) onto box turned by rotation degrees clockwise.
std::array<double, 6> layerMatrix(const PageBox &box, int rotation, double width, double height)
{
    const bool sideways = rotation == 90 || rotation == 270;
    const double sx = (sideways ? box.height() : box.width()) / width;
    const double sy = (sideways ? box.width() : box.height()) / height;
    switch (rotation) {
    case 90: // the page's left edge is shown at the top
        return {0, sx, -sy, 0, box.urx, box.lly};
    case 180:
        return {-sx, 0, 0, -sy, box.urx, box.ury};
    case 270:
        return {0, -sx, sy, 0, box.llx, box.ury};
    default:
        return {sx, 0, 0, sy, box.llx, box.lly};
    }
}

// tesseract's invisible font says its glyphs rise from the baseline by the whole font size, which
// tesseract sets to the height of the line, descenders included: a find box would then sit above
// the word by its descenders. A fifth of the size below the baseline, as in most Latin type, puts
// it over the word in the picture. Changes only what text extraction measures: the words are
// never drawn.
void fitGlyphBoxes(QPDFObjectHandle form)
{
    QPDFObjectHandle fonts = form.getDict().getKey("/Resources").getKey("/Font");
    if (!fonts.isDictionary())
        return;
    for (const std::string &key : fonts.getKeys()) {
        QPDFObjectHandle font = fonts.getKey(key);
        if (!font.isDictionary() || !font.getKey("/BaseFont").isNameAndEquals("/GlyphLessFont"))
            continue;
        QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
        if (!descendants.isArray() || descendants.getArrayNItems() < 1)
            continue;
        QPDFObjectHandle descriptor = descendants.getArrayItem(0).getKey("/FontDescriptor");
        if (!descriptor.isDictionary())
            continue;
        descriptor.replaceKey("/Ascent", QPDFObjectHandle::newInteger(800));
        descriptor.replaceKey("/Descent", QPDFObjectHandle::newInteger(-200));
        descriptor.replaceKey("/FontBBox",
            QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, -200, 500, 800)));
    }
}

// tesseract stretches each word together with the space after it over the word's own width, so
// the letters of a word end short of its last letter in the picture by about one letter, and a
// find box with them. Stretched by n/(n-1) for a word of n-1 letters and its space, the letters
// cover the word; the space reaches into the gap after it. Only what text extraction measures
// changes: the words are never drawn.
void fitWordWidths(QPDFObjectHandle form)
{
    static const QRegularExpression word(
        QStringLiteral("(\\d+(?:\\.\\d+)?) Tz \\[ <((?:[0-9A-Fa-f]{4})+)> \\] TJ"));
    const std::shared_ptr<Buffer> data = form.getStreamData(qpdf_dl_generalized);
    const QString content = QString::fromLatin1(
        reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize()));
    QString fitted;
    fitted.reserve(content.size());
    qsizetype done = 0;
    for (QRegularExpressionMatchIterator it = word.globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString glyphs = match.captured(2);
        const qsizetype count = glyphs.size() / 4;
        if (count < 2 || !glyphs.endsWith(QLatin1String("0020")))
            continue;
        const double stretch = match.captured(1).toDouble() * double(count) / double(count - 1);
        fitted += QStringView(content).mid(done, match.capturedStart(1) - done);
        fitted += QString::fromLatin1(pdfNumber(stretch));
        done = match.capturedEnd(1);
    }
    if (done == 0)
        return;
    fitted += QStringView(content).mid(done);
    form.replaceStreamData(
        fitted.toLatin1().toStdString(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
}

PdfDocument loadLayer(const QByteArray &layer, int index)
{
    try {
        PdfDocument document = PdfDocument::load(layer);
        if (document.pageCount() > 0)
            return document;
    } catch (const std::exception &) {
        // Whatever failed, the sentence below says it.
    }
    throw UserError(QStringLiteral("The text layer of page %1 could not be read.").arg(index + 1));
}

void addTextLayer(PdfDocument &document, int index, PdfDocument &layer, const TextLayerBand &band)
{
    QPDFPageObjectHelper layerPage = layer.page(0);
    const QPDFObjectHandle::Rectangle layerBox = layerPage.getMediaBox().getArrayAsRectangle();
    const double width = layerBox.urx - layerBox.llx;
    const double bandHeight = layerBox.ury - layerBox.lly;
    const double share = band.bottom - band.top;
    if (width <= 0 || bandHeight <= 0 || band.top < 0 || band.bottom > 1 || share <= 0)
        return;
    // The layer of the whole image, of which this band is a part, and where the band sits in it.
    const double height = bandHeight / share;
    const double rise = (1 - band.bottom) * height;
    QPDFObjectHandle form = document.qpdf().copyForeignObject(layerPage.getFormXObjectForPage());
    fitGlyphBoxes(form);
    fitWordWidths(form);

    QPDFPageObjectHelper page = document.page(index);
    QPDFObjectHandle pageObject = page.getObjectHandle();
    // The page gets resources of its own, so a dictionary shared with other pages stays as it is.
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    resources
        = resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    xobjects = xobjects.isDictionary() ? xobjects.shallowCopy() : QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    pageObject.replaceKey("/Resources", resources);
    int suffix = 0;
    const std::string name = resources.getUniqueResourceName("/Ocr", suffix);
    xobjects.replaceKey(name, form);

    const std::array<double, 6> m
        = layerMatrix(document.pageBox(index), document.rotation(index), width, height);
    // The band's own origin first, then onto its place in the image, then onto the page.
    QByteArray content = "q ";
    for (const double value : m)
        content += pdfNumber(value) + ' ';
    content += "cm 1 0 0 1 " + pdfNumber(-layerBox.llx) + ' ' + pdfNumber(rise - layerBox.lly)
        + " cm "
        + QByteArray::fromStdString(name) + " Do Q\n";
    page.addPageContents(
        QPDFObjectHandle::newStream(&document.qpdf(), content.toStdString()), true);
}

} // namespace

QByteArray addTextLayers(const QByteArray &bytes, const QList<PageTextLayer> &layers)
{
    PdfDocument document = PdfDocument::loadForEditing(bytes);
    // qpdf reads the copied layers' streams when it writes: the layers stay loaded until then.
    std::vector<PdfDocument> loaded;
    withPdfFailures([&] {
        const int count = std::min(document.pageCount(), int(layers.size()));
        for (int index = 0; index < count; ++index) {
            for (const TextLayerBand &band : layers.at(index)) {
                loaded.push_back(loadLayer(band.pdf, index));
                addTextLayer(document, index, loaded.back(), band);
            }
        }
    });
    return document.save();
}

} // namespace papyrion
