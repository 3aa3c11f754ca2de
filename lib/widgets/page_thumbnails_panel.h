#pragma once

#include "pdf/page_index.h"
#include "pdf/page_info.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace papyrion {

class PagePreviews;

// What the thumbnails panel shows besides the previews; the editor fills it from its document,
// runner, page commands and thumbnails on every change.
struct ThumbnailPanelState
{
    int pageCount = 0;
    PageIndex currentPage;
    bool loading = false; // previews are being drawn
    std::optional<QString> errorText; // shown instead of the list, with "Try again"
    QList<PageInfo> pages; // sizes and rotations, possibly fewer than pageCount
    QSet<PageIndex> selected;
};

// One entry of a tile's context menu: the value it answers and its words.
struct ThumbnailMenuEntry
{
    QString value; // empty for a divider
    QString text;
};

class PageThumbnailsPanel;

// The scrolling column of page tiles. Draws only the rows in view; asks the panel's previews for
// the pictures of those rows (and of a few rows around them) at their size in device pixels
// whenever the rows in view, their sizes or the previews' version change, and shows the
// placeholder until a picture is there. Pressing on a picture and moving drags the page; the
// drop reports the page's final index.
class ThumbnailList : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit ThumbnailList(PageThumbnailsPanel *panel);

    // The tile of a row, in viewport coordinates: its picture frame and the whole row.
    QRect pictureRect(int index) const;
    QRect rowRect(int index) const;
    // The row at a viewport point, or -1.
    int indexAt(QPoint point) const;
    // The hover pill's buttons of a row: rotate left, rotate right, delete page.
    QList<QRect> pillButtons(int index) const;
    std::optional<int> hoveredIndex() const { return _hovered; }
    void relayout();
    void ensureVisible(int index);
    // The pages whose rows are at least partly in view, in order; none while the list is hidden
    // or has no rows.
    QList<PageIndex> pagesInView() const;
    // The size, in device pixels, a row's picture is drawn at.
    QSize pictureBox(int index) const;
    // Rows past either end of the view whose previews are asked for too, after those in view.
    static constexpr int previewWindowRows = 6;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    friend class PageThumbnailsPanel;
    void paintTile(QPainter &painter, int index);
    // Asks for the previews of the rows in view, then of the window around them, once control
    // returns to the event loop (however many changes come before).
    void _schedulePreviewRequest();
    void _requestPreviews();
    int slotAt(int y) const; // insertion slot 0 … pageCount for a drop at y
    void setHovered(std::optional<int> index);

    PageThumbnailsPanel *_panel;
    std::vector<int> _tops; // row tops in content coordinates; one more entry than rows
    std::optional<int> _hovered;
    std::optional<int> _pressed;
    QPoint _pressPoint;
    bool _dragging = false;
    int _dropSlot = -1;
    bool _requestScheduled = false;
};

// The column at the left of the editor listing every page as a small picture with its number:
// shows the current page and the selection, selects with clicks (Ctrl/Cmd toggles, Shift selects
// a range from the last plain or toggling click), reorders by dragging, and acts on a page or on
// the selection through the hover pill, the context menu, the selection bar and the keys (arrows
// move the current page, Delete deletes the selection). It holds no document logic: every
// action is a signal for the page commands.
class PageThumbnailsPanel : public QFrame
{
    Q_OBJECT

public:
    static constexpr int panelWidth = 200;
    static constexpr double defaultAspectRatio = 70.0 / 99.0;

    explicit PageThumbnailsPanel(QWidget *parent = nullptr);

    void setState(ThumbnailPanelState state);
    const ThumbnailPanelState &state() const { return _state; }
    // Where the pictures come from; none shows placeholders. Not owned; it may go before the
    // panel, which then shows placeholders.
    void setPreviews(PagePreviews *previews);
    PagePreviews *previews() const { return _previews; }

    // Width over height of page index as drawn: rotated by 90 or 270 degrees the sides swap;
    // a missing page or side gives defaultAspectRatio.
    static double aspectRatio(const QList<PageInfo> &pages, int index);
    // The pages an action on a tile acts on: the sorted selection when the tile is selected,
    // otherwise the tile alone.
    QList<PageIndex> targets(PageIndex page) const;
    // A click on a tile with the keyboard's modifiers.
    void handleTap(PageIndex page, Qt::KeyboardModifiers modifiers);
    // The fixed end of a Shift range: the last page clicked without Shift.
    std::optional<PageIndex> anchor() const { return _anchor; }
    // The context menu's entries, in order; runContextAction answers their values.
    static QList<ThumbnailMenuEntry> contextMenuEntries();
    void runContextAction(PageIndex page, const QString &value);
    // Whether the selection bar's "Delete" may run: some but not every page selected.
    bool canDeleteSelection() const;
    void deleteSelection();

    ThumbnailList *list() const { return _list; }

Q_SIGNALS:
    void selectionChanged(const QSet<papyrion::PageIndex> &pages);
    void pageTapped(papyrion::PageIndex page);
    void moveRequested(papyrion::PageIndex from, papyrion::PageIndex to); // to: the final index
    // The pages sorted.
    void rotateRequested(const QList<papyrion::PageIndex> &pages, bool clockwise);
    void deleteRequested(const QList<papyrion::PageIndex> &pages);
    void duplicateRequested(const QList<papyrion::PageIndex> &pages);
    void extractRequested(const QList<papyrion::PageIndex> &pages);
    void insertAfterRequested(papyrion::PageIndex page);
    void retryRequested();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    friend class ThumbnailList;
    QList<PageIndex> sortedSelection() const;
    void showContextMenu(int index, QPoint globalPosition);
    void updateChrome();
    QToolButton *barButton(const QString &icon, const QString &tooltip, bool destructive);

    ThumbnailPanelState _state;
    QPointer<PagePreviews> _previews;
    std::optional<PageIndex> _anchor;
    QLabel *_countLabel = nullptr;
    QProgressBar *_spinner = nullptr;
    QToolButton *_selectButton = nullptr;
    QStackedWidget *_body = nullptr;
    ThumbnailList *_list = nullptr;
    QLabel *_errorLabel = nullptr;
    QPushButton *_retryButton = nullptr;
    QWidget *_bar = nullptr;
    QToolButton *_barDelete = nullptr;
};

} // namespace papyrion
