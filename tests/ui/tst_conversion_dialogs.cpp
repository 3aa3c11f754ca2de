// The dialogs of the conversion commands: the OCR options (language names, the language chosen at
// start, the DPI steps, what is answered) and the text view (its counts, the text, Copy, Close).

#include "editor_host.h"

#include "widgets/app_toast.h"
#include "widgets/ocr_dialog.h"
#include "widgets/text_view_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace papyrion;
using namespace papyrion::test;

namespace {

// Looks up a named child of the given type and ends the whole run with qFatal when it is missing,
// so callers never get a null pointer.
template<typename Widget> Widget *child(QWidget *dialog, const QString &name)
{
    auto *found = dialog->findChild<Widget *>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

// open() shows the dialog window-modally and returns at once; the wait answers false if the dialog
// never becomes the active window.
bool shown(QDialog *dialog)
{
    dialog->open();
    return QTest::qWaitForWindowActive(dialog);
}

// Collects the display text of every row in order, to compare with the expected language names.
QStringList shownNames(QComboBox *box)
{
    QStringList names;
    for (int row = 0; row < box->count(); ++row)
        names.append(box->itemText(row));
    return names;
}

} // namespace

class TestConversionDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Closing a dialog must not end the application between tests, since each test opens and
    // closes its own dialog windows.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    // Copy in the text view raises a toast; dismissing after each test keeps one test's toasts out
    // of the next.
    void cleanup() { AppToast::dismissAll(); }

    // ---- OCR options ----

    void ocrLanguages_data()
    {
        // Codes are what the dialog is given, names what the combo box shows for them, unknown
        // codes shown as they are; initial is the code selected at start, eng wherever it is
        // offered, otherwise the first code.
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("initial");
        QTest::newRow("eng offered later")
            << QStringList {"osd", "spa", "eng"}
            << QStringList {"Orientation detection", "Spanish", "English"} << "eng";
        QTest::newRow("no eng: the first")
            << QStringList {"deu", "fra"} << QStringList {"German", "French"} << "deu";
        QTest::newRow("the whole table")
            << QStringList {"ita", "por", "nld", "cat", "eng"}
            << QStringList {"Italian", "Portuguese", "Dutch", "Catalan", "English"} << "eng";
        QTest::newRow("unknown codes as they are")
            << QStringList {"chi_sim", "frk"} << QStringList {"chi_sim", "frk"} << "chi_sim";
    }

    void ocrLanguages()
    {
        QFETCH(QStringList, codes);
        QFETCH(QStringList, names);
        QFETCH(QString, initial);
        OcrDialog dialog(codes);
        QVERIFY(shown(&dialog));
        QCOMPARE(dialog.windowTitle(), "Recognise text (OCR)");
        auto *language = child<QComboBox>(&dialog, "languageField");
        QCOMPARE(shownNames(language), names);
        QCOMPARE(language->currentData().toString(), initial);

        // The last entry, chosen, is answered with the DPI at its start.
        language->setCurrentIndex(language->count() - 1);
        child<QPushButton>(&dialog, "recogniseButton")->click();
        // QDialog::result() is named explicitly because the dialog's own result() returns the
        // answer, an optional OcrOptions.
        QCOMPARE(dialog.QDialog::result(), int(QDialog::Accepted));
        QCOMPARE(*dialog.result(), (OcrOptions {codes.last(), 200}));
    }

    void ocrDpiSteps_data()
    {
        // The DPI moves in steps of 40 between 120 and 400, starting from 200: one Right gives
        // 240, one Left 160, Home 120, End 400; PageUp moves a single step too, and keys past the
        // lowest stay at 120.
        QTest::addColumn<QList<int>>("keys"); // pressed on the slider
        QTest::addColumn<int>("dpi");
        QTest::newRow("start") << QList<int> {} << 200;
        QTest::newRow("one step up") << QList<int> {Qt::Key_Right} << 240;
        QTest::newRow("one step down") << QList<int> {Qt::Key_Left} << 160;
        QTest::newRow("lowest") << QList<int> {Qt::Key_Home} << 120;
        QTest::newRow("highest") << QList<int> {Qt::Key_End} << 400;
        QTest::newRow("not below the lowest")
            << QList<int> {Qt::Key_Home, Qt::Key_Left, Qt::Key_PageDown} << 120;
        QTest::newRow("page step is one step") << QList<int> {Qt::Key_PageUp} << 240;
    }

    void ocrDpiSteps()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, dpi);
        OcrDialog dialog({"eng"});
        QVERIFY(shown(&dialog));
        auto *slider = child<QSlider>(&dialog, "dpiSlider");
        for (int key : keys)
            QTest::keyClick(slider, Qt::Key(key));
        // The same value shows in two labels, once after a prefix and once alone, while the note
        // stays the same.
        const QString label = QStringLiteral("%1 DPI").arg(dpi);
        QCOMPARE(child<QLabel>(&dialog, "qualityLine")->text(), "Render quality: " + label);
        QCOMPARE(child<QLabel>(&dialog, "dpiValue")->text(), label);
        QCOMPARE(child<QLabel>(&dialog, "dpiNote")->text(),
            "Higher DPI reads small print better and takes longer.");
        child<QPushButton>(&dialog, "recogniseButton")->click();
        // The answer carries the DPI the labels show.
        QCOMPARE(dialog.result()->dpi, dpi);
    }

    void ocrCancelledAnswersNothing()
    {
        OcrDialog dialog({"eng", "spa"});
        QVERIFY(shown(&dialog));
        // The slider is moved before cancelling, so the test shows that a cancel drops even a
        // changed setting.
        QTest::keyClick(child<QSlider>(&dialog, "dpiSlider"), Qt::Key_End);
        child<QPushButton>(&dialog, "cancelButton")->click();
        QCOMPARE(dialog.QDialog::result(), int(QDialog::Rejected));
        // A rejected dialog answers an empty optional.
        QVERIFY(!dialog.result());
    }

    // ---- Text view ----

    void textCounts_data()
    {
        // Words are runs of non-white-space; characters are all UTF-16 units, white space
        // included: "one\n\ntwo\t three \r\nfour" has 3+2+3+1+1+5+1+2+4 = 22 characters and 4
        // words.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("empty") << ""
                               << "0 words · 0 characters";
        QTest::newRow("blank") << " \n\t "
                               << "0 words · 4 characters";
        QTest::newRow("blanks around two words") << "  two words  "
                                                 << "2 words · 13 characters";
        QTest::newRow("runs of white space") << "one\n\ntwo\t three \r\nfour"
                                             << "4 words · 22 characters";
        // Characters are UTF-16 code units: the emoji counts twice.
        QTest::newRow("outside the basic plane")
            << QString::fromUtf8("caf\u00e9 \U0001F600") << "2 words · 7 characters";
    }

    void textCounts()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        // countsLine is checked on its own and then as the label the dialog builds from the same
        // text.
        QCOMPARE(TextViewDialog::countsLine(text), line);
        TextViewDialog dialog("Extracted text", text);
        QCOMPARE(child<QLabel>(&dialog, "countsLine")->text(), line);
    }

    void textShownWholeAndSelectable()
    {
        // The blank line in the middle must survive into the view unchanged.
        const QString text = "First line\nSecond line with more words\n\nLast";
        TextViewDialog dialog("Recognised text (OCR)", text);
        QVERIFY(shown(&dialog));
        QCOMPARE(dialog.windowTitle(), "Recognised text (OCR)");
        auto *view = child<QPlainTextEdit>(&dialog, "textView");
        QCOMPARE(view->toPlainText(), text);
        QVERIFY(view->isReadOnly());
        QVERIFY(view->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        view->selectAll();
        // selectedText turns each newline into a paragraph separator, one unit for one, so its
        // length still equals text.size().
        QCOMPARE(view->textCursor().selectedText().size(), text.size());
    }

    void copyKeepsTheDialogOpen()
    {
        // The dialog is parented to the host's editor, and the copy toast is looked for in the
        // host's window.
        EditorHost host;
        const QString text = "  Copied\nwhole  ";
        // Close hides the dialog without destroying it, so the test deletes it at the end.
        auto *dialog = new TextViewDialog("Extracted text", text, host.editor);
        QVERIFY(shown(dialog));
        // The clipboard is cleared first so the comparison proves the copy, leading and trailing
        // spaces kept.
        QApplication::clipboard()->clear();
        child<QPushButton>(dialog, "copyButton")->click();
        QCOMPARE(QApplication::clipboard()->text(), text);
        QVERIFY(dialog->isVisible());
        QCOMPARE(toastsIn(host.window), QStringList {"Success. Text copied to the clipboard"});

        child<QPushButton>(dialog, "closeButton")->click();
        QVERIFY(!dialog->isVisible());
        delete dialog;
    }
};

QTEST_MAIN(TestConversionDialogs)
#include "tst_conversion_dialogs.moc"
