#pragma once

#include "pdf/page_index.h"
#include "screens/editor_context.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

namespace papyrion {

// The bookmark commands: add a bookmark for a page, rename, delete and move one. A bookmark is
// named by its path in the outline (its index among its siblings at each level, top level
// first); each change is a new version with undo. Interface thread.
class OutlineCommands : public QObject
{
    Q_OBJECT

public:
    explicit OutlineCommands(const EditorContext &context);

    // Adds a bookmark for the top of the current page, titled after the page ("Page iv" where
    // the document labels its pages, else "Page 4"), and announces where it went.
    QCoro::Task<> addForCurrentPage();
    QCoro::Task<> rename(QList<int> path, QString title);
    QCoro::Task<> remove(QList<int> path);
    // from goes to be child number row (counted before the move) of parent (empty: top level).
    QCoro::Task<> move(QList<int> from, QList<int> parent, int row);

Q_SIGNALS:
    // A bookmark titled title was just added at path of the current version.
    void bookmarkAdded(const QList<int> &path, const QString &title);

private:
    EditorContext _context;
};

} // namespace papyrion
