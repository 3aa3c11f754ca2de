#include "scan_fixtures.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace papyrion::test {

namespace {

constexpr int scanDpi = 200;
const QSizeF pageInches(4.0, 2.5);

QImage scannedPage(const QString &text)
{
    QImage image(int(pageInches.width() * scanDpi), int(pageInches.height() * scanDpi),
        QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(44);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect().adjusted(60, 60, -60, -60), Qt::AlignLeft | Qt::AlignTop, text);
    return image;
}

} // namespace

QByteArray scannedPdf(const QStringList &pageTexts)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(pageInches, QPageSize::Inch));
    writer.setPageMargins(QMarginsF());
    writer.setResolution(scanDpi);
    QPainter painter(&writer);
    for (qsizetype page = 0; page < pageTexts.size(); ++page) {
        if (page > 0)
            writer.newPage();
        const QImage image = scannedPage(pageTexts.at(page));
        painter.drawImage(QRect(QPoint(0, 0), image.size()), image);
    }
    painter.end();
    return bytes;
}

} // namespace papyrion::test
