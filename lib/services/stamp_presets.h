#pragma once

#include "services/stamp_glyph.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace papyrion {

// One stamp the user can choose: the label and colour drawn on the page, the glyph drawn at the
// label's left, and the icon the stamp dialog shows for it.
struct StampPreset
{
    QString label;
    QColor color = Qt::black; // opaque
    QString icon; // design name of an icon of the application's icon font, e.g. "check_circle"
    StampGlyph glyph = StampGlyph::check;
};

// The thirteen presets, in the order the stamp dialog shows them (three to a row).
const QList<StampPreset> &stampPresets();

// The preset whose label is label, ignoring case and white space at either end; none when no
// preset has that label.
std::optional<StampPreset> stampPresetFor(const QString &label);

} // namespace papyrion
