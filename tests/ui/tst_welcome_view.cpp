/*
 * Tests the welcome view: its fixed texts, the open button's callback, the feature cards, and the
 * notice about missing outside tools. Before each test function or data row, init makes a fresh
 * temporary folder. installTools fills that folder with small executable scripts, and the folder
 * is passed to a Tools value so those programs count as present. The view is shown and exposed
 * before visibility and geometry are checked, and widgets are found by object name.
 */
#include "widgets/welcome_view.h"

#include "services/tools.h"

#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace papyrion;

// The welcome view: its words, the open button, the feature cards and the tools notice, which
// names what is missing by flag.
class TestWelcomeView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _bin; // PATH, one fresh folder per test

    void installTools(const QStringList &names)
    {
        for (const QString &name : names) {
            QFile file(_bin->filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Each stub script only exits successfully; setPermissions then makes it executable
            // for the owner.
            file.write("#!/bin/sh\nexit 0\n");
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
    }

private Q_SLOTS:
    // Replacing the pointer deletes the last folder, so scripts from one data row can't leak into
    // the next.
    void init() { _bin = std::make_unique<QTemporaryDir>(); }

    void toolsNotice_data()
    {
        QTest::addColumn<QStringList>("tools"); // on PATH
        QTest::addColumn<QString>("line"); // empty: no notice
        QTest::addColumn<QString>("packages");
        // Previews and PNG export are rendered in-process: only OCR needs an outside program.
        QTest::newRow("tesseract present") << QStringList {"tesseract"} << ""
                                           << "";
        QTest::newRow("nothing present") << QStringList {} << "Some features are unavailable: OCR."
                                         << "tesseract";
        QTest::newRow("poppler's tools are not enough")
            << QStringList {"pdftoppm", "pdfunite"} << "Some features are unavailable: OCR."
            << "tesseract";
    }

    void toolsNotice()
    {
        QFETCH(QStringList, tools);
        QFETCH(QString, line);
        QFETCH(QString, packages);
        installTools(tools);
        // The folder is passed only when something was installed; with no tools that first field
        // is an empty QString.
        Tools found({tools.isEmpty() ? QString() : _bin->path(), QString(), {}, {}});

        WelcomeView view(found, {});
        view.resize(1000, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *notice = view.findChild<QWidget *>("toolsNotice");
        // The notice must be visible exactly when a line is expected; that only means something
        // once the view is shown.
        QCOMPARE(notice->isVisible(), !line.isEmpty());
        if (line.isEmpty())
            return;
        QCOMPARE(view.findChild<QLabel *>("toolsNoticeLine")->text(), line);
        auto *hint = view.findChild<QLabel *>("toolsNoticeHint");
        // The hint must match what Tools::installHint builds for the package, and off macOS the
        // apt command is also checked word for word.
        QCOMPARE(hint->text(), Tools::installHint(packages));
        QVERIFY(hint->textInteractionFlags() & Qt::TextSelectableByMouse);
#ifndef Q_OS_MACOS
        QCOMPARE(hint->text(), "Install it with: sudo apt install tesseract-ocr");
#endif
    }

    void wordsAndOpenButton()
    {
        int opened = 0;
        Tools tools;
        // The callback counts how often it runs, so one click must give exactly one call.
        WelcomeView view(tools, [&opened] { ++opened; });
        view.resize(1000, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(
            view.findChild<QWidget *>("welcomeTitle")->accessibleName(), "Welcome to Papyrion");
        QCOMPARE(view.findChild<QLabel *>("welcomeSubtitle")->text(),
            "The professional Swiss army knife for your PDF documents");
        QCOMPARE(view.findChild<QLabel *>("welcomeDropHint")->text(),
            "or drop a PDF anywhere on this window");
        QCOMPARE(
            view.findChild<QLabel *>("welcomeFeaturesHeading")->text(), "Everything you can do");
        auto *open = view.findChild<QPushButton *>("welcomeOpenButton");
        QCOMPARE(open->text(), "Open a PDF");
        open->click();
        QCOMPARE(opened, 1);

        const QList<QWidget *> cards = view.findChildren<QWidget *>("featureCard");
        // findChildren must return the 13 cards in the order the titles list below expects.
        QCOMPARE(cards.size(), 13);
        QStringList titles;
        for (const QWidget *card : cards)
            titles.append(card->accessibleName());
        QCOMPARE(titles,
            QStringList({"Organise pages", "Annotate", "Notes", "Sign", "Stamps", "Forms",
                "Protect", "Watermark", "Compress", "Extract text", "OCR", "Export", "Versions"}));
        QCOMPARE(cards.at(4)->accessibleDescription(),
            "13 rubber stamps: APPROVED, DRAFT, VOID and more.");
        // Rows wrap and stay 12 pixels apart.
        QCOMPARE(cards.at(1)->x() - cards.at(0)->x() - cards.at(0)->width(), 12);
    }
};

QTEST_MAIN(TestWelcomeView)
#include "tst_welcome_view.moc"
