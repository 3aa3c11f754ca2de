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
#include "services/ocr_service.h"

namespace papyrion {

class DocumentController;
class PageGate;
class DocumentIO;
class EditRunner;

// The conversion commands: show or export the document's text, export pages as PNG, recognise
// scanned text, and make scanned pages searchable. Only the last changes the document (one new
// version); the others read it. Each holds the editor busy while it works (OCR and the PNG export
// with progress and Cancel), and every outcome is a toast or the text dialog.
//
// Interface thread only. After every wait the commands check that this object still exists and
// drop what arrives afterwards.
class ConversionCommands : public QObject
{
    Q_OBJECT

public:
    // documents lends its save and folder choosers.
    ConversionCommands(const EditorContext &context, DocumentIO &documents);

    // Shows the document's text in the text dialog; a warning when it has none. On the version
    // "Make text searchable" made, the text it recognised.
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
    // Asks for the language and DPI, recognises the pages that have no text of their own
    // ("Reading page k of n...", Cancel between pages leaves the document as it was) and lays
    // their words invisibly under them in one new version: "Made 3 pages searchable · 1 page
    // already had text — done" with Undo. A protected version stays protected as it was.
    QCoro::Task<> makeSearchable();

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
    // Asks for the OCR language and DPI under heading; none when tesseract is missing (after
    // its error toast), the dialog was cancelled, or this object went meanwhile.
    QCoro::Task<std::optional<OcrOptions>> _askOcrOptions(QString heading);
    // Shows text in the text dialog over host under title and waits until it is closed.
    static QCoro::Task<> showText(QPointer<QWidget> host, QString title, QString text);

    Tools &_tools;
    DocumentController *_document;
    EditRunner *_runner;
    DocumentIO *_documents;
    QPointer<QWidget> _host;
    std::shared_ptr<PageGate> _exportGate;
    // The text "Make text searchable" recognised, and the version it made (its bytes, shared).
    struct RecognisedVersion
    {
        QByteArray bytes;
        QString text;
    };
    std::optional<RecognisedVersion> _recognised;
};

} // namespace papyrion
