/*
 * Runs the command-line PDF tools on byte arrays and parses what they print. TemporaryPdf writes
 * the bytes to a file inside its own temporary directory for as long as the object lives. runTool
 * starts a program, waits for it, and collects its output. qpdfCheckProblems, pageTexts and
 * pdfinfoPages build on it for qpdf --check, pdftotext and pdfinfo.
 */
#include "pdf_checks.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace papyrion::test {

namespace {

// Holds bytes in a file for as long as it lives.
class TemporaryPdf
{
public:
    // _path can use _dir here because _dir is declared first and so is constructed first. A failed
    // write is ignored and leaves an empty or missing file.
    explicit TemporaryPdf(const QByteArray &bytes)
        : _path(_dir.filePath(QStringLiteral("document.pdf")))
    {
        QFile file(_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    QString path() const { return _path; }

private:
    QTemporaryDir _dir;
    QString _path;
};

} // namespace

ToolRun runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    // Both waits block with no time limit. If the program cannot start, the run is returned as
    // ToolRun default-constructs it.
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1))
        return run;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // A crash keeps the default exit code rather than whatever exitCode() would report.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

QString qpdfCheckProblems(const QByteArray &pdf)
{
    const TemporaryPdf file(pdf);
    const ToolRun run = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file.path()});
    // Only exit 0 passes, so qpdf's warnings exit (3) is also reported, with both output streams
    // included.
    if (run.exitCode == 0)
        return {};
    return QStringLiteral("qpdf --check exit %1: %2 %3")
        .arg(run.exitCode)
        .arg(QString::fromUtf8(run.out), QString::fromUtf8(run.err));
}

QStringList pageTexts(const QByteArray &pdf)
{
    const TemporaryPdf file(pdf);
    const ToolRun run = runTool(QStringLiteral("pdftotext"), {file.path(), QStringLiteral("-")});
    if (run.exitCode != 0)
        return {};
    // pdftotext ends every page with a form feed.
    QStringList pages = QString::fromUtf8(run.out).split(QLatin1Char('\f'));
    // Splitting "Page 1\n\f" gives "Page 1\n" and a trailing empty piece. Removing that piece and
    // simplifying leaves ["Page 1"].
    pages.removeLast();
    for (QString &page : pages)
        page = page.simplified();
    return pages;
}

QList<PageInfo> pdfinfoPages(const QString &path, int first, int last)
{
    const ToolRun run = runTool(QStringLiteral("pdfinfo"),
        {QStringLiteral("-f"), QString::number(first), QStringLiteral("-l"), QString::number(last),
            path});
    if (run.exitCode != 0)
        return {};
    static const QRegularExpression size(
        QStringLiteral(R"(^Page\s+(\d+) size:\s+([\d.]+) x ([\d.]+) pts)"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression rotation(
        QStringLiteral(R"(^Page\s+(\d+) rot:\s+(-?\d+))"), QRegularExpression::MultilineOption);
    const QString text = QString::fromUtf8(run.out);
    // One default entry per requested page. A page that pdfinfo does not report keeps its
    // defaults.
    QList<PageInfo> pages(last - first + 1);
    for (auto it = size.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // A line such as "Page 3 size: 612 x 792 pts" fills entry 3 - first. Page numbers outside
        // first..last are dropped.
        const qsizetype index = match.captured(1).toInt() - first;
        if (index >= 0 && index < pages.size()) {
            pages[index].width = match.captured(2).toDouble();
            pages[index].height = match.captured(3).toDouble();
        }
    }
    for (auto it = rotation.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const qsizetype index = match.captured(1).toInt() - first;
        if (index >= 0 && index < pages.size())
            pages[index].rotation = match.captured(2).toInt();
    }
    return pages;
}

QString rectText(const QRectF &rect)
{
    // QRectF(10, 20, 30, 40) becomes "10,20 30x40".
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

} // namespace papyrion::test
