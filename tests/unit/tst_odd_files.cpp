// Files qpdf cannot read that poppler shows: read from the renderer and marked read-only, with
// the engine's reason; pages, text and find work on them; a password is asked only when the
// renderer needs one too.

#include "cli_run.h"
#include "file_bytes.h"
#include "odd_fixtures.h"
#include "pdf_tool_checks.h"

#include "pdf/user_error.h"
#include "services/pdf_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

Q_DECLARE_METATYPE(papyrion::test::OddFile)

class TestOddFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readOnlyFromTheRenderer_data()
    {
        QTest::addColumn<OddFile>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("encrypted attachment only")
            << OddFile::encryptedAttachment << QStringLiteral("password");
        QTest::newRow("RC4, empty user password, long /U")
            << OddFile::emptyPasswordRc4 << QStringLiteral("/U");
        QTest::newRow("page tree loop") << OddFile::pageTreeLoop << QStringLiteral("Loop");
        QTest::newRow("trailer cut off") << OddFile::cutTrailer << QStringLiteral("trailer");
    }

    // qpdf refuses each file (so the fixture is what it claims); the engine then reads the one
    // page poppler draws, says why it is read-only, and needs no password; the command line
    // reports the same and reads and finds its text.
    void readOnlyFromTheRenderer()
    {
        QFETCH(OddFile, kind);
        QFETCH(QString, reason);
        const QByteArray bytes = makeOddPdf(kind);
        QCOMPARE(runOnPdf(QStringLiteral("qpdf"), {"--check", "{pdf}"}, bytes).exitCode, 2);

        QVERIFY(!PdfService::isPasswordProtected(bytes));
        const DocumentInfo info = PdfService::inspect(bytes);
        QVERIFY(info.readOnly());
        QVERIFY2(info.readOnlyReason->contains(reason), qPrintable(*info.readOnlyReason));
        QCOMPARE(info.pageCount, 1);
        QCOMPARE(info.pages.size(), 1);
        QVERIFY(info.pages.first().width > 0);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("odd.pdf"));
        writeAll(path, bytes);
        const CliRun described = runCli({"info", path});
        QVERIFY2(described.exitCode == 0, qPrintable(described.err));
        const QJsonObject json = QJsonDocument::fromJson(described.out).object();
        QCOMPARE(json.value("pageCount").toInt(), 1);
        QCOMPARE(json.value("readOnly").toBool(), true);
        QCOMPARE(json.value("reason").toString(), *info.readOnlyReason);

        const CliRun text = runCli({"text", path});
        QVERIFY2(text.exitCode == 0, qPrintable(text.err));
        QVERIFY(text.outText().contains(oddPageText()));
        const CliRun found = runCli({"find", path, oddPageText()});
        QVERIFY2(found.exitCode == 0, qPrintable(found.err));
        const QJsonArray pages
            = QJsonDocument::fromJson(found.out).object().value("pages").toArray();
        QCOMPARE(pages.size(), 1);
    }

    // A damaged file that needs a password: asked for, refused when wrong, and read-only once
    // given.
    void damagedAndProtected()
    {
        const QByteArray bytes = makeOddPdf(OddFile::passwordRc4);
        QVERIFY(PdfService::isPasswordProtected(bytes));
        try {
            PdfService::inspect(bytes, "wrong");
            QFAIL("a wrong password opened the document");
        } catch (const PasswordFailure &failure) {
            QVERIFY(failure.passwordGiven());
        }
        try {
            PdfService::inspect(bytes);
            QFAIL("the document opened without its password");
        } catch (const PasswordFailure &failure) {
            QVERIFY(!failure.passwordGiven());
        }
        const DocumentInfo info = PdfService::inspect(bytes, oddPassword());
        QVERIFY(info.readOnly());
        QCOMPARE(info.pageCount, 1);
    }

    // Bytes neither can read keep the engine's words.
    void unreadableKeepsTheEngineReason()
    {
        QVERIFY_THROWS_EXCEPTION(UserError, PdfService::inspect("%PDF-1.4\nnot a document"));
        try {
            PdfService::inspect("%PDF-1.4\nnot a document");
        } catch (const UserError &error) {
            QVERIFY2(error.message().startsWith("The document could not be read: "),
                qPrintable(error.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestOddFiles)
#include "tst_odd_files.moc"
