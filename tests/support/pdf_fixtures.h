#pragma once

#include "pdf/page_index.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPDF;
class QPDFWriter;

namespace papyrion::test {

// One page of a generated PDF. Sizes are points in PDF user space (origin bottom-left).
struct FixturePage
{
    double width = 612; // MediaBox [0 0 width height]
    double height = 792;
    // /Rotate written on the page exactly as given (360 and -90 are allowed); none = no key,
    // so the page inherits FixtureDocument::inheritedRotation if that is set.
    std::optional<int> rotation {};
    // CropBox in PDF user space: x, y are its lower-left corner. A null rect writes no CropBox.
    QRectF cropBox {};
    // Square annotations, each with a normal appearance stream (a red frame and "Note {k}").
    int annotations = 0;
    // One line of Helvetica text near the top-left of the visible box; empty = "Page {n}",
    // n 1-based, so pdftotext can tell the pages apart.
    QString text {};
};

struct FixtureDocument
{
    QList<FixturePage> pages {};
    // When set, the pages hang below an intermediate /Pages node that carries this /Rotate, so
    // pages without their own rotation inherit it through the page tree.
    std::optional<int> inheritedRotation {};
};

// Builds a small, valid PDF in memory with qpdf.
// pdf written to memory with a fixed /ID (the same bytes each run), after configure, when given,
// has set up the writer (encryption...).
QByteArray savedBytes(QPDF &pdf, const std::function<void(QPDFWriter &)> &configure = {});

QByteArray makePdf(const FixtureDocument &document);
QByteArray makePdf(const QList<FixturePage> &pages);
// pageCount US Letter portrait pages reading "Page 1" ... "Page {pageCount}".
QByteArray makePdf(int pageCount);

// The pages at these 0-based indexes, for tables of cases written as plain numbers.
QList<PageIndex> pageIndexes(const QList<int> &indexes);

} // namespace papyrion::test
