#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QStringList>

namespace papyrion::test {

// A scanned document: each page one greyscale image (4 by 2.5 inches at 200 DPI) showing its
// text in large black letters, one line per "\n", and no text layer, so only OCR can read it.
// An empty text gives a blank page. Needs a QGuiApplication.
QByteArray scannedPdf(const QStringList &pageTexts);

// A white greyscale image of size with black text in DejaVu Sans of pixelSize, 60 pixels in
// from its edges: each entry of columns a column of its own, side by side, its lines split at
// "\n". Needs a QGuiApplication.
QImage printedImage(QSize size, int pixelSize, const QStringList &columns);

} // namespace papyrion::test
