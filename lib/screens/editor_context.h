#pragma once

#include <QPointer>
#include <QWidget>

namespace papyrion {

class DocumentController;
class EditRunner;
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
    QPointer<QWidget> host;
};

} // namespace papyrion
