#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>

namespace papyrion::test {

// One page of a generated fixture: its size in points, its /Rotate, an optional CropBox inset
// (points cut from the left and bottom of the MediaBox) and lines of Helvetica text, one per
// 20 points from the top-left of the visible box.
struct TextPage
{
    double width = 612;
    double height = 792;
    int rotation = 0;
    QPointF cropOffset;
    QStringList lines;
};

// A PDF with the given pages, written by the library's own painter.
QByteArray textDocument(const QList<TextPage> &pages);

// Runs `qpdf --check`; empty when the file is clean, else qpdf's output.
QString qpdfCheckErrors(const QByteArray &bytes);
// The problems `qpdf --check` finds in output that it does not find in the original document
// saved unchanged (so damage a real-world file brings along is not blamed on the change); empty
// when the output adds none. Object numbers and offsets are ignored in the comparison.
QString newCheckProblems(const QByteArray &original, const QByteArray &output);
// `pdftotext -layout` of one page (0-based).
QString pdfText(const QByteArray &bytes, int pageIndex);
// Renders the visible box of one page (0-based) with pdftoppm at the given resolution; null on
// failure.
QImage renderPage(const QByteArray &bytes, int pageIndex, int dpi = 72);
// Reads the bytes of a shared real-world fixture.
QByteArray readSharedFixture(const QString &name);

// True when two colours differ by at most tolerance in each of red, green and blue.
bool sameColour(QColor a, QColor b, int tolerance = 40);

} // namespace papyrion::test
