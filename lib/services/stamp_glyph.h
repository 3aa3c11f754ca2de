#pragma once

#include <QString>

#include <optional>

namespace papyrion {

// The pictogram drawn at the left of a stamp, in declaration order. Plain value: it crosses to
// background workers as is.
enum class StampGlyph { check, cross, ban, eye, flag, clock, doc, lock, pen, star, inbox, badge };

// The glyph's name as written here ("check", "cross", ... "badge").
QString stampGlyphName(StampGlyph glyph);
// The glyph of that name, ignoring case; none for any other text.
std::optional<StampGlyph> stampGlyphNamed(const QString &name);

} // namespace papyrion
