#include "widgets/stamp_dialog.h"

namespace papyrion {

StampDialog::StampDialog(QWidget *parent)
    : QDialog(parent)
{ }

StampDialog::~StampDialog() = default;

} // namespace papyrion
