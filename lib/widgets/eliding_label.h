#pragma once

#include <QLabel>

namespace papyrion {

// One line of plain text that ends with an ellipsis when it does not fit. Its size hint does not
// ask for the whole text, so a layout may give it any width; text() stays the whole text.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget *parent = nullptr);

    QSize minimumSizeHint() const override;
    // True when the text is cut at the current width.
    bool isElided() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace papyrion
