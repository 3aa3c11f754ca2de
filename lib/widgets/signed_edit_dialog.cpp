/*
 * Builds a modal confirmation shown before editing a signed document: the caller's sentence in a
 * wrapped label, laid out with a title by layOutOptionDialog, which returns the Continue button
 * that accepts the dialog.
 */
#include "widgets/signed_edit_dialog.h"

#include "widgets/dialog_result.h"

#include <QLabel>
#include <QPushButton>

namespace papyrion {

SignedEditDialog::SignedEditDialog(const QString &sentence, QWidget *parent)
    : QDialog(parent)
{
    const QString heading = QStringLiteral("Signed document");
    setWindowTitle(heading);
    setModal(true);
    auto *text = new QLabel(sentence);
    text->setObjectName(QStringLiteral("message"));
    text->setWordWrap(true);
    text->setMinimumWidth(380);
    QPushButton *proceed = layOutOptionDialog(this, dialogTitle(heading), text,
        QStringLiteral("Continue"), QStringLiteral("continueButton"));
    // As the default button, Continue is pressed by Enter.
    proceed->setDefault(true);
    connect(proceed, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace papyrion
