#include "pdf_tool_checks.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace papyrion::test {

ToolRun runOnPdf(const QString &program, const QStringList &arguments, const QByteArray &bytes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("document.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        QTest::qFail("cannot write the temporary document", __FILE__, __LINE__);
        return {};
    }
    file.close();
    QStringList resolved;
    for (const auto &argument : arguments) {
        QString copy = argument;
        resolved.append(copy.replace(QStringLiteral("{pdf}"), path));
    }
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(program, resolved);
    if (!process.waitForFinished(300000)) {
        QTest::qFail(qPrintable(program + QStringLiteral(" did not run")), __FILE__, __LINE__);
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        process.readAllStandardOutput(), process.readAllStandardError()};
}

bool qpdfCheckPasses(const QByteArray &bytes, const QString &password)
{
    QStringList arguments {QStringLiteral("--check")};
    if (!password.isEmpty())
        arguments << QStringLiteral("--password=") + password;
    arguments << QStringLiteral("{pdf}");
    const auto run = runOnPdf(QStringLiteral("qpdf"), arguments, bytes);
    if (run.exitCode != 0)
        qWarning().noquote() << "qpdf --check:" << run.exitCode << run.text() << run.errors;
    return run.exitCode == 0;
}

namespace {

// "WARNING: page object 41 0 stream 42 0 (content, offset 3323): unexpected )" gives
// "(content, offset 3323): unexpected )": object numbers change when a file is rewritten.
QStringList contentWarnings(const ToolRun &run, bool *onlyContent)
{
    static const QRegularExpression content(QStringLiteral(R"(\(content, offset \d+\): .*)"));
    QStringList found;
    *onlyContent = true;
    for (const auto &line : run.text().split(QLatin1Char('\n'))) {
        if (!line.contains(QStringLiteral("WARNING")) && !line.contains(QStringLiteral("ERROR")))
            continue;
        const auto match = content.match(line);
        if (match.hasMatch())
            found << match.captured(0);
        else
            *onlyContent = false;
    }
    found.sort();
    return found;
}

} // namespace

bool qpdfCheckAddsNothing(const QByteArray &bytes, const QByteArray &original)
{
    const auto check = [](const QByteArray &document) {
        return runOnPdf(
            QStringLiteral("qpdf"), {QStringLiteral("--check"), QStringLiteral("{pdf}")}, document);
    };
    const auto run = check(bytes);
    if (run.exitCode == 0)
        return true;
    bool onlyContent = false;
    const QStringList problems = contentWarnings(run, &onlyContent);
    bool originalOnlyContent = false;
    const QStringList inherited = contentWarnings(check(original), &originalOnlyContent);
    if (run.exitCode != 3 || !onlyContent || problems != inherited) {
        qWarning().noquote() << "qpdf --check:" << run.exitCode << run.text() << run.errors;
        return false;
    }
    return true;
}

QString pdftotext(const QByteArray &bytes)
{
    return runOnPdf(
        QStringLiteral("pdftotext"), {QStringLiteral("{pdf}"), QStringLiteral("-")}, bytes)
        .text();
}

QImage renderPage(const QByteArray &bytes, int pageNumber, int dpi)
{
    const QString page = QString::number(pageNumber);
    const auto run = runOnPdf(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
            page, QStringLiteral("-l"), page, QStringLiteral("{pdf}")},
        bytes);
    return QImage::fromData(run.output, "PNG");
}

int darkPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                ++count;
        }
    }
    return count;
}

} // namespace papyrion::test
