/*
 * redPages gives pages with one annotation each, whose red frame makes their previews red; hasRed
 * scans every pixel and stops at the first with strong red and weak green and blue.
 */
#include "preview_fixtures.h"

#include "pdf_fixtures.h"

#include <QColor>

namespace papyrion::test {

QByteArray redPages(int count)
{
    QList<FixturePage> pages(count);
    for (FixturePage &page : pages)
        page.annotations = 1;
    return makePdf(pages);
}

bool hasRed(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                return true;
        }
    }
    return false;
}

} // namespace papyrion::test
