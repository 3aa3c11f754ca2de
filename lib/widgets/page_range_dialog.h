#pragma once

#include "pdf/page_index.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace papyrion {

// What the page range dialog offers and how it opens.
struct PageRangeOptions
{
    int pageCount = 0; // pages 1 … pageCount are offered
    QString title;
    QString actionLabel; // the confirming button
    QSet<PageIndex> initialSelection; // pages outside the document are left out
};

// The page numbers 1 … pageCount as tiles, eight to a row and 8 px apart, each 1.3 times as wide
// as high; the tiles follow the widget's width. Painted, not made of buttons, so that a
// document of thousands of pages stays quick. A click on a tile reports it; so does Space on the
// tile that has the keyboard focus, which the arrow keys move.
class PageTileGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int columns = 8;
    static constexpr int spacing = 8;
    static constexpr double aspectRatio = 1.3; // width / height

    explicit PageTileGrid(int pageCount, QWidget *parent = nullptr);

    // Which tiles are drawn as selected (0-based).
    void setSelection(const QSet<int> &selected);
    // Where tile index (0-based) is drawn in this widget; null outside the document.
    QRect tileRect(int index) const;
    // The tile under point, or -1.
    int tileAt(QPoint point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void tileClicked(int index);
    // The keyboard focus moved to tile index; the grid's owner scrolls it into view.
    void tileFocused(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QSizeF _tileSize(int width) const;
    void _moveFocus(int index);

    int _pageCount;
    QSet<int> _selected;
    int _pressed = -1; // tile under the last press; a click needs press and release on it
    int _hovered = -1;
    int _focusTile = 0;
};

// Lets the user choose pages of the open document by typing ranges ("1-3, 7, 12-") or by
// clicking tiles; the two stay in step. Buttons: "Select all", "Cancel" and the action, which is
// disabled while nothing is selected. Enter confirms when the action is enabled; Escape cancels.
class PageRangeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PageRangeDialog(PageRangeOptions options, QWidget *parent = nullptr);

    // The selection, sorted, once the action was pressed; none otherwise.
    std::optional<QList<PageIndex>> chosenPages() const { return _chosen; }
    // The current selection, in the order the pages were selected.
    QList<PageIndex> selection() const { return _selected; }

    static QString counterText(int selected, int pageCount);

private:
    // The current selection as compact 1-based ranges: "1-3, 7, 12-14".
    QString _formatSelection() const;
    // Selects or deselects one page (0-based) and rewrites the text.
    void _toggle(int index);
    // Replaces the selection with what text names; the text itself stays as typed.
    void _onTextChanged(const QString &text);
    // Selects every page and rewrites the text.
    void _selectAll();
    void _setSelection(QList<PageIndex> pages);
    void _rewriteText();
    void _redraw();
    void _confirm();

    PageRangeOptions _options;
    QList<PageIndex> _selected; // insertion order
    QSet<int> _selectedSet; // the same pages' indexes, for lookups and the tiles
    bool _syncingText = false; // the dialog itself is rewriting the field
    std::optional<QList<PageIndex>> _chosen;

    QLineEdit *_field = nullptr;
    QScrollArea *_scroll = nullptr;
    PageTileGrid *_grid = nullptr;
    QLabel *_counter = nullptr;
    QPushButton *_action = nullptr;
};

} // namespace papyrion
