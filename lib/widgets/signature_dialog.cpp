#include "widgets/signature_dialog.h"

namespace papyrion {

SignatureDialog::SignatureDialog(QWidget *parent)
    : QDialog(parent)
{ }

SignatureDialog::~SignatureDialog() = default;

} // namespace papyrion
