#pragma once

#include <QDialog>

namespace papyrion {

// Asks before an edit of a signed document: the sentence saying what the edit does to its
// signatures, then "Cancel" (named "cancelButton", rejects) and the filled "Continue" (named
// "continueButton", accepts). The sentence label is named "message".
class SignedEditDialog : public QDialog
{
    Q_OBJECT

public:
    SignedEditDialog(const QString &sentence, QWidget *parent = nullptr);
};

} // namespace papyrion
