/*
 * Holds the fixed list of stamp presets and finds one by its label. The list is built once, on the
 * first call, as a function-local static. stampPresetFor scans it in the order the dialog shows
 * it.
 */
#include "services/stamp_presets.h"

namespace papyrion {

const QList<StampPreset> &stampPresets()
{
    // A function-local static is initialised once, even when the first calls are concurrent, and
    // the returned reference stays valid until the program ends. Several presets share a glyph or
    // a colour (REJECTED and NOT APPROVED both use the cross), so only the label tells them apart.
    static const QList<StampPreset> presets {
        {QStringLiteral("APPROVED"), QColor(46, 125, 50), QStringLiteral("check_circle"),
            StampGlyph::check},
        {QStringLiteral("REJECTED"), QColor(198, 40, 40), QStringLiteral("cancel"),
            StampGlyph::cross},
        {QStringLiteral("DRAFT"), QColor(21, 101, 192), QStringLiteral("description"),
            StampGlyph::doc},
        {QStringLiteral("CONFIDENTIAL"), QColor(183, 28, 28), QStringLiteral("lock"),
            StampGlyph::lock},
        {QStringLiteral("REVIEWED"), QColor(2, 119, 189), QStringLiteral("visibility"),
            StampGlyph::eye},
        {QStringLiteral("FINAL"), QColor(27, 94, 32), QStringLiteral("flag"), StampGlyph::flag},
        {QStringLiteral("VOID"), QColor(211, 47, 47), QStringLiteral("block"), StampGlyph::ban},
        {QStringLiteral("FOR PUBLIC RELEASE"), QColor(46, 125, 50), QStringLiteral("outbox"),
            StampGlyph::inbox},
        {QStringLiteral("NOT APPROVED"), QColor(198, 40, 40), QStringLiteral("highlight_off"),
            StampGlyph::cross},
        {QStringLiteral("COMPLETED"), QColor(46, 125, 50), QStringLiteral("star"),
            StampGlyph::star},
        {QStringLiteral("RECEIVED"), QColor(21, 101, 192), QStringLiteral("schedule"),
            StampGlyph::clock},
        {QStringLiteral("SIGNED"), QColor(2, 119, 189), QStringLiteral("draw"), StampGlyph::pen},
        {QStringLiteral("ORIGINAL"), QColor(78, 52, 46), QStringLiteral("verified"),
            StampGlyph::badge},
    };
    return presets;
}

std::optional<StampPreset> stampPresetFor(const QString &label)
{
    // Only the argument is trimmed, since the preset labels carry no surrounding spaces: "  draft
    // " matches DRAFT. The match is returned as a copy of the preset.
    const QString wanted = label.trimmed();
    for (const StampPreset &preset : stampPresets()) {
        if (preset.label.compare(wanted, Qt::CaseInsensitive) == 0)
            return preset;
    }
    return std::nullopt;
}

} // namespace papyrion
