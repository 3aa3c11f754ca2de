#pragma once

#include <QCoroTask>

class QDialog;

namespace papyrion {

// Opens dialog window-modally (QDialog::open) and resumes once it has closed, with its result
// code; -1 when the dialog is destroyed before it closes. Resumes from the event loop, never from
// inside the dialog's own signals, so the caller may delete the dialog and, after a QPointer
// check, may find its own widgets gone. The dialog is not deleted here. Interface thread only.
QCoro::Task<int> awaitDialog(QDialog *dialog);

} // namespace papyrion
