#pragma once

#include "pdf/page_index.h"
#include "pdf/page_info.h"

#include <QFrame>
#include <QList>
#include <QSet>
#include <QTreeWidget>

#include <optional>
#include <utility>

class QLabel;
class QToolButton;

namespace papyrion {

// A bookmark's place in the tree: its index among its siblings at each level, top level first.
using BookmarkPath = QList<int>;

// The bookmarks tree. Dragging a bookmark onto another nests it there; between two, it goes
// there. The tree itself never moves an item: the drop is reported and the next outline shows
// the result.
class BookmarkTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit BookmarkTree(QWidget *parent = nullptr);

    static BookmarkPath pathOf(const QTreeWidgetItem *item);
    QTreeWidgetItem *itemAt(const BookmarkPath &path) const;
    using QTreeWidget::itemAt;
    // A title is being typed.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

Q_SIGNALS:
    // from goes to be child number row (counted before the move) of parent.
    void moveRequested(
        const papyrion::BookmarkPath &from, const papyrion::BookmarkPath &parent, int row);
    void deletePressed(QTreeWidgetItem *item);

protected:
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The column beside the page thumbnails that shows the document's outline as a tree. A click (or
// Enter) on a bookmark goes to its page and place; the bookmark of the page in view is marked
// while the document scrolls. Bookmarks are added (the header's button, or the editor's key),
// renamed (F2 or a double click), deleted (Delete or the context menu) and moved by dragging.
// It holds no document logic: every change is a signal for the bookmark commands.
class BookmarksPanel : public QFrame
{
    Q_OBJECT

public:
    static constexpr int panelWidth = 240;

    explicit BookmarksPanel(QWidget *parent = nullptr);

    // Shows a new outline; bookmarks the user opened or closed stay so where their titles stay.
    void setBookmarks(const QList<Bookmark> &bookmarks);
    // Marks the bookmark of page: the last one in reading order that leads to it, else the last
    // one before it; shown on the nearest open level.
    void setCurrentPage(PageIndex page);
    // Starts renaming the bookmark at path, when it is there.
    void editTitle(const BookmarkPath &path);
    // Starts renaming the bookmark titled title at path once the outline shown holds it (a
    // bookmark just added, whose version's outline may come a moment later).
    void editTitleOnceShown(const BookmarkPath &path, const QString &title);
    BookmarkTree *tree() const { return _tree; }
    // The bookmark marked for the current page, if any.
    QTreeWidgetItem *markedItem() const;

Q_SIGNALS:
    void bookmarkActivated(papyrion::PageIndex page, std::optional<double> top);
    void addRequested();
    void renameRequested(const papyrion::BookmarkPath &path, const QString &title);
    void deleteRequested(const papyrion::BookmarkPath &path);
    void moveRequested(
        const papyrion::BookmarkPath &from, const papyrion::BookmarkPath &parent, int row);

private:
    void addItems(const QList<Bookmark> &bookmarks, QTreeWidgetItem *parent, const QString &key);
    void activate(QTreeWidgetItem *item);
    void onItemChanged(QTreeWidgetItem *item);
    void showContextMenu(QPoint position);
    void nameWhenShown();

    QLabel *_emptyLabel = nullptr;
    QToolButton *_addButton = nullptr;
    BookmarkTree *_tree = nullptr;
    QList<Bookmark> _bookmarks; // shown
    // Bookmarks the user opened or closed, by their titles from the top.
    QSet<QString> _opened;
    QSet<QString> _closed;
    std::optional<PageIndex> _currentPage;
    // A bookmark to rename once shown: its path and title.
    std::optional<std::pair<BookmarkPath, QString>> _toName;
};

} // namespace papyrion
