/*
 * Produces scan-like test input: printedImage draws text in black on a white greyscale image, and
 * scannedPdf places one such image on each page of a PDF with no text layer. The page size in
 * inches times the resolution gives each image's pixel size.
 */
#include "scan_fixtures.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace papyrion::test {

namespace {

// 4 by 2.5 inches at 200 DPI gives 800 by 500 pixel images.
constexpr int scanDpi = 200;
const QSizeF pageInches(4.0, 2.5);

} // namespace

QImage printedImage(QSize size, int pixelSize, const QStringList &columns)
{
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QRect area = image.rect().adjusted(60, 60, -60, -60);
    // max(1, ...) avoids dividing by zero for an empty list. An 800-wide image has a 680-wide
    // area; two columns get 340 each, of which 300 hold text after the 40-pixel gutter.
    const int width = area.width() / std::max(1, int(columns.size()));
    const int gutter = columns.size() > 1 ? 40 : 0;
    for (qsizetype column = 0; column < columns.size(); ++column) {
        painter.drawText(
            QRect(area.left() + int(column) * width, area.top(), width - gutter, area.height()),
            Qt::AlignLeft | Qt::AlignTop, columns.at(column));
    }
    return image;
}

QByteArray scannedPdf(const QStringList &pageTexts)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(pageInches, QPageSize::Inch));
    writer.setPageMargins(QMarginsF());
    // With the writer's resolution equal to scanDpi, one device unit is one image pixel, so the
    // 800 by 500 image covers the page exactly.
    writer.setResolution(scanDpi);
    QPainter painter(&writer);
    for (qsizetype page = 0; page < pageTexts.size(); ++page) {
        // A new page only before the second and later pages; the writer already starts on the
        // first.
        if (page > 0)
            writer.newPage();
        const QImage image = printedImage(
            QSize(int(pageInches.width() * scanDpi), int(pageInches.height() * scanDpi)), 44,
            {pageTexts.at(page)});
        painter.drawImage(QRect(QPoint(0, 0), image.size()), image);
    }
    // Ending the painter finishes the PDF into bytes before they are returned.
    painter.end();
    return bytes;
}

} // namespace papyrion::test
