/*
 * Builds a non-modal window that shows the given PDF bytes in a PdfViewerView of its own, under a
 * heading and a note naming the signer, with the row from closeRow() at the bottom.
 */
#include "widgets/signed_version_dialog.h"

#include "widgets/dialog_result.h"
#include "widgets/pdf_viewer_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace papyrion {

SignedVersionDialog::SignedVersionDialog(
    const QByteArray &bytes, const QString &signer, QWidget *parent)
    : QDialog(parent)
    , _viewer(new PdfViewerView(bytes, PdfViewerOptions {}))
{
    const QString heading = QStringLiteral("Signed version");
    setObjectName(QStringLiteral("signedVersion"));
    setWindowTitle(heading);
    setModal(false);
    resize(720, 860);

    // An empty signer drops the name from the sentence instead of leaving a gap where the name
    // would go.
    auto *note = smallText(signer.isEmpty()
            ? QStringLiteral("The document exactly as it was signed. Read only.")
            : QStringLiteral("The document exactly as %1 signed it. Read only.").arg(signer),
        QStringLiteral("note"));
    _viewer->setObjectName(QStringLiteral("signedVersionViewer"));
    QHBoxLayout *buttons = closeRow(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(dialogTitle(heading));
    layout->addWidget(note);
    // Stretch factor 1 gives the viewer all the height left over after the heading, the note and
    // the buttons.
    layout->addWidget(_viewer, 1);
    layout->addLayout(buttons);
}

} // namespace papyrion
