/*
 * Shows a document's outline as an editable tree and turns user edits into requests instead of
 * applying them. Drops, renames and deletes go out as moveRequested, renameRequested and
 * deleteRequested with BookmarkPath row lists; the tree changes only when the owner passes the new
 * outline to setBookmarks. Each item carries its page, place, document title and a key made of the
 * titles from the root, and those keys let open and closed states survive rebuilds. setCurrentPage
 * marks the bookmark for the page in view, and editTitleOnceShown holds a title edit until the
 * panel is visible and shows the matching outline.
 */
#include "widgets/bookmarks_panel.h"

#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace papyrion {

namespace {

// Custom item data roles, all in column 0, starting at Qt::UserRole so they do not clash with Qt's
// own roles.
enum Role {
    pageRole = Qt::UserRole, // 0-based page, -1 for none
    topRole, // the place on the page, or nothing
    titleRole, // the title as the document has it
    keyRole, // the titles from the top, for keeping bookmarks open
};

QString keyOf(const QString &parentKey, const QString &title)
{
    // Titles are joined with the 0x1f control character: parent key "Part 1" and title "Intro"
    // give "Part 1", 0x1f, "Intro". Siblings with equal titles get equal keys and so share their
    // open state.
    return parentKey.isEmpty() ? title : parentKey + QChar(0x1f) + title;
}

// Every item below parent (the whole tree for null) in reading order.
void collect(QTreeWidget *tree, QTreeWidgetItem *parent, QList<QTreeWidgetItem *> &into)
{
    // Depth-first, each item before its children: the order in which setCurrentPage lets later
    // bookmarks win.
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *item = parent ? parent->child(i) : tree->topLevelItem(i);
        into.append(item);
        collect(tree, item, into);
    }
}

} // namespace

// ---- BookmarkTree ----

BookmarkTree::BookmarkTree(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("bookmarksTree"));
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    setTextElideMode(Qt::ElideRight);
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFrameShape(QFrame::NoFrame);
    header()->setStretchLastSection(true);
}

// Walks from the item to the root, prepending the row at each level, so the path reads from the
// top: the third child of the second top-level item gives [1, 2]. A null item gives the empty
// path, which stands for the top level.
BookmarkPath BookmarkTree::pathOf(const QTreeWidgetItem *item)
{
    BookmarkPath path;
    for (; item; item = item->parent()) {
        const QTreeWidgetItem *parent = item->parent();
        path.prepend(parent
                ? parent->indexOfChild(const_cast<QTreeWidgetItem *>(item))
                : item->treeWidget()->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)));
    }
    return path;
}

QTreeWidgetItem *BookmarkTree::itemAt(const BookmarkPath &path) const
{
    QTreeWidgetItem *item = nullptr;
    for (const int index : path) {
        const int count = item ? item->childCount() : topLevelItemCount();
        // A row out of range at any level gives null instead of a wrong item; an empty path also
        // gives null, as no item stands for the top level.
        if (index < 0 || index >= count)
            return nullptr;
        item = item ? item->child(index) : topLevelItem(index);
    }
    return item;
}

void BookmarkTree::dropEvent(QDropEvent *event)
{
    QTreeWidgetItem *dragged = currentItem();
    // Only moves inside this tree are handled; the tree selects one item at a time, so the current
    // item is the one being dragged.
    if (event->source() != this || !dragged) {
        event->ignore();
        return;
    }
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    BookmarkPath parent;
    // Without a target item the drop lands after the last top-level bookmark.
    int row = topLevelItemCount();
    if (target) {
        QTreeWidgetItem *targetParent = target->parent();
        const int index
            = targetParent ? targetParent->indexOfChild(target) : indexOfTopLevelItem(target);
        switch (dropIndicatorPosition()) {
        // Dropped onto an item, the bookmark becomes its last child; above or below, it takes the
        // target's row or the row after it under the same parent.
        case QAbstractItemView::OnItem:
            parent = pathOf(target);
            row = target->childCount();
            break;
        case QAbstractItemView::AboveItem:
            parent = pathOf(targetParent);
            row = index;
            break;
        case QAbstractItemView::BelowItem:
            parent = pathOf(targetParent);
            row = index + 1;
            break;
        case QAbstractItemView::OnViewport:
            break;
        }
    }
    // The tree stays as it is until the document says otherwise.
    event->setDropAction(Qt::IgnoreAction);
    // Accepted so the drag counts as handled, even though nothing in the tree moves.
    event->accept();
    const BookmarkPath from = pathOf(dragged);
    // A bookmark cannot move into itself or below it: from [1] and parent [1, 0] share the prefix
    // [1], so nothing is emitted; dropping onto itself makes parent equal from and is refused the
    // same way.
    if (parent.size() >= from.size() && parent.mid(0, from.size()) == from)
        return;
    Q_EMIT moveRequested(from, parent, row);
}

void BookmarkTree::keyPressEvent(QKeyEvent *event)
{
    // Only outside editing, so Delete and Backspace still edit the text while a title is being
    // typed.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        && state() != QAbstractItemView::EditingState && currentItem()) {
        Q_EMIT deletePressed(currentItem());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// ---- BookmarksPanel ----

BookmarksPanel::BookmarksPanel(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("bookmarksPanel"));
    setFixedWidth(panelWidth);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#bookmarksPanel { background: #15181E; border: none;"
                                 " border-right: 1px solid #2A303B; }"
                                 " #bookmarksTree { background: #15181E; }"
                                 " #bookmarksTree::item { padding: 3px 0px; }"));

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 8, 8, 8);
    auto *title = new QLabel(QStringLiteral("Bookmarks"), header);
    QFont bold = theme::sizedFont(title, 12);
    bold.setBold(true);
    title->setFont(bold);
    _addButton = new QToolButton(header);
    _addButton->setObjectName(QStringLiteral("addBookmarkButton"));
    _addButton->setAutoRaise(true);
    _addButton->setIcon(icons::icon(QStringLiteral("add"), QColor(theme::onSurface)));
    _addButton->setToolTip(QStringLiteral("Add a bookmark for this page"));
    connect(_addButton, &QToolButton::clicked, this, &BookmarksPanel::addRequested);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    headerRow->addWidget(_addButton);

    _tree = new BookmarkTree(this);
    _emptyLabel = new QLabel(
        QStringLiteral("This document has no bookmarks. Add one for the page in view with the "
                       "button above."),
        this);
    _emptyLabel->setObjectName(QStringLiteral("bookmarksEmpty"));
    _emptyLabel->setWordWrap(true);
    _emptyLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _emptyLabel->setContentsMargins(16, 16, 16, 16);
    theme::setTextRole(_emptyLabel, theme::TextRole::secondary);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(_tree, 1);
    // The tree and the empty label share the space; setBookmarks shows exactly one of them.
    column->addWidget(_emptyLabel, 1);

    connect(
        _tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { activate(item); });
    connect(_tree, &QTreeWidget::itemActivated, this,
        [this](QTreeWidgetItem *item) { activate(item); });
    connect(_tree, &QTreeWidget::itemChanged, this, &BookmarksPanel::onItemChanged);
    connect(_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        // Each choice is added to one set and taken out of the other, so the user's latest open or
        // close beats the document's open flag on the next rebuild.
        const QString key = item->data(0, keyRole).toString();
        _opened.insert(key);
        _closed.remove(key);
    });
    connect(_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        const QString key = item->data(0, keyRole).toString();
        _closed.insert(key);
        _opened.remove(key);
    });
    connect(_tree, &BookmarkTree::moveRequested, this, &BookmarksPanel::moveRequested);
    connect(_tree, &BookmarkTree::deletePressed, this,
        [this](QTreeWidgetItem *item) { Q_EMIT deleteRequested(BookmarkTree::pathOf(item)); });
    connect(_tree, &QWidget::customContextMenuRequested, this, &BookmarksPanel::showContextMenu);
    // The empty outline with no items takes the rebuild path, which shows the empty label from the
    // start.
    setBookmarks({});
}

void BookmarksPanel::setBookmarks(const QList<Bookmark> &bookmarks)
{
    // The same outline again leaves the tree alone, with a title being typed, unless the tree
    // still shows a title that was typed and never became the document's.
    QList<QTreeWidgetItem *> items;
    collect(_tree, nullptr, items);
    // False while some item shows a typed title its stored title does not match, such as a rename
    // the document has not applied yet.
    const bool showsTitles = std::all_of(items.cbegin(), items.cend(),
        [](const QTreeWidgetItem *item) { return item->text(0) == item->data(0, titleRole); });
    // items.isEmpty() forces the rebuild for an empty outline as well, so the visibility of the
    // tree and the label is always set.
    if (bookmarks != _bookmarks || !showsTitles || items.isEmpty()) {
        _bookmarks = bookmarks;
        // Blocks itemChanged and itemExpanded while items are made, so building the tree emits no
        // renames and does not rewrite the remembered open states.
        const QSignalBlocker blocker(_tree);
        _tree->clear();
        addItems(bookmarks, nullptr, QString());
        _tree->setVisible(!bookmarks.isEmpty());
        _emptyLabel->setVisible(bookmarks.isEmpty());
        // Clearing the tree dropped the marked item, so the last page given is marked again.
        if (_currentPage)
            setCurrentPage(*_currentPage);
    }
    // Called on both paths so a pending title edit starts as soon as an outline holding its
    // bookmark arrives.
    nameWhenShown();
}

void BookmarksPanel::editTitleOnceShown(const BookmarkPath &path, const QString &title)
{
    // Replaces any edit still waiting.
    _toName = std::pair(path, title);
    nameWhenShown();
}

void BookmarksPanel::nameWhenShown()
{
    if (!_toName || !isVisible())
        return;
    const QTreeWidgetItem *item = _tree->itemAt(_toName->first);
    if (!item || item->data(0, titleRole).toString() != _toName->second)
        return; // the outline shown is still the one before
    editTitle(_toName->first);
    // Cleared after starting so the edit opens only once.
    _toName.reset();
}

void BookmarksPanel::addItems(
    const QList<Bookmark> &bookmarks, QTreeWidgetItem *parent, const QString &parentKey)
{
    for (const Bookmark &bookmark : bookmarks) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(_tree);
        const QString key = keyOf(parentKey, bookmark.title);
        item->setText(0, bookmark.title);
        item->setToolTip(0, bookmark.title);
        // Bookmarks without a page get -1: activate ignores them and setCurrentPage never marks
        // them for a page.
        item->setData(0, pageRole, bookmark.page ? bookmark.page->value : -1);
        // Without a place topRole stays unset, and activate turns the invalid value into nullopt.
        if (bookmark.top)
            item->setData(0, topRole, *bookmark.top);
        item->setData(0, titleRole, bookmark.title);
        item->setData(0, keyRole, key);
        item->setFlags(
            item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
        addItems(bookmark.children, item, key);
        // The user's open choice wins, then the user's close, then the document's open flag.
        item->setExpanded(_opened.contains(key) || (bookmark.open && !_closed.contains(key)));
    }
}

void BookmarksPanel::setCurrentPage(PageIndex page)
{
    _currentPage = page;
    QList<QTreeWidgetItem *> items;
    collect(_tree, nullptr, items);
    QTreeWidgetItem *onPage = nullptr;
    QTreeWidgetItem *before = nullptr;
    int beforePage = -1;
    for (QTreeWidgetItem *item : items) {
        const int itemPage = item->data(0, pageRole).toInt();
        // The last item in reading order on the page wins; failing that, the one on the latest
        // earlier page, later items winning ties. With bookmarks on pages 0, 4, 4 and 9 and page 6
        // in view, the second page-4 bookmark is marked.
        if (itemPage == page.value)
            onPage = item;
        else if (itemPage >= 0 && itemPage < page.value && itemPage >= beforePage) {
            before = item;
            beforePage = itemPage;
        }
    }
    QTreeWidgetItem *marked = onPage ? onPage : before;
    // A bookmark inside a closed one is shown by the nearest open level above it.
    for (QTreeWidgetItem *up = marked ? marked->parent() : nullptr; up; up = up->parent()) {
        if (!up->isExpanded())
            marked = up;
    }
    // Nothing to do when the mark does not move, which also avoids scrolling again.
    if (marked == _tree->currentItem())
        return;
    // The selection is left alone while a title is typed; _currentPage is already stored, so the
    // next rebuild marks it.
    if (_tree->isEditing())
        return;
    if (!marked) {
        _tree->clearSelection();
        _tree->setCurrentItem(nullptr);
        return;
    }
    _tree->setCurrentItem(marked);
    _tree->scrollToItem(marked);
}

QTreeWidgetItem *BookmarksPanel::markedItem() const
{
    return _tree->currentItem();
}

void BookmarksPanel::editTitle(const BookmarkPath &path)
{
    if (QTreeWidgetItem *item = _tree->itemAt(path)) {
        _tree->setCurrentItem(item);
        _tree->scrollToItem(item);
        _tree->editItem(item);
    }
}

void BookmarksPanel::activate(QTreeWidgetItem *item)
{
    const int page = item ? item->data(0, pageRole).toInt() : -1;
    // Items without a page (-1) and a null item do nothing.
    if (page < 0)
        return;
    const QVariant top = item->data(0, topRole);
    Q_EMIT bookmarkActivated(
        PageIndex(page), top.isValid() ? std::optional(top.toDouble()) : std::nullopt);
}

void BookmarksPanel::onItemChanged(QTreeWidgetItem *item)
{
    const QString was = item->data(0, titleRole).toString();
    const QString title = item->text(0).trimmed();
    // Trimmed first, so "  Intro " for "Intro" counts as unchanged. The document's title is put
    // back with signals blocked so this setText does not come back here.
    if (title.isEmpty() || title == was) {
        const QSignalBlocker blocker(_tree);
        item->setText(0, was);
        return;
    }
    // The typed text stays shown; setBookmarks rebuilds the tree if the document keeps the old
    // title.
    Q_EMIT renameRequested(BookmarkTree::pathOf(item), title);
}

void BookmarksPanel::showContextMenu(QPoint position)
{
    QTreeWidgetItem *item = _tree->itemAt(position);
    QMenu menu(this);
    menu.addAction(
        QStringLiteral("Add bookmark for this page"), this, &BookmarksPanel::addRequested);
    if (item) {
        const BookmarkPath path = BookmarkTree::pathOf(item);
        menu.addSeparator();
        menu.addAction(QStringLiteral("Rename"), this, [this, item] { _tree->editItem(item); });
        menu.addAction(
            QStringLiteral("Delete"), this, [this, path] { Q_EMIT deleteRequested(path); });
    }
    // The position arrives in viewport coordinates, so it is mapped from the viewport; exec blocks
    // until the menu closes.
    menu.exec(_tree->viewport()->mapToGlobal(position));
}

} // namespace papyrion
