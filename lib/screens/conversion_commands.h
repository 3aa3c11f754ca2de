#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace papyrion {

class DocumentController;
class EditRunner;

// The conversion commands: show or export the document's text, export pages as PNG and
// recognise scanned text. They read the document and change nothing in it. Interface thread.
class ConversionCommands : public QObject
{
    Q_OBJECT

public:
    // document and runner outlive this object; dialogs and toasts are shown over host.
    ConversionCommands(
        DocumentController *document, EditRunner *runner, QWidget *host, QObject *parent = nullptr);

    QCoro::Task<> extractText();
    QCoro::Task<> exportText();
    QCoro::Task<> exportImages();
    QCoro::Task<> runOcr();

private:
    DocumentController *_document;
    EditRunner *_runner;
    QPointer<QWidget> _host;
};

} // namespace papyrion
