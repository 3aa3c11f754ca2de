#pragma once

#include <QByteArray>
#include <QDialog>

namespace papyrion {

class PdfViewerView;

// The document as it was signed, read-only: the bytes of the signed revision in a viewer of
// their own, under a line that says whose signature it is. Not modal.
class SignedVersionDialog : public QDialog
{
    Q_OBJECT

public:
    // bytes: the file up to the end of the signed revision; signer may be empty.
    SignedVersionDialog(const QByteArray &bytes, const QString &signer, QWidget *parent = nullptr);

    PdfViewerView *viewer() const { return _viewer; }

private:
    PdfViewerView *_viewer = nullptr;
};

} // namespace papyrion
