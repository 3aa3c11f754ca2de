// theme_gallery: the real window with one toast of each kind and a dialog holding the themed
// controls, for looking at the theme by eye (for example with a screenshot under Xvfb). Not a
// test; it runs until closed.

#include "main_window.h"

#include "app.h"
#include "main.h"
#include "widgets/app_toast.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

using papyrion::AppToast;
using papyrion::theme::TextRole;

namespace {

// One of each themed control in an ordinary dialog, parented to the window so it is deleted with
// it. The values show the states side by side: a filled and a placeholder line edit, a checked and
// an unchecked box, a slider and a progress bar partly filled, and a list with a selected row.
QDialog *controlsDialog(QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Watermark"));
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Add a watermark"));
    papyrion::theme::setTextRole(title, TextRole::dialogTitle);
    auto *hint = new QLabel(QStringLiteral("The text is drawn across every page."));
    papyrion::theme::setTextRole(hint, TextRole::secondary);
    auto *text = new QLineEdit(QStringLiteral("CONFIDENTIAL"));
    auto *empty = new QLineEdit;
    empty->setPlaceholderText(QStringLiteral("Pages, e.g. 1-3, 7"));
    auto *font = new QComboBox;
    font->addItems({QStringLiteral("Helvetica"), QStringLiteral("Helvetica Bold")});
    auto *checked = new QCheckBox(QStringLiteral("Behind the page content"));
    checked->setChecked(true);
    auto *unchecked = new QCheckBox(QStringLiteral("Only on odd pages"));
    auto *opacity = new QSlider(Qt::Horizontal);
    // The slider and progress bar keep their default range of 0 to 100, so 40 and 60 put them
    // partway.
    opacity->setValue(40);
    auto *progress = new QProgressBar;
    progress->setValue(60);
    progress->setTextVisible(false);
    auto *list = new QListWidget;
    for (int i = 1; i <= 12; ++i)
        list->addItem(QStringLiteral("Page %1").arg(i));
    list->setCurrentRow(2);
    // Twelve rows in 110 px do not fit, so the list shows its scroll bar as well.
    list->setFixedHeight(110);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Relabelled and made default so the default-button style appears.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Apply"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    for (QWidget *widget : std::initializer_list<QWidget *> {
             title, hint, text, empty, font, checked, unchecked, opacity, progress, list, buttons})
        layout->addWidget(widget);
    text->setFocus();
    return dialog;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow window(nullptr);
    papyrion::runApp(window.appView());
    // Stretches every toast's display time so they all stay visible until the window is closed.
    AppToast::setDurationScale(1000); // keep them on screen

    // Waits 300 ms after the event loop starts; with the window as context, the call is dropped if
    // the window is gone.
    QTimer::singleShot(300, &window, [&window] {
        // The empty callback with "Undo" gives the success toast an action button to look at.
        AppToast::success(
            &window, QStringLiteral("Rotate page 3 — done"), [] {}, QStringLiteral("Undo"));
        AppToast::info(&window, QStringLiteral("Saved to report.pdf"));
        AppToast::warning(&window,
            QStringLiteral("tesseract is not installed. Install it with: "
                           "sudo apt install tesseract-ocr"));
        AppToast::error(&window, QStringLiteral("The file is damaged and could not be opened."));
        QDialog *dialog = controlsDialog(&window);
        // move sets the top-left corner, so the dialog's corner sits 180 px left of the window's
        // centre.
        dialog->move(window.geometry().center() - QPoint(180, 0));
        dialog->show();
    });
    // Runs until the window is closed; nothing quits on its own.
    return app.exec();
}
