#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace papyrion {

class DocumentController;
class EditRunner;
class CertificateService;
class Tools;

// What every command family works with: the open document, the runner that performs its work,
// the outside tools and the widget that dialogs and toasts are shown over. EditorCore makes it
// and owns everything it names except tools and host, so a family holding it never outlives
// what it refers to.
struct EditorContext
{
    DocumentController &document;
    EditRunner &runner;
    Tools &tools;
    // The user's signing certificates, shared with the certificate dialogs.
    std::shared_ptr<CertificateService> certificates;
    QPointer<QWidget> host;
};

} // namespace papyrion
