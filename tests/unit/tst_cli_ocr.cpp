// papyrion-cli ocr, run as the real executable with the real tesseract (the pages are rendered
// in-process): the text on standard output, the progress on standard error, and wrong usage.
#include "cli_run.h"
#include "scan_fixtures.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion::test;

namespace { } // namespace

class TestCliOcr : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString scan;

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty())
            QSKIP("tesseract is not installed");
        scan = dir.filePath("scan.pdf");
        QFile file(scan);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(scannedPdf({"Harbour report", "Final summary"}));
    }

    void textOutProgressErr_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("defaults") << QStringList {};
        QTest::newRow("language and DPI") << QStringList {"--lang", "eng", "--dpi", "150"};
    }

    void textOutProgressErr()
    {
        QFETCH(QStringList, options);
        const CliRun run = runCli(QStringList {"ocr", scan} + options);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(
            run.outText(), "--- Page 1 ---\nHarbour report\n\n--- Page 2 ---\nFinal summary\n");
        QCOMPARE(run.err, "Read page 1 of 2\nRead page 2 of 2\n");
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        QTest::newRow("DPI not a number") << QStringList {"ocr", "IN", "--dpi", "high"} << 2
                                          << "usage: papyrion-cli ocr IN [--lang L] [--dpi N]\n";
        QTest::newRow("no input") << QStringList {"ocr"} << 2
                                  << "usage: papyrion-cli ocr IN [--lang L] [--dpi N]\n";
        QTest::newRow("language not installed")
            << QStringList {"ocr", "IN", "--lang", "qqq"} << 1 << "tesseract failed: ";
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        arguments.replaceInStrings(QStringLiteral("IN"), scan);
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.startsWith(err), qPrintable(run.err));
        QCOMPARE(run.outText(), QString());
    }
};

QTEST_MAIN(TestCliOcr)
#include "tst_cli_ocr.moc"
