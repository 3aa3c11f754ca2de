#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace papyrion {

class PdfViewerView;

// The amber pill centred 12 pixels below the top of the document area while placing: what the
// next click does, the size and rotation readout, and "Cancel (Esc)". It follows its parent's
// size.
class PlacementBanner : public QFrame
{
    Q_OBJECT

public:
    explicit PlacementBanner(QWidget *parent);

    // An empty readout hides its box (notes have no size).
    void setTexts(const QString &instruction, const QString &readout);
    QLabel *instruction() const { return _instruction; }
    QLabel *readout() const { return _readout; }
    QPushButton *cancelButton() const { return _cancel; }

Q_SIGNALS:
    void cancelClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place();

    QLabel *_instruction = nullptr;
    QLabel *_readout = nullptr;
    QPushButton *_cancel = nullptr;
};

// What a click would place, drawn under the pointer at 85 % opacity: a stamp's box and label, or
// the drawn signature (white made clear) with a seal marker when it seals. Clicks go through it.
// The item is as wide as the page under it is drawn by the viewer below the preview, times the
// item's share of the page width.
class PlacementPreview : public QWidget
{
    Q_OBJECT

public:
    struct Item
    {
        QString label; // a stamp: its label; empty for a signature
        QColor color;
        QImage signature; // a signature: its strokes on a clear ground
        bool sealed = false;
        double pageFraction = 0; // the width, as a fraction of the page's width
        double width = 0; // logical pixels, worked out by setItem from pageFraction
        double rotation = 0; // degrees, clockwise
        QPointF centre; // in the preview's own pixels
    };

    explicit PlacementPreview(QWidget *parent = nullptr);

    // The viewer whose pages size the item; null (the default) sizes it from the preview's width.
    void setViewer(PdfViewerView *viewer);
    // None hides the item.
    void setItem(std::optional<Item> item);
    const std::optional<Item> &item() const { return _item; }
    // The width, in the preview's pixels, of the page drawn under point (in the preview's pixels),
    // else of the viewer's current page; while no page is drawn, the preview's width at the
    // viewer's zoom.
    double shownPageWidth(QPointF point) const;

    // The drawn signature (a PNG, dark strokes on white) with its white made clear.
    static QImage clearGround(const QByteArray &png);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<PdfViewerView> _viewer;
    std::optional<Item> _item;
};

} // namespace papyrion
