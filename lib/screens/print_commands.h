#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPrinter;

#include "screens/editor_context.h"

namespace papyrion {

class DocumentController;
class EditRunner;
class WorkStatus;

// Printing the document as it is now (the current version, saved or not). The platform's print
// dialog chooses the printer, the pages, the copies and the printer's own options; each page is
// rendered by poppler off the interface thread at the printer's resolution (at most
// maximumDpi), turned as it is shown, and fitted and centred on the paper, which is turned to
// the page's orientation. The busy overlay shows the progress, and its Cancel stops after the
// page being printed. Interface thread.
class PrintCommands : public QObject
{
    Q_OBJECT

public:
    // Runs the print dialog for printer over a document of pageCount pages; true to print.
    using PrintDialog = std::function<bool(QPrinter &printer, int pageCount, QWidget *host)>;
    // Above this a page image costs more memory than it adds to the print.
    static constexpr int maximumDpi = 300;

    explicit PrintCommands(const EditorContext &context);

    // The dialog seam; by default QPrintDialog.
    void setPrintDialog(PrintDialog dialog) { _dialog = std::move(dialog); }
    // Awaited before the print dialog opens (values still being typed are filled first).
    void setBeforePrinting(std::function<QCoro::Task<>()> before) { _before = std::move(before); }
    // Asks with the print dialog, then prints; "Printed {n} pages" or an error toast.
    QCoro::Task<> print();
    // Prints the current version to a printer that is set up: the printer's page range (all
    // when none), its copy count. True when every page was printed; false when cancelled, or when
    // it failed (an error toast says why) or could not start.
    QCoro::Task<bool> printTo(QPrinter &printer);

private:
    // Through the runner: true when printed, false when cancelled, none when it failed.
    QCoro::Task<std::optional<bool>> _printOn(QPrinter &printer);
    // Renders and prints the pages of bytes; false when status is cancelled before the end.
    // Throws UserError when the document cannot be read or the printer not started.
    static QCoro::Task<bool> _printPages(
        QPrinter &printer, QByteArray bytes, QByteArray password, WorkStatus &status);

    DocumentController *_document;
    EditRunner *_runner;
    QPointer<QWidget> _host;
    PrintDialog _dialog;
    std::function<QCoro::Task<>()> _before;
};

} // namespace papyrion
