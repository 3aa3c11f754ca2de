#pragma once

#include "pdf/page_info.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace papyrion::test {

// The public PDF tools (qpdf, pdftotext, pdfinfo), run as child processes with an argument list.
// Each helper writes the bytes to a file in its own temporary folder and removes it afterwards.

struct ToolRun
{
    int exitCode = -1; // -1 when the program could not be started or crashed
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QString &program, const QStringList &arguments);

// What `qpdf --check` says when the file is not clean (exit code not 0); empty when it is clean.
QString qpdfCheckProblems(const QByteArray &pdf);

// The text pdftotext reads on every page, one entry per page, white space simplified.
QStringList pageTexts(const QByteArray &pdf);

// pdfinfo's view of pages first..last (1-based) of a file: the page size it prints (the CropBox,
// unrotated, in points) and the rotation. Empty when pdfinfo fails.
QList<PageInfo> pdfinfoPages(const QString &path, int first, int last);

// rect as "x,y widthxheight", for the message of a failed comparison.
QString rectText(const QRectF &rect);

} // namespace papyrion::test
