#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>

namespace papyrion::test {

// One page of a generated fixture: its MediaBox size in points, its /Rotate, an optional CropBox
// inset (points cut from the left and bottom of the MediaBox) and lines of 12-point Helvetica
// text, line i with its baseline starting at (40, 40 + 20 i) from the top-left of the visible box.
// With upright, the lines are placed and read that way on the page as displayed (turned by its
// rotation), as on a scanned landscape page; otherwise in the page's unrotated frame.
struct TextPage
{
    double width = 612;
    double height = 792;
    int rotation = 0;
    QPointF cropOffset {};
    QStringList lines {};
    bool upright = false;
};

// A PDF with the given pages, its text drawn by the library's own painter.
QByteArray textDocument(const QList<TextPage> &pages);

// The problems `qpdf --check` finds in output that it does not find in the original document
// saved unchanged (so damage a real-world file brings along is not blamed on the change); empty
// when the output adds none. Object numbers and offsets are ignored in the comparison.
QString newCheckProblems(const QByteArray &original, const QByteArray &output);
// Renders the visible box of one page (0-based) with pdftoppm at the given resolution; null on
// failure.
QImage renderPage(const QByteArray &bytes, int pageIndex, int dpi = 72);
// The bounding box of the pixels that differ (by more than tolerance in a channel) between two
// renderings of the same size; null when none differ.
QRect changedArea(const QImage &before, const QImage &after, int tolerance = 40);
// Reads the bytes of a shared real-world fixture.
QByteArray readSharedFixture(const QString &name);

// True when two colours differ by at most tolerance in each of red, green and blue.
bool sameColour(QColor a, QColor b, int tolerance = 40);

} // namespace papyrion::test
