/*
 * Builds the three-button unsaved-changes dialog. Each button stores its UnsavedChoice in _choice
 * and ends the dialog: Rejected for cancel, Accepted for discard and save. Escape or closing the
 * window also rejects, and then _choice keeps its initial cancel. A caller can therefore read
 * either the exec result or choice().
 */
#include "widgets/unsaved_changes_dialog.h"

#include "widgets/dialog_result.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace papyrion {

UnsavedChangesDialog::UnsavedChangesDialog(const QString &name, QWidget *parent)
    : QDialog(parent)
{
    const QString heading = QStringLiteral("Unsaved changes");
    setWindowTitle(heading);
    setModal(true);

    QLabel *title = dialogTitle(heading);

    auto *text = new QLabel(message(name));
    text->setObjectName(QStringLiteral("message"));
    text->setWordWrap(true);
    text->setMinimumWidth(360);

    // The answer is captured by value, so each button's slot keeps its own choice after the lambda
    // returns.
    const auto addButton
        = [this](const QString &label, const char *objectName, UnsavedChoice answer) {
              auto *button = new QPushButton(label);
              button->setObjectName(QLatin1String(objectName));
              // Auto-default is off on every button, so a focused Cancel or Discard does not take
              // over Enter; Enter stays with Save, which is made the default below.
              button->setAutoDefault(false);
              connect(button, &QPushButton::clicked, this, [this, answer] {
                  _choice = answer;
                  // Cancel ends with Rejected, the same result Escape or closing gives, so both
                  // ways read the same to the caller.
                  done(answer == UnsavedChoice::cancel ? Rejected : Accepted);
              });
              return button;
          };
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The leading stretch pushes the three buttons to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(addButton(QStringLiteral("Cancel"), "cancelButton", UnsavedChoice::cancel));
    buttons->addWidget(
        addButton(QStringLiteral("Discard"), "discardButton", UnsavedChoice::discard));
    QPushButton *save = addButton(QStringLiteral("Save"), "saveButton", UnsavedChoice::save);
    save->setDefault(true);
    buttons->addWidget(save);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addSpacing(6);
    layout->addLayout(buttons);
}

QString UnsavedChangesDialog::message(const QString &name)
{
    return QStringLiteral("\"%1\" has edits that have not been written to disk.").arg(name);
}

} // namespace papyrion
