#pragma once

#include "pdf/page_info.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace papyrion {

class PdfDocument;

// Operations on document bytes through the PDF library. Each is a pure function of its inputs:
// it loads its own copy, never changes the input bytes and keeps no state, so any number may run
// at once on different threads. Page indexes are 0-based; messages show 1-based page numbers.
// Failures throw UserError with the user's sentence (or the PDF library's own words when a
// document cannot be loaded or saved). Nothing is saved when an operation fails part way.
class PdfService
{
public:
    // Inspection and page operations.
    static DocumentInfo inspect(const QByteArray &bytes);
    static bool isPasswordProtected(const QByteArray &bytes);
    // The library merge: every page is redrawn, so annotations and form fields are flattened.
    static QByteArray mergeBytes(const QList<QByteArray> &documents);
    static QByteArray extractPages(const QByteArray &bytes, const QList<int> &indexes);
    static QByteArray deletePages(const QByteArray &bytes, const QList<int> &indexes);
    // Inserts a blank page of the same size after the page at index.
    static QByteArray insertBlankPage(const QByteArray &bytes, int index);
    static QByteArray rotatePage(const QByteArray &bytes, int index);
    static QByteArray rotateAllPages(const QByteArray &bytes);
    static QByteArray rotatePages(const QByteArray &bytes, const QList<int> &indexes, bool clockwise);

    // Markup, notes and stamps.

    // Document transforms and forms.

    // Throws "Page {n} does not exist (the document has {count})." unless 0 <= index < count.
    static void _checkPageIndex(PdfDocument &document, int index);
    // One step round 0 → 90 → 180 → 270 → 0, clockwise or back.
    static int _nextRotation(int rotation, bool clockwise = true);
};

} // namespace papyrion
