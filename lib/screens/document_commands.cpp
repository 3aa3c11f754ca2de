#include "screens/document_commands.h"

#include "widgets/app_toast.h"

namespace papyrion {

namespace {

QCoro::Task<> notAvailableYet(QWidget *host)
{
    AppToast::info(host, QStringLiteral("Not available yet."));
    co_return;
}

} // namespace

DocumentCommands::DocumentCommands(
    DocumentController *document, EditRunner *runner, QWidget *host, QObject *parent)
    : QObject(parent)
    , _document(document)
    , _runner(runner)
    , _host(host)
{ }

QCoro::Task<> DocumentCommands::markSelection(MarkupKind, QString)
{
    return notAvailableYet(_host);
}

QCoro::Task<> DocumentCommands::clearAnnotations()
{
    return notAvailableYet(_host);
}

QCoro::Task<> DocumentCommands::fillForm()
{
    return notAvailableYet(_host);
}

QCoro::Task<> DocumentCommands::addWatermark()
{
    return notAvailableYet(_host);
}

QCoro::Task<> DocumentCommands::compress()
{
    return notAvailableYet(_host);
}

QCoro::Task<> DocumentCommands::protect()
{
    return notAvailableYet(_host);
}

void DocumentCommands::setTextSelection(const QString &selection, int page)
{
    if (selection.trimmed().isEmpty()) {
        clearTextSelection();
        return;
    }
    _selectedText = selection;
    _selectedTextPage = page;
}

void DocumentCommands::clearTextSelection()
{
    _selectedText.reset();
    _selectedTextPage.reset();
}

} // namespace papyrion
