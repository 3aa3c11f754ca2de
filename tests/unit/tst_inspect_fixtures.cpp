/*
 * Runs PdfService::inspect over every PDF in the real-world fixture folder and checks its reading
 * against poppler's pdfinfo. The data function makes one row per fixture file and skips one
 * damaged file that poppler and qpdf read differently. The test function reads the file's bytes. A
 * password-protected file is checked only for a proper refusal. Any other file is compared page by
 * page: count, width and height within a small tolerance, and rotation.
 */
#include "pdf_checks.h"
#include "test_paths.h"

#include "pdf/user_error.h"
#include "services/pdf_service.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// pdfinfo prints sizes with six significant digits.
constexpr double sizeTolerance = 0.01;

// Returns -1 when pdfinfo's output has no "Pages:" line, for example when the tool could not read
// the file, so the comparison with our count fails visibly.
int pdfinfoPageCount(const QString &path)
{
    const ToolRun run = runTool(QStringLiteral("pdfinfo"), {path});
    // Static, so the pattern is compiled once for all rows. MultilineOption lets ^ match at the
    // start of any output line, not just the first.
    static const QRegularExpression pages(
        QStringLiteral(R"(^Pages:\s+(\d+))"), QRegularExpression::MultilineOption);
    const auto match = pages.match(QString::fromUtf8(run.out));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

// Our reading of every real-world fixture agrees with poppler's: page count, and each page's
// visible size (unrotated) and rotation.
class TestInspectFixtures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void agreesWithPdfinfo_data()
    {
        QTest::addColumn<QString>("path");

        const QDir folder(realWorldFixture(QString()));
        const QStringList names = folder.entryList({QStringLiteral("*.pdf")}, QDir::Files);
        // Guards against an empty or misplaced fixture folder, which would otherwise give zero
        // rows and a test that passes without checking anything.
        QVERIFY(names.size() > 20);
        for (const QString &name : names) {
            // poppler recovers four pages from this one where qpdf finds none.
            if (name == QLatin1String("damaged_xref_4p.pdf"))
                continue;
            // The file name is the row tag, so a failure names the fixture.
            QTest::newRow(qPrintable(name)) << folder.filePath(name);
        }
    }

    void agreesWithPdfinfo()
    {
        QFETCH(QString, path);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();

        // For a protected file, inspect must throw a UserError whose message mentions "password"
        // and ends with a full stop. No sizes are compared for such files.
        if (PdfService::isPasswordProtected(bytes)) {
            try {
                PdfService::inspect(bytes);
                QFAIL("a document that needs a password was read without one");
            } catch (const UserError &error) {
                QVERIFY2(error.message().contains(QLatin1String("password")),
                    qPrintable(error.message()));
                QVERIFY(error.message().endsWith(QLatin1Char('.')));
            }
            return;
        }

        const DocumentInfo info = PdfService::inspect(bytes);
        QCOMPARE(info.pageCount, pdfinfoPageCount(path));
        QCOMPARE(info.pages.size(), info.pageCount);
        const QList<PageInfo> poppler = pdfinfoPages(path, 1, info.pageCount);
        // Both lists must hold pageCount entries before the loop indexes them with the same i.
        QCOMPARE(poppler.size(), info.pageCount);
        for (int i = 0; i < info.pageCount; ++i) {
            const PageInfo &ours = info.pages.at(i);
            const PageInfo &theirs = poppler.at(i);
            // Built for every page so that any of the three checks below prints both readings,
            // e.g. "page 2: ours 612x792@90, pdfinfo 612x792@0".
            const QString where = QStringLiteral("page %1: ours %2x%3@%4, pdfinfo %5x%6@%7")
                                      .arg(i + 1)
                                      .arg(ours.width)
                                      .arg(ours.height)
                                      .arg(ours.rotation)
                                      .arg(theirs.width)
                                      .arg(theirs.height)
                                      .arg(theirs.rotation);
            // With the 0.01 tolerance, 595.276 against pdfinfo's 595.28 passes, while a page off
            // by a whole point fails.
            QVERIFY2(std::fabs(ours.width - theirs.width) <= sizeTolerance, qPrintable(where));
            QVERIFY2(std::fabs(ours.height - theirs.height) <= sizeTolerance, qPrintable(where));
            QVERIFY2(ours.rotation == theirs.rotation, qPrintable(where));
        }
    }
};

QTEST_GUILESS_MAIN(TestInspectFixtures)
#include "tst_inspect_fixtures.moc"
