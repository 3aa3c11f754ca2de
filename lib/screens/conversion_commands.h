#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "pdf/render_source.h"
#include "screens/editor_context.h"

namespace papyrion {

class DocumentController;
class PageGate;
class DocumentIO;
class EditRunner;

// The conversion commands: show or export the document's text, export pages as PNG and
// recognise scanned text. They read the document and change nothing in it: no version is made.
// Each holds the editor busy while it works (OCR and the PNG export with progress and Cancel),
// and every outcome is a toast or the text dialog.
//
// Interface thread only. After every wait the commands check that this object still exists and
// drop what arrives afterwards.
class ConversionCommands : public QObject
{
    Q_OBJECT

public:
    // documents lends its save and folder choosers.
    ConversionCommands(const EditorContext &context, DocumentIO &documents);

    // Shows the document's text in the text dialog; a warning when it has none.
    QCoro::Task<> extractText();
    // Saves the document's text as "{baseName}.txt" (UTF-8) where the user chooses.
    QCoro::Task<> exportText();
    // Writes "{baseName}_001.png" … at 150 DPI into a folder the user chooses, rendered
    // in-process on every core. Cancel stops it between pages, with a warning of how many pages
    // were written.
    QCoro::Task<> exportImages();
    // Asks for the language and DPI, recognises every page and shows the text. Cancel stops it
    // before the next page ("OCR cancelled.").
    QCoro::Task<> runOcr();

    // The folder chooser: the chosen folder, or none when cancelled; an error toast "The folder
    // chooser is unavailable. {reason}" and none when it cannot be shown.
    QCoro::Task<std::optional<QString>> pickDirectory();
    // The stem of exported files: the file name without a final ".pdf" (any case), "document"
    // when it has none.
    QString baseName() const;

    // For tests: holds the PNG export after its first pages until the gate opens.
    void setExportGate(std::shared_ptr<PageGate> gate) { _exportGate = std::move(gate); }

private:
    // The version export and OCR render: the current bytes and the password that opens them.
    RenderSource _renderSource() const;
    // Shows text in the text dialog over host under title and waits until it is closed.
    static QCoro::Task<> showText(QPointer<QWidget> host, QString title, QString text);

    Tools &_tools;
    DocumentController *_document;
    EditRunner *_runner;
    DocumentIO *_documents;
    QPointer<QWidget> _host;
    std::shared_ptr<PageGate> _exportGate;
};

} // namespace papyrion
