#pragma once

#include "services/stamp_presets.h"

#include <QAbstractButton>
#include <QDialog>

#include <optional>

namespace papyrion {

// One preset of the stamp dialog: a box with rounded corners and a border in the stamp's
// colour around the stamp's icon and bold label. Clicked with the pointer, or with Enter or
// Space once Tab has given it the focus.
class StampCell : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr qreal aspectRatio = 1.9; // width : height

    explicit StampCell(const StampPreset &preset, QWidget *parent = nullptr);

    const StampPreset &preset() const { return _preset; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    StampPreset _preset;
    bool _hovered = false;
};

// "Choose a stamp": the thirteen presets in a scrolling grid of three columns, in the order of
// stampPresets(); choosing one closes the dialog with it. "Cancel", Escape or closing answer
// nothing.
class StampDialog : public QDialog
{
    Q_OBJECT

public:
    explicit StampDialog(QWidget *parent = nullptr);
    ~StampDialog() override;

    // The chosen preset once the dialog was accepted; none otherwise.
    std::optional<StampPreset> preset() const { return _preset; }

private:
    std::optional<StampPreset> _preset;
};

} // namespace papyrion
