// The option dialogs of the document commands: what they check before they answer, what they
// start from, and what they answer.

#include "services/form_field_info.h"
#include "widgets/form_dialog.h"
#include "widgets/note_dialog.h"
#include "widgets/password_dialog.h"
#include "widgets/watermark_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <memory>

using namespace papyrion;

namespace {

// Finds a named child of the given type or stops the run with qFatal, so no test step works on a
// null widget.
template<typename Widget> Widget *child(QWidget *dialog, const QString &name)
{
    auto *found = dialog->findChild<Widget *>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

// Opens the dialog without blocking and waits until it is the active window, so focus checks are
// meaningful.
bool shown(QDialog *dialog)
{
    dialog->open();
    return QTest::qWaitForWindowActive(dialog);
}

// Replaces the whole text as a user would: focus, select all, one Backspace to delete the
// selection, then type the new text key by key.
void retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// Builds a field description whose label comes from its key, e.g. key "gdpr" gives "Label of
// gdpr", which the checkbox test reads back.
FormFieldInfo field(const QString &key, FormFieldKind kind, bool readOnly)
{
    FormFieldInfo info;
    info.key = key;
    info.label = QStringLiteral("Label of ") + key;
    info.kind = kind;
    info.readOnly = readOnly;
    return info;
}

FormFieldInfo textField(const QString &key, const QString &text, bool readOnly = false)
{
    // Text fields carry their stored value in text.
    FormFieldInfo info = field(key, FormFieldKind::text, readOnly);
    info.text = text;
    return info;
}

FormFieldInfo checkField(const QString &key, bool checked, bool readOnly = false)
{
    // Checkbox fields carry their stored state in checked.
    FormFieldInfo info = field(key, FormFieldKind::checkBox, readOnly);
    info.checked = checked;
    return info;
}

FormFieldInfo comboField(
    const QString &key, const QString &text, const QStringList &options, bool readOnly = false)
{
    // Combo fields keep the stored choice in text, which need not be one of the options.
    FormFieldInfo info = field(key, FormFieldKind::combo, readOnly);
    info.text = text;
    info.options = options;
    return info;
}

} // namespace

class TestDocumentDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each dialog is a top-level window; closing it must not quit the application before the next
    // test.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // ---- Password ----

    void passwordRules_data()
    {
        // Length is judged on the first field alone and first: "repeat missing" has six characters
        // and an empty repeat, so it gets the mismatch message, not the length one.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("error"); // empty: the dialog answers

        QTest::newRow("empty") << ""
                               << ""
                               << "Use at least 6 characters.";
        QTest::newRow("five characters") << "abcde"
                                         << "abcde"
                                         << "Use at least 6 characters.";
        QTest::newRow("five and spaces around are not trimmed") << " abc "
                                                                << " abc "
                                                                << "Use at least 6 characters.";
        QTest::newRow("different repeat") << "secret"
                                          << "secreT"
                                          << "The two passwords do not match.";
        QTest::newRow("repeat missing") << "secret"
                                        << ""
                                        << "The two passwords do not match.";
        QTest::newRow("six matching") << "secret"
                                      << "secret"
                                      << "";
        // Spaces count as characters and are kept, so six spaces pass both checks.
        QTest::newRow("six spaces") << "      "
                                    << "      "
                                    << "";
        // Characters, not UTF-16 units: three emoji are three characters, as the service counts.
        QTest::newRow("three emoji") << "😀😀😀"
                                     << "😀😀😀"
                                     << "Use at least 6 characters.";
        // Six emoji are twelve UTF-16 units but six characters, exactly the minimum.
        QTest::newRow("six emoji") << "😀😀😀😀😀😀"
                                   << "😀😀😀😀😀😀"
                                   << "";
    }

    void passwordRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, error);
        PasswordDialog dialog;
        QVERIFY(shown(&dialog));
        auto *passwordField = child<QLineEdit>(&dialog, QStringLiteral("passwordField"));
        QVERIFY(passwordField->hasFocus());
        passwordField->insert(password); // as typed; key clicks cannot type surrogate pairs
        // Enter in the first field moves on to the repeat field.
        QTest::keyClick(passwordField, Qt::Key_Return);
        auto *repeatField = child<QLineEdit>(&dialog, QStringLiteral("repeatField"));
        QVERIFY(repeatField->hasFocus());
        // Enter in the first field must not submit: the dialog is still open.
        QVERIFY(dialog.isVisible());
        repeatField->insert(repeat);
        // Enter in the repeat field submits the password.
        QTest::keyClick(repeatField, Qt::Key_Return);

        // On a rule failure the dialog stays open, shows the message in a visible error label and
        // has no answer.
        if (!error.isEmpty()) {
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.error(), error);
            QVERIFY(child<QLabel>(&dialog, QStringLiteral("errorLabel"))->isVisible());
            QCOMPARE(dialog.result(), std::nullopt);
            return;
        }
        QCOMPARE(dialog.QDialog::result(), int(QDialog::Accepted));
        QVERIFY(dialog.result());
        // The answer holds the password as UTF-8 bytes, so the emoji rows compare their multi-byte
        // encoding.
        QCOMPARE(dialog.result()->password, password.toUtf8());
        // Both permissions are granted unless the user takes them away.
        QVERIFY(dialog.result()->allowPrinting);
        QVERIFY(dialog.result()->allowCopying);
    }

    void passwordErrorStaysUntilTheNextSubmission()
    {
        PasswordDialog dialog;
        QVERIFY(shown(&dialog));
        auto *protect = child<QPushButton>(&dialog, QStringLiteral("protectButton"));
        auto *passwordField = child<QLineEdit>(&dialog, QStringLiteral("passwordField"));
        protect->click();
        // Submitting the empty form sets the length message.
        QCOMPARE(dialog.error(), QStringLiteral("Use at least 6 characters."));
        QTest::keyClicks(passwordField, QStringLiteral("secret"));
        // Typing neither clears nor rechecks the message; it changes only on the next submission.
        QCOMPARE(dialog.error(), QStringLiteral("Use at least 6 characters."));
        protect->click();
        // With six characters typed and no repeat, the next click moves on to the mismatch
        // message.
        QCOMPARE(dialog.error(), QStringLiteral("The two passwords do not match."));

        // The permissions the user unticks stay off in the answer.
        child<QCheckBox>(&dialog, QStringLiteral("allowPrinting"))->click();
        auto *repeatField = child<QLineEdit>(&dialog, QStringLiteral("repeatField"));
        QTest::keyClicks(repeatField, QStringLiteral("secret"));
        // Once both fields match, the click accepts and closes the dialog.
        protect->click();
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.result());
        QVERIFY(!dialog.result()->allowPrinting);
        QVERIFY(dialog.result()->allowCopying);
    }

    void passwordShowAndHide()
    {
        PasswordDialog dialog;
        QVERIFY(shown(&dialog));
        auto *passwordField = child<QLineEdit>(&dialog, QStringLiteral("passwordField"));
        auto *repeatField = child<QLineEdit>(&dialog, QStringLiteral("repeatField"));
        auto *toggle = child<QAction>(&dialog, QStringLiteral("visibilityToggle"));
        QCOMPARE(passwordField->echoMode(), QLineEdit::Password);
        QCOMPARE(repeatField->echoMode(), QLineEdit::Password);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show"));
        // One action switches both fields together and swaps its tooltip between Show and Hide, so
        // the tooltip names what the next trigger will do.
        toggle->trigger();
        QCOMPARE(passwordField->echoMode(), QLineEdit::Normal);
        QCOMPARE(repeatField->echoMode(), QLineEdit::Normal);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Hide"));
        toggle->trigger();
        QCOMPARE(passwordField->echoMode(), QLineEdit::Password);
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show"));

        // Escape rejects the dialog and it answers nothing.
        QTest::keyClick(passwordField, Qt::Key_Escape);
        QCOMPARE(dialog.QDialog::result(), int(QDialog::Rejected));
        QCOMPARE(dialog.result(), std::nullopt);
    }

    // ---- Watermark ----

    void watermarkText_data()
    {
        // An empty typed value keeps the initial text, and the "\b" row is a marker for clearing
        // the field rather than text to type.
        QTest::addColumn<QString>("typed"); // replaces the initial text
        QTest::addColumn<QString>("answer"); // empty: the dialog stays open

        QTest::newRow("initial text") << QString() << "CONFIDENTIAL";
        QTest::newRow("trimmed") << "  urgent "
                                 << "urgent";
        // Text made only of spaces trims to nothing, so the dialog refuses it.
        QTest::newRow("only spaces") << "   "
                                     << "";
        QTest::newRow("nothing") << "\b"
                                 << "";
    }

    void watermarkText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        WatermarkDialog dialog;
        QVERIFY(shown(&dialog));
        auto *text = child<QLineEdit>(&dialog, QStringLiteral("textField"));
        QVERIFY(text->hasFocus());
        // The field starts at CONFIDENTIAL with an uppercase hint for input methods.
        QCOMPARE(text->text(), QStringLiteral("CONFIDENTIAL"));
        QVERIFY(text->inputMethodHints().testFlag(Qt::ImhPreferUppercase));
        if (typed == QLatin1String("\b"))
            text->clear();
        else if (!typed.isEmpty())
            QTest::keyClicks(text, typed); // the initial text is selected, so typing replaces it
        // Enter in the text field submits the watermark dialog.
        QTest::keyClick(text, Qt::Key_Return);

        // With no usable text neither Enter nor Apply closes the dialog, and no answer is set.
        if (answer.isEmpty()) {
            QVERIFY(dialog.isVisible());
            child<QPushButton>(&dialog, QStringLiteral("applyButton"))->click();
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.result(), std::nullopt);
            return;
        }
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.result());
        QCOMPARE(dialog.result()->text, answer);
        QCOMPARE(dialog.result()->opacity, 18); // the slider was not moved
    }

    // The slider stands at 18 until moved, then only on multiples of 5 within 5 … 60.
    void watermarkOpacity_data()
    {
        // From 18, one Right lands on 20, the next multiple of 5 above, and one Left on 15 below;
        // Right then Left gives 15, not 18, because the first move leaves the odd start behind.
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("opacity");

        QTest::newRow("unmoved") << QList<int> {} << 18;
        QTest::newRow("one step up") << QList<int> {Qt::Key_Right} << 20;
        QTest::newRow("one step down") << QList<int> {Qt::Key_Left} << 15;
        QTest::newRow("two steps up") << QList<int> {Qt::Key_Right, Qt::Key_Right} << 25;
        QTest::newRow("to the top") << QList<int> {Qt::Key_End} << 60;
        QTest::newRow("to the bottom and below") << QList<int> {Qt::Key_Home, Qt::Key_Left} << 5;
        QTest::newRow("page up") << QList<int> {Qt::Key_PageUp} << 20;
        QTest::newRow("up and back down") << QList<int> {Qt::Key_Right, Qt::Key_Left} << 15;
    }

    void watermarkOpacity()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, opacity);
        WatermarkDialog dialog;
        QVERIFY(shown(&dialog));
        auto *slider = child<QSlider>(&dialog, QStringLiteral("opacitySlider"));
        auto *line = child<QLabel>(&dialog, QStringLiteral("opacityLine"));
        auto *value = child<QLabel>(&dialog, QStringLiteral("opacityValue"));
        // Both labels show the start value before any key is pressed.
        QCOMPARE(line->text(), QStringLiteral("Opacity: 18%"));
        QCOMPARE(value->text(), QStringLiteral("18%"));
        slider->setFocus();
        for (int key : keys)
            QTest::keyClick(slider, Qt::Key(key));
        QCOMPARE(slider->value(), opacity);
        QCOMPARE(line->text(), QStringLiteral("Opacity: %1%").arg(opacity));
        QCOMPARE(value->text(), QStringLiteral("%1%").arg(opacity));
        // Apply answers the slider's value as the opacity.
        child<QPushButton>(&dialog, QStringLiteral("applyButton"))->click();
        QVERIFY(dialog.result());
        QCOMPARE(dialog.result()->opacity, opacity);
    }

    void watermarkSliderSnapsWhenDragged()
    {
        WatermarkDialog dialog;
        QVERIFY(shown(&dialog));
        auto *slider = child<QSlider>(&dialog, QStringLiteral("opacitySlider"));
        // A drag reports positions between the steps; each lands on the nearest step.
        for (const auto &[dragged, snapped] : {std::pair {33, 35}, {31, 30}, {58, 60}, {7, 5}}) {
            // Pressing and releasing the slider around the position change mirrors a user drag
            // before the value is read.
            slider->setSliderDown(true);
            slider->setSliderPosition(dragged);
            slider->setSliderDown(false);
            QCOMPARE(slider->value(), snapped);
        }
    }

    // ---- Note ----

    void noteText()
    {
        NoteDialog dialog;
        QVERIFY(shown(&dialog));
        auto *text = child<QPlainTextEdit>(&dialog, QStringLiteral("noteField"));
        auto *add = child<QPushButton>(&dialog, QStringLiteral("addButton"));
        QVERIFY(text->hasFocus());
        QCOMPARE(text->placeholderText(), QStringLiteral("Write your note..."));

        // Add with an empty note keeps the dialog open.
        add->click();
        QVERIFY(dialog.isVisible());
        // White space, even with a newline, is still empty once trimmed, so Add again keeps the
        // dialog open and there is no note.
        QTest::keyClicks(text, QStringLiteral("  \t"));
        QTest::keyClick(text, Qt::Key_Return);
        add->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.note(), std::nullopt);

        // Enter starts a new line instead of adding the note.
        QTest::keyClicks(text, QStringLiteral("Check the totals"));
        QTest::keyClick(text, Qt::Key_Return);
        // The trailing spaces are trimmed from the answer while the inner newline is kept.
        QTest::keyClicks(text, QStringLiteral("on page 2  "));
        QVERIFY(dialog.isVisible());
        add->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.note(), QStringLiteral("Check the totals\non page 2"));
    }

    void noteCancelled()
    {
        NoteDialog dialog;
        QVERIFY(shown(&dialog));
        QTest::keyClicks(
            child<QPlainTextEdit>(&dialog, QStringLiteral("noteField")), QStringLiteral("Draft"));
        // Cancel drops the typed draft, and the note answer stays empty.
        child<QPushButton>(&dialog, QStringLiteral("cancelButton"))->click();
        QCOMPARE(dialog.QDialog::result(), int(QDialog::Rejected));
        QCOMPARE(dialog.note(), std::nullopt);
    }

    // ---- Form ----

    void formRowsStartFromTheStoredValues()
    {
        const QStringList countries {QStringLiteral("France"), QStringLiteral("Germany")};
        // Eight fields of three kinds, three of them read-only: read-only text gets a lock action,
        // read-only checkboxes and combos are disabled.
        FormDialog dialog({
            textField(QStringLiteral("name"), QStringLiteral("Alice")),
            textField(QStringLiteral("id"), QStringLiteral("A-17"), true),
            checkField(QStringLiteral("gdpr"), true),
            checkField(QStringLiteral("other"), false),
            checkField(QStringLiteral("locked"), false, true),
            comboField(QStringLiteral("country"), QStringLiteral("Germany"), countries),
            comboField(QStringLiteral("region"), QStringLiteral("Mars"), countries),
            comboField(QStringLiteral("fixed"), QStringLiteral("France"), countries, true),
        });
        QVERIFY(shown(&dialog));
        // The title counts every field given, eight here.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Fill form (8 fields)"));

        auto *name = child<QLineEdit>(&dialog, QStringLiteral("name"));
        QCOMPARE(name->text(), QStringLiteral("Alice"));
        QVERIFY(!name->isReadOnly());
        // Only read-only text fields carry the lock action, found as a child of the line edit.
        QVERIFY(!name->findChild<QAction *>(QStringLiteral("readOnlyLock")));
        auto *id = child<QLineEdit>(&dialog, QStringLiteral("id"));
        QVERIFY(id->isReadOnly());
        QCOMPARE(child<QAction>(id, QStringLiteral("readOnlyLock"))->toolTip(),
            QStringLiteral("Read-only field"));

        QVERIFY(child<QCheckBox>(&dialog, QStringLiteral("gdpr"))->isChecked());
        QVERIFY(!child<QCheckBox>(&dialog, QStringLiteral("other"))->isChecked());
        QVERIFY(!child<QCheckBox>(&dialog, QStringLiteral("locked"))->isEnabled());
        QCOMPARE(child<QCheckBox>(&dialog, QStringLiteral("gdpr"))->text(),
            QStringLiteral("Label of gdpr"));

        QCOMPARE(child<QComboBox>(&dialog, QStringLiteral("country"))->currentText(),
            QStringLiteral("Germany"));
        // A value that is not one of the options shows no choice.
        QCOMPARE(child<QComboBox>(&dialog, QStringLiteral("region"))->currentIndex(), -1);
        QVERIFY(!child<QComboBox>(&dialog, QStringLiteral("fixed"))->isEnabled());
        // The flatten switch starts off.
        QVERIFY(!child<QCheckBox>(&dialog, QStringLiteral("flattenSwitch"))->isChecked());

        // Applied untouched, it answers the stored values, read-only ones and the odd combo
        // value included.
        child<QPushButton>(&dialog, QStringLiteral("applyButton"))->click();
        QVERIFY(dialog.result());
        const FormResult result = *dialog.result();
        // Values are grouped into three maps by kind and keyed by field key, so comparison does
        // not depend on the order fields were given.
        QCOMPARE(result.textValues,
            (QMap<QString, QString> {{QStringLiteral("name"), QStringLiteral("Alice")},
                {QStringLiteral("id"), QStringLiteral("A-17")}}));
        QCOMPARE(result.checkValues,
            (QMap<QString, bool> {{QStringLiteral("gdpr"), true}, {QStringLiteral("other"), false},
                {QStringLiteral("locked"), false}}));
        QCOMPARE(result.choiceValues,
            (QMap<QString, QString> {{QStringLiteral("country"), QStringLiteral("Germany")},
                {QStringLiteral("region"), QStringLiteral("Mars")},
                {QStringLiteral("fixed"), QStringLiteral("France")}}));
        QVERIFY(!result.flatten);
    }

    void formAnswersWhatTheUserChanged()
    {
        const QStringList countries {QStringLiteral("France"), QStringLiteral("Germany")};
        FormDialog dialog({
            textField(QStringLiteral("name"), QString()),
            checkField(QStringLiteral("gdpr"), false),
            comboField(QStringLiteral("region"), QStringLiteral("Mars"), countries),
        });
        QVERIFY(shown(&dialog));
        QTest::keyClicks(child<QLineEdit>(&dialog, QStringLiteral("name")), QStringLiteral("Bob"));
        child<QCheckBox>(&dialog, QStringLiteral("gdpr"))->click();
        auto *region = child<QComboBox>(&dialog, QStringLiteral("region"));
        region->setFocus();
        // Down from no choice selects the first option, France.
        QTest::keyClick(region, Qt::Key_Down);
        QCOMPARE(region->currentText(), QStringLiteral("France"));
        child<QCheckBox>(&dialog, QStringLiteral("flattenSwitch"))->click();
        child<QPushButton>(&dialog, QStringLiteral("applyButton"))->click();

        QVERIFY(dialog.result());
        QCOMPARE(dialog.result()->textValues.value(QStringLiteral("name")), QStringLiteral("Bob"));
        QCOMPARE(dialog.result()->checkValues.value(QStringLiteral("gdpr")), true);
        QCOMPARE(dialog.result()->choiceValues.value(QStringLiteral("region")),
            QStringLiteral("France"));
        // Each changed value replaces the stored one in the answer, and flatten follows the
        // switch.
        QVERIFY(dialog.result()->flatten);
    }

    // Fields that share a key (one field with several widgets) share one value.
    void formSharedKeys()
    {
        const QStringList sizes {QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L")};
        // Each key appears twice, so the dialog builds two widgets per key under the same object
        // name.
        FormDialog dialog({
            textField(QStringLiteral("city"), QStringLiteral("Lyon")),
            checkField(QStringLiteral("agree"), false),
            comboField(QStringLiteral("size"), QStringLiteral("S"), sizes),
            textField(QStringLiteral("city"), QStringLiteral("Lyon")),
            checkField(QStringLiteral("agree"), false),
            comboField(QStringLiteral("size"), QStringLiteral("S"), sizes),
        });
        QVERIFY(shown(&dialog));
        const QList<QLineEdit *> cities = dialog.findChildren<QLineEdit *>(QStringLiteral("city"));
        const QList<QCheckBox *> agrees = dialog.findChildren<QCheckBox *>(QStringLiteral("agree"));
        const QList<QComboBox *> sizeBoxes
            = dialog.findChildren<QComboBox *>(QStringLiteral("size"));
        QCOMPARE(cities.size(), 2);
        QCOMPARE(agrees.size(), 2);
        QCOMPARE(sizeBoxes.size(), 2);

        // Editing the second widget of a key updates the first; for the checkbox, clicking the
        // first updates the second.
        retype(cities.at(1), QStringLiteral("Paris"));
        QCOMPARE(cities.at(0)->text(), QStringLiteral("Paris"));
        agrees.at(0)->click();
        QVERIFY(agrees.at(1)->isChecked());
        sizeBoxes.at(1)->setFocus();
        // Down on the second size box moves S to M, which the first box mirrors.
        QTest::keyClick(sizeBoxes.at(1), Qt::Key_Down);
        QCOMPARE(sizeBoxes.at(0)->currentText(), QStringLiteral("M"));

        child<QPushButton>(&dialog, QStringLiteral("applyButton"))->click();
        QVERIFY(dialog.result());
        // Each shared key is answered once, with the value last set.
        QCOMPARE(dialog.result()->textValues,
            (QMap<QString, QString> {{QStringLiteral("city"), QStringLiteral("Paris")}}));
        QCOMPARE(
            dialog.result()->checkValues, (QMap<QString, bool> {{QStringLiteral("agree"), true}}));
        QCOMPARE(dialog.result()->choiceValues,
            (QMap<QString, QString> {{QStringLiteral("size"), QStringLiteral("M")}}));
    }

    void formCancelled()
    {
        FormDialog dialog({textField(QStringLiteral("name"), QString())});
        QVERIFY(shown(&dialog));
        QTest::keyClicks(child<QLineEdit>(&dialog, QStringLiteral("name")), QStringLiteral("Eve"));
        // Enter in a field does not apply the form.
        QTest::keyClick(child<QLineEdit>(&dialog, QStringLiteral("name")), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        // Cancel drops the typed name, so the dialog answers nothing.
        child<QPushButton>(&dialog, QStringLiteral("cancelButton"))->click();
        QCOMPARE(dialog.QDialog::result(), int(QDialog::Rejected));
        QCOMPARE(dialog.result(), std::nullopt);
    }
};

QTEST_MAIN(TestDocumentDialogs)
#include "tst_document_dialogs.moc"
