#pragma once

#include <QCoroTask>
#include <QString>

class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace papyrion {

// Opens dialog window-modally (QDialog::open) and resumes once it has closed, with its result
// code; -1 when the dialog is destroyed before it closes. Resumes from the event loop, never from
// inside the dialog's own signals, so the caller may delete the dialog and, after a QPointer
// check, may find its own widgets gone. The dialog is not deleted here. Interface thread only.
QCoro::Task<int> awaitDialog(QDialog *dialog);

// Lays out an option dialog: title, content, then a row with "Cancel" (named "cancelButton",
// rejects the dialog) and the filled action button, named actionName, which is returned for
// the caller to connect. Neither button is an auto-default: Enter is left to the fields.
// The pieces the dialogs are made of, in the theme's text roles: the title line (named "title"),
// a field's caption (the field its buddy), small secondary text that wraps (named name), and a
// one-pixel horizontal divider.
QLabel *dialogTitle(const QString &text);
QLabel *fieldCaption(QWidget *field, const QString &text);
QLabel *smallText(const QString &text, const QString &name);
QFrame *divider();
// The line a dialog says what went wrong on, in the error colour, wrapping, hidden until shown
// (named "errorLabel").
QLabel *errorLine();
// The row that closes an information dialog: "Close" (named "closeButton", accepts dialog, not an
// auto-default) at its right end.
QHBoxLayout *closeRow(QDialog *dialog);

QPushButton *layOutOptionDialog(QDialog *dialog, QWidget *title, QWidget *content,
    const QString &actionText, const QString &actionName);

} // namespace papyrion
