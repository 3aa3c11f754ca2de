#pragma once

#include <QDialog>

namespace papyrion {

// The answer to the unsaved-changes question.
enum class UnsavedChoice { save, discard, cancel };

// "Unsaved changes": asks what to do with a document whose edits are not on disk. Three buttons
// in this order: "Cancel", "Discard" and the emphasised (default) "Save". Closing the dialog any
// other way answers cancel.
class UnsavedChangesDialog : public QDialog
{
    Q_OBJECT

public:
    // name: the document's file name, shown in double quotes.
    explicit UnsavedChangesDialog(const QString &name, QWidget *parent = nullptr);

    // The button pressed; cancel until one is.
    UnsavedChoice choice() const { return _choice; }

    static QString message(const QString &name);

private:
    UnsavedChoice _choice = UnsavedChoice::cancel;
};

} // namespace papyrion
