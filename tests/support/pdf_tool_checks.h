#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace papyrion::test {

// What a public command-line tool said about a document.
struct ToolRun
{
    int exitCode = -1;
    QByteArray output; // standard output
    QByteArray errors; // standard error

    QString text() const { return QString::fromUtf8(output); }
};

// Writes `bytes` to a private temporary file and runs `program` with `arguments`, where the
// argument "{pdf}" stands for that file. Fails the running test when the tool cannot start.
ToolRun runOnPdf(const QString &program, const QStringList &arguments, const QByteArray &bytes);

// `qpdf --check` (with the password when one is given): true when qpdf finds no error and no
// warning (exit status 0).
bool qpdfCheckPasses(const QByteArray &bytes, const QString &password = {});

// `qpdf --check` of a document made from `original`: passes like qpdfCheckPasses, or finds only
// the same broken page content that `original` already had (content is kept as it was).
bool qpdfCheckAddsNothing(const QByteArray &bytes, const QByteArray &original);

// The text `pdftotext` reads from the document (UTF-8, its default layout).
QString pdftotext(const QByteArray &bytes);

// One page (1-based) rendered by pdftoppm at `dpi`.
QImage renderPage(const QByteArray &bytes, int pageNumber, int dpi = 72);

// The number of pixels of `image` inside the rectangle that are clearly darker than white.
int darkPixels(const QImage &image, const QRect &area);

} // namespace papyrion::test
