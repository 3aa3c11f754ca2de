// papyrion-cli text and find on pages built to explode, run as the real executable: they give
// the page up within its bounds, go on with the next, name it on standard error and exit 0, and
// the process never grows past a few hundred megabytes.
#include "cli_run.h"
#include "complex_page_fixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

using namespace papyrion::test;

namespace {

// The largest peak resident size of the children this process has waited for, in bytes.
qint64 childrenPeakBytes()
{
    struct rusage usage
    {
    };
    getrusage(RUSAGE_CHILDREN, &usage);
    return qint64(usage.ru_maxrss) * 1024; // kilobytes on Linux
}

} // namespace

class TestCliPageBounds : public QObject
{
    Q_OBJECT

    QTemporaryDir _dir;

    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return file.fileName();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QVERIFY(!write("laughs.pdf", makeLaughsPdf()).isEmpty());
        QVERIFY(!write("content-bomb.pdf", makeContentBombPdf()).isEmpty());
        QVERIFY(QFile(_dir.filePath("laughs.pdf")).size() < 16 * 1024);
        QVERIFY(QFile(_dir.filePath("content-bomb.pdf")).size() < 1024 * 1024);
    }

    void skipsTheExplodingPage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("command");
        for (const QString &file :
            {QStringLiteral("laughs.pdf"), QStringLiteral("content-bomb.pdf")}) {
            for (const QString &command : {QStringLiteral("text"), QStringLiteral("find")})
                QTest::addRow("%s %s", qPrintable(command), qPrintable(file)) << file << command;
        }
    }

    void skipsTheExplodingPage()
    {
        QFETCH(QString, file);
        QFETCH(QString, command);
        QStringList arguments {command, _dir.filePath(file)};
        if (command == "find")
            arguments << "Page";
        QElapsedTimer timer;
        timer.start();
        const CliRun run = runCli(arguments);
        const qint64 elapsed = timer.elapsed();

        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err.trimmed(), "Page 2 is too complex to read in full and was skipped.");
        if (command == "text") {
            const QStringList pages = run.outText().split('\f');
            QCOMPARE(pages.size(), 3);
            QCOMPARE(pages[0].trimmed(), "Page 1");
            QCOMPARE(pages[1].trimmed(), QString());
            QCOMPARE(pages[2].trimmed(), "Page 3");
        } else {
            const QJsonObject found = QJsonDocument::fromJson(run.out).object();
            QList<int> pages;
            for (const QJsonValue &page : found.value("pages").toArray())
                pages << page.toObject().value("page").toInt();
            QCOMPARE(pages, QList<int>({1, 3}));
        }
        // The time bound is ten seconds a page: what is left covers a machine that is busy.
        QVERIFY2(elapsed < 25000, qPrintable(QString::number(elapsed)));
#ifndef __SANITIZE_ADDRESS__
        // Under the address sanitizer the resident size holds its shadow and quarantine too.
        QVERIFY2(childrenPeakBytes() < qint64(512) << 20,
            qPrintable(QString::number(childrenPeakBytes() >> 20) + " MB"));
#endif
    }
};

QTEST_GUILESS_MAIN(TestCliPageBounds)
#include "tst_cli_page_bounds.moc"
