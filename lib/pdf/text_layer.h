#pragma once

#include <QByteArray>
#include <QList>

namespace papyrion {

// Lays a text layer under each page of bytes: layers[k] (0-based page index) is a one-page PDF
// of invisible words drawn over an image of page k as displayed (turned by its rotation), as
// tesseract's text-only PDF renderer writes it; an empty entry, or none past the end, leaves the
// page as it is. Each layer is stretched onto the page's visible box as displayed and drawn
// before the page's own content, so the page looks as it did; its invisible font is measured a
// fifth below the baseline, so find boxes cover the words in the picture. A signed document gets
// the layers as an update appended after its bytes. Any thread. Throws UserError: the load's
// sentence for bytes, "The text layer of page {k} could not be read." for a layer, or the PDF
// library's words for a failure while writing.
QByteArray addTextLayers(const QByteArray &bytes, const QList<QByteArray> &layers);

} // namespace papyrion
