#include "markup_fixtures.h"

#include "pdf/page_painter.h"
#include "pdf/pdf_document.h"
#include "test_paths.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>

namespace papyrion::test {

namespace {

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
        const TextPage &spec = pages[i];
        document.insertBlankPage(i, spec.width, spec.height);
        auto page = document.page(i).getObjectHandle();
        if (!spec.cropOffset.isNull()) {
            page.replaceKey("/CropBox",
                QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                    spec.cropOffset.x(), spec.cropOffset.y(), spec.width, spec.height)));
        }
        if (spec.rotation)
            document.setRotation(i, spec.rotation);
        PagePainter painter(document, i);
        painter.setBrush(Qt::black);
        painter.setFont(PdfFont::Helvetica, 12);
        for (int line = 0; line < spec.lines.size(); ++line)
            painter.drawText(QPointF(40, 40 + 20 * line), spec.lines[line]);
        painter.finish();
    }
    return document.save();
}

QString qpdfCheckErrors(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString path = writeTemp(dir, bytes);
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    qpdf.waitForFinished(-1);
    if (qpdf.exitStatus() == QProcess::NormalExit && qpdf.exitCode() == 0)
        return {};
    return QString::fromUtf8(qpdf.readAllStandardOutput() + qpdf.readAllStandardError());
}

QString newCheckProblems(const QByteArray &original, const QByteArray &output)
{
    const QString found = qpdfCheckErrors(output);
    if (found.isEmpty())
        return {};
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
    QStringList baseline = problems(qpdfCheckErrors(PdfDocument::load(original).save()));
    QStringList added;
    if (problems(found).isEmpty())
        return found; // qpdf failed without a warning line: the file is unreadable
    for (const QString &problem : problems(found)) {
        if (!baseline.removeOne(problem))
            added << problem;
    }
    return added.join(u'\n');
}

QString pdfText(const QByteArray &bytes, int pageIndex)
{
    QTemporaryDir dir;
    const QString path = writeTemp(dir, bytes);
    const QString page = QString::number(pageIndex + 1);
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"),
        {QStringLiteral("-layout"), QStringLiteral("-f"), page, QStringLiteral("-l"), page, path,
            QStringLiteral("-")});
    tool.waitForFinished(-1);
    return QString::fromUtf8(tool.readAllStandardOutput());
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
    tool.waitForFinished(-1);
    return QImage(dir.filePath(QStringLiteral("out.png")));
}

QByteArray readSharedFixture(const QString &name)
{
    QFile file(sharedFixture(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool sameColour(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace papyrion::test
