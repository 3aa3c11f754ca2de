#pragma once

#include <QDialog>
#include <QPointer>

class QListWidget;

namespace papyrion {

class DocumentController;

// The modal "Version history" dialog: every version of the open document, oldest first, with
// its label, time and size; the current one is drawn selected. Choosing a row moves the
// controller to that version and closes the dialog; choosing the current row only closes it.
// The rows are fixed when the dialog is made. Drawn with the application palette: Highlight for
// the accent, Text for main text, PlaceholderText for secondary text.
class VersionHistorySheet : public QDialog
{
    Q_OBJECT

public:
    // The controller is not owned; the dialog stays safe if it goes away first.
    explicit VersionHistorySheet(DocumentController *controller, QWidget *parent = nullptr);

    // The info toast the editor shows after a restore: "Restored: {label}".
    static QString restoredMessage(const QString &label);

Q_SIGNALS:
    // The controller now shows the chosen version (label = its label). Emitted before the dialog
    // closes; the editor shows restoredMessage(label) and refreshes the page information.
    void versionRestored(const QString &label);

private:
    void _choose(int index);

    QPointer<DocumentController> _controller;
    QListWidget *_list = nullptr;
    bool _chosen = false;
};

} // namespace papyrion
