#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

#include "pdf/page_index.h"
#include "screens/editor_context.h"

namespace papyrion {

class DocumentController;
class EditRunner;

// The page commands: rotate, delete, extract, insert, move and duplicate pages. Each decides
// which pages are meant, names the edit ("Rotate page 3", "Delete 2 pages") and hands an
// operation on the current bytes to the runner. It also holds the pages selected in the
// thumbnails panel, which the commands on a selection clear after success.
//
// Pages are PageIndex values; labels name them by number. Interface thread.
class PageCommands : public QObject
{
    Q_OBJECT

public:
    explicit PageCommands(const EditorContext &context);

    // The current page: the runner's current page (the page being restored while the view comes
    // back after an edit).
    PageIndex pageIndex() const;

    QCoro::Task<> rotatePage();
    QCoro::Task<> rotateAll();
    // Ask for pages in the page range dialog, starting from the current one.
    QCoro::Task<> deletePages();
    QCoro::Task<> extractPages();
    QCoro::Task<> insertBlankPage();
    // delta −1 moves the current page up, +1 down; nothing past either end.
    QCoro::Task<> movePage(int delta);
    // to is the page's final index.
    QCoro::Task<> movePageTo(PageIndex from, PageIndex to);
    // Warns instead when the document has one page.
    QCoro::Task<> deleteCurrentPage();
    QCoro::Task<> insertBlankAfter(PageIndex page);
    // The pages sorted, as the thumbnails panel hands them over.
    QCoro::Task<> duplicateSelection(QList<PageIndex> pages);
    QCoro::Task<> deleteSelection(QList<PageIndex> pages);
    QCoro::Task<> rotateSelection(QList<PageIndex> pages, bool clockwise);
    QCoro::Task<> extractSelection(QList<PageIndex> pages);

    // The page range dialog over the open document: the chosen pages, sorted, or none when it
    // was cancelled or the document changed while it was open.
    QCoro::Task<std::optional<QList<PageIndex>>> pickPages(
        QString actionLabel, QSet<PageIndex> initialSelection, QString title);
    // "{base}_pages.pdf".
    QString derivedName() const;
    // The document's file name without a final ".pdf" (any case); "document" when it has none
    // or it is empty.
    QString baseName() const;
    static QString baseName(const std::optional<QString> &fileName);

    // The pages selected in the thumbnails panel.
    QSet<PageIndex> selectedPages() const { return _selectedPages; }
    void setSelectedPages(const QSet<PageIndex> &pages);

Q_SIGNALS:
    void selectionChanged();

private:
    // A warning toast "{verb} by redrawing the pages: …" when the pages could not be copied and
    // were redrawn instead (lossy).
    void warnIfLossy(bool lossy, const QString &verb);

    DocumentController *_document;
    EditRunner *_runner;
    QPointer<QWidget> _host;
    QSet<PageIndex> _selectedPages;
};

} // namespace papyrion
