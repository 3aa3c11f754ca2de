#pragma once

#include <QByteArray>
#include <QList>

namespace papyrion {

// One band of a page's text layer: a one-page PDF of invisible words drawn over a band across an
// image of the page as displayed (turned by its rotation), as tesseract's text-only PDF renderer
// writes it. The band runs from top to bottom, fractions of the image's height from its top edge;
// the whole image is 0 to 1.
struct TextLayerBand
{
    QByteArray pdf;
    double top = 0;
    double bottom = 1;

    bool operator==(const TextLayerBand &) const = default;
};

// A page's text layer, in bands from top to bottom; empty for none.
using PageTextLayer = QList<TextLayerBand>;

// Lays a text layer under each page of bytes: layers[k] is the layer of page k (0-based); an
// empty entry, or none past the end, leaves the page as it is. Each layer is stretched onto the page's visible box as displayed and drawn
// before the page's own content, so the page looks as it did; its invisible font is measured a
// fifth below the baseline, so find boxes cover the words in the picture. A signed document gets
// the layers as an update appended after its bytes. Any thread. Throws UserError: the load's
// sentence for bytes, "The text layer of page {k} could not be read." for a layer, or the PDF
// library's words for a failure while writing.
QByteArray addTextLayers(const QByteArray &bytes, const QList<PageTextLayer> &layers);

} // namespace papyrion
