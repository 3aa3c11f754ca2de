#pragma once

#include "services/stamp_presets.h"

#include <QDialog>

#include <optional>

namespace papyrion {

// "Choose a stamp": the thirteen presets in a grid of three columns; a click chooses one.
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
