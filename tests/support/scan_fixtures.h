#pragma once

#include <QByteArray>
#include <QStringList>

namespace papyrion::test {

// A scanned document: each page one greyscale image (4 by 2.5 inches at 200 DPI) showing its
// text in large black letters, one line per "\n", and no text layer, so only OCR can read it.
// An empty text gives a blank page. Needs a QGuiApplication.
QByteArray scannedPdf(const QStringList &pageTexts);

} // namespace papyrion::test
