#pragma once

#include "services/markup_kind.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace papyrion {

class DocumentController;
class EditRunner;

// The markup and document commands: marking the selected text, removing annotations, filling
// the form, watermarking, compressing and protecting with a password. It holds the text selected
// in the viewer, which the markup commands mark. Interface thread.
class DocumentCommands : public QObject
{
    Q_OBJECT

public:
    // document and runner outlive this object; dialogs and toasts are shown over host.
    DocumentCommands(
        DocumentController *document, EditRunner *runner, QWidget *host, QObject *parent = nullptr);

    // label names the edit ("Highlight").
    QCoro::Task<> markSelection(MarkupKind kind, QString label);
    QCoro::Task<> clearAnnotations();
    QCoro::Task<> fillForm();
    QCoro::Task<> addWatermark();
    QCoro::Task<> compress();
    QCoro::Task<> protect();

    // The viewer's selection on page (0-based): kept when it is not blank, else cleared.
    void setTextSelection(const QString &selection, int page);
    void clearTextSelection();
    std::optional<QString> selectedText() const { return _selectedText; } // never blank
    std::optional<int> selectedTextPage() const { return _selectedTextPage; } // 0-based

private:
    DocumentController *_document;
    EditRunner *_runner;
    QPointer<QWidget> _host;
    std::optional<QString> _selectedText;
    std::optional<int> _selectedTextPage;
};

} // namespace papyrion
