/*
 * Runs command-line PDF tools on bytes held in memory and reads back what they report. runOnPdf
 * writes the bytes to a file in a temporary folder, puts that path wherever "{pdf}" appears, and
 * hands over to runTool; the qpdf check, the plain-text read and the word-box read all go through
 * it. darkPixels counts dark pixels of a rendered image.
 */
#include "pdf_tool_checks.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace papyrion::test {

ToolRun runOnPdf(const QString &program, const QStringList &arguments, const QByteArray &bytes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("document.pdf"));
    QFile file(path);
    // A failed write returns a default ToolRun, so exitCode is -1, as for a program that could not
    // start.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    QStringList resolved;
    for (const auto &argument : arguments)
        resolved.append(argument == QStringLiteral("{pdf}") ? path : argument);
    // The temporary folder is removed only when this function returns, after runTool has finished
    // with the file.
    return runTool(program, resolved);
}

bool qpdfCheckPasses(const QByteArray &bytes, const QString &password)
{
    const auto run = runOnPdf(QStringLiteral("qpdf"),
        {QStringLiteral("--check"), QStringLiteral("--password=") + password,
            QStringLiteral("{pdf}")},
        bytes);
    // Logs qpdf's exit code and output so a failing test shows what qpdf reported.
    if (run.exitCode != 0)
        qWarning().noquote() << "qpdf --check:" << run.exitCode << run.out << run.err;
    return run.exitCode == 0;
}

QString pdftotext(const QByteArray &bytes)
{
    // The output file "-" makes pdftotext write to standard output.
    return QString::fromUtf8(
        runOnPdf(QStringLiteral("pdftotext"), {QStringLiteral("{pdf}"), QStringLiteral("-")}, bytes)
            .out);
}

QList<ToolWord> pdftotextWords(const QByteArray &bytes)
{
    const QString html = QString::fromUtf8(runOnPdf(QStringLiteral("pdftotext"),
        {QStringLiteral("-bbox"), QStringLiteral("-cropbox"), QStringLiteral("{pdf}"),
            QStringLiteral("-")},
        bytes)
                                               .out);
    // Matches only words whose attributes come in the order xMin, yMin, xMax, yMax; the two
    // corners become the top-left and bottom-right of the box.
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<ToolWord> words;
    // Chunk 0 is everything before the first page and is skipped; chunk p holds page p - 1.
    const QStringList pages = html.split(QStringLiteral("<page "));
    for (qsizetype p = 1; p < pages.size(); ++p) {
        for (const auto &m : word.globalMatch(pages.at(p))) {
            words.append(ToolWord {int(p - 1), m.captured(5),
                QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                    QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
        }
    }
    return words;
}

int darkPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    // Clipped to the image, so parts of area outside it count nothing; both edges of the rectangle
    // are included.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // A grey value below 128, the darker half of the scale, counts as dark.
            if (qGray(image.pixel(x, y)) < 128)
                ++count;
        }
    }
    return count;
}

} // namespace papyrion::test
