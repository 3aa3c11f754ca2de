#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace papyrion {

// A small circular progress indicator for work of unknown length: an arc in the accent colour
// that turns for as long as the indicator is shown.
class SpinningIndicator : public QWidget
{
    Q_OBJECT

public:
    // diameter and strokeWidth in logical pixels.
    explicit SpinningIndicator(int diameter, qreal strokeWidth, QWidget *parent = nullptr);
    ~SpinningIndicator() override;

    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal _strokeWidth;
    QVariantAnimation *_turn = nullptr;
};

} // namespace papyrion
