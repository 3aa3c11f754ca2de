/*
 * Converts between StampGlyph values and their lowercase names through one table, whose index is
 * the enum value.
 */
#include "services/stamp_glyph.h"

#include <array>

namespace papyrion {

namespace {

// In declaration order, so a glyph's value is its index.
constexpr std::array<const char *, 12> glyphNames {"check", "cross", "ban", "eye", "flag", "clock",
    "doc", "lock", "pen", "star", "inbox", "badge"};

} // namespace

QString stampGlyphName(StampGlyph glyph)
{
    return QString::fromLatin1(glyphNames.at(static_cast<std::size_t>(glyph)));
}

std::optional<StampGlyph> stampGlyphNamed(const QString &name)
{
    for (std::size_t i = 0; i < glyphNames.size(); ++i) {
        // The comparison ignores case, so "Check" and "CHECK" both give StampGlyph::check.
        if (name.compare(QLatin1String(glyphNames[i]), Qt::CaseInsensitive) == 0)
            return static_cast<StampGlyph>(i);
    }
    return std::nullopt;
}

} // namespace papyrion
