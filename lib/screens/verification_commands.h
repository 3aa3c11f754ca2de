#pragma once

#include "services/signature_verifier.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "screens/editor_context.h"

namespace papyrion {

class PdfViewerController;
class SignaturesPanel;
class SignedVersionDialog;

// The signatures of the open document. They are verified off the interface thread from the file's
// bytes as opened, and again from the bytes written after each save (edits in memory change
// nothing here until they are saved). The panel lists them; a row shows its field on the page;
// "Show signed version" opens the bytes of the signed revision read-only. Interface thread.
class VerificationCommands : public QObject
{
    Q_OBJECT

public:
    VerificationCommands(const EditorContext &context, PdfViewerController &viewer);
    ~VerificationCommands() override;

    // The reports of the bytes last verified, in file order; empty for a document without
    // signatures, while none is open, and until the first verification ends.
    const QList<SignatureReport> &reports() const { return _reports; }
    // The bytes those reports are about: the file as opened or last saved.
    const QByteArray &verifiedBytes() const { return _verified; }
    bool isVerifying() const { return _verifying > 0; }

    // Opens the signatures panel over the host, or brings the open one forward.
    SignaturesPanel *showPanel();
    // Shows the page where the signature's field is (row into reports()), in the current version.
    QCoro::Task<> showField(int row);
    // Opens the revision the signature signed, read-only; null for a row without one.
    SignedVersionDialog *showSignedVersion(int row);

Q_SIGNALS:
    // reports() changed (and isVerifying() with them).
    void reportsChanged();

private:
    void _onDocumentChanged();
    // The file's bytes as last read or written: the saved version's, else the opened one's.
    QByteArray _fileBytes() const;
    QCoro::Task<> _verify(QByteArray bytes);

    DocumentController &_document;
    PdfViewerController &_viewer;
    QPointer<QWidget> _host;
    QByteArray _verified;
    QList<SignatureReport> _reports;
    int _verifying = 0;
    quint64 _generation = 0; // a verification that finds a newer one started is dropped
    QPointer<SignaturesPanel> _panel;
};

} // namespace papyrion
