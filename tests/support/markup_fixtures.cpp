/*
 * Test helpers for building and inspecting marked-up PDFs. textDocument builds pages of Helvetica
 * text through the library's own PdfDocument and PagePainter. renderPage and changedArea turn
 * output into pixels, so a test can find the region an edit touched. newCheckProblems runs qpdf
 * --check on a result and reports only the problems that a plain load-and-save of the source does
 * not already have.
 */
#include "markup_fixtures.h"

#include "pdf/page_painter.h"
#include "pdf/pdf_document.h"
#include "pdf/text_lines.h"
#include "pdf_checks.h"
#include "test_paths.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>

namespace papyrion::test {

namespace {

// The path is returned even when the file cannot be opened, so a failed write shows up later as a
// tool failing on a missing or empty file.
QString writeTemp(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("in.pdf"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace

QByteArray textDocument(const QList<TextPage> &pages)
{
    PdfDocument document = PdfDocument::createEmpty();
    for (int i = 0; i < pages.size(); ++i) {
        const TextPage &wanted = pages[i];
        document.insertBlankPage(i, wanted.width, wanted.height);
        auto page = document.page(i).getObjectHandle();
        // A null offset means no CropBox key is written. Otherwise the box runs from the offset to
        // the full width and height, so only the left and bottom edges are cut.
        if (!wanted.cropOffset.isNull()) {
            page.replaceKey("/CropBox",
                QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                    wanted.cropOffset.x(), wanted.cropOffset.y(), wanted.width, wanted.height)));
        }
        if (wanted.rotation)
            document.setRotation(i, wanted.rotation);
        // The painter is created after the CropBox and rotation are set, so its width and height
        // below describe the page in its final form.
        PagePainter painter(document, i);
        if (wanted.upright) {
            // The displayed frame drawn into the page frame: its origin, then turned back.
            const QSizeF size(painter.width(), painter.height());
            const QPointF origin = toPageFrame(QPointF(0, 0), size, wanted.rotation);
            painter.translate(origin.x(), origin.y());
            painter.rotate(-wanted.rotation);
        }
        painter.setBrush(Qt::black);
        painter.setFont(PdfFont::helvetica, 12);
        for (int line = 0; line < wanted.lines.size(); ++line)
            painter.drawText(QPointF(40, 40 + 20 * line), wanted.lines[line]);
        painter.finish();
    }
    return document.save();
}

QString newCheckProblems(const QByteArray &original, const QByteArray &output)
{
    const QString found = qpdfCheckProblems(output);
    if (found.isEmpty())
        return {};
    // Keeps only WARNING or ERROR lines, with ".pdf" dropped and each run of digits turned into
    // "#". For example, "object 12 0 offset 3456" and "object 7 0 offset 99" both become "object #
    // # offset #" and compare equal.
    auto problems = [](const QString &report) {
        QStringList lines;
        static const QRegularExpression numbers(QStringLiteral("\\d+"));
        for (const QString &line : report.split(u'\n')) {
            if (line.contains(QStringLiteral("WARNING")) || line.contains(QStringLiteral("ERROR")))
                lines << QString(line)
                             .remove(QStringLiteral(".pdf"))
                             .replace(numbers, QStringLiteral("#"));
        }
        return lines;
    };
    // The baseline is the original loaded and saved unchanged by PdfDocument, so problems the
    // library's plain save already causes are not counted against the change under test.
    QStringList baseline = problems(qpdfCheckProblems(PdfDocument::load(original).save()));
    QStringList added;
    if (problems(found).isEmpty())
        return found; // qpdf failed without a warning line: the file is unreadable
    for (const QString &problem : problems(found)) {
        // removeOne cancels one baseline line per match, so a warning that appears twice in the
        // output but once in the baseline is reported once.
        if (!baseline.removeOne(problem))
            added << problem;
    }
    return added.join(u'\n');
}

QImage renderPage(const QByteArray &bytes, int pageIndex, int dpi)
{
    QTemporaryDir dir;
    const QString path = writeTemp(dir, bytes);
    const QString page = QString::number(pageIndex + 1);
    QProcess tool;
    tool.start(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-cropbox"), QStringLiteral("-r"),
            QString::number(dpi), QStringLiteral("-f"), page, QStringLiteral("-l"), page,
            QStringLiteral("-singlefile"), path, dir.filePath(QStringLiteral("out"))});
    // The exit code is not checked: a failed run leaves no out.png, and loading the missing file
    // gives a null image.
    tool.waitForFinished(-1);
    return QImage(dir.filePath(QStringLiteral("out.png")));
}

QRect changedArea(const QImage &before, const QImage &after, int tolerance)
{
    QRect area;
    if (before.size() != after.size())
        return area;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            // Uniting with a 1x1 rect grows the box. Differences at (3,5) and (10,2) give QRect(3,
            // 2, 8, 4). A null rect unites to the other rect, so the first difference starts the
            // box.
            if (!sameColour(before.pixelColor(x, y), after.pixelColor(x, y), tolerance))
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

QByteArray readSharedFixture(const QString &name)
{
    // A missing or unreadable fixture yields an empty array rather than an error.
    QFile file(realWorldFixture(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool sameColour(QColor a, QColor b, int tolerance)
{
    // Alpha is not compared, only red, green and blue.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace papyrion::test
