#pragma once

#include "pdf_checks.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace papyrion::test {

// Writes `bytes` to a private temporary file and runs `program` with `arguments`, where the
// argument "{pdf}" stands for that file.
ToolRun runOnPdf(const QString &program, const QStringList &arguments, const QByteArray &bytes);

// `qpdf --check` with a password: true when qpdf finds no error and no warning (exit status 0).
bool qpdfCheckPasses(const QByteArray &bytes, const QString &password);

// The whole text `pdftotext` reads from the document (UTF-8, its default layout, pages ended by
// form feeds).
QString pdftotext(const QByteArray &bytes);

// A word as `pdftotext -bbox -cropbox` reads it: its page (0-based), its text and its box in
// points, in the page's visible box as displayed (turned by its rotation), from the top-left.
struct ToolWord
{
    int page = 0;
    QString text;
    QRectF box;
};
// Every word of every page, in pdftotext's reading order.
QList<ToolWord> pdftotextWords(const QByteArray &bytes);

// The number of pixels of `image` inside the rectangle that are clearly darker than white.
int darkPixels(const QImage &image, const QRect &area);

} // namespace papyrion::test
