#pragma once

namespace papyrion {

// The pictogram drawn at the left of a stamp, in declaration order. Plain value: it crosses to
// background workers as is.
enum class StampGlyph { check, cross, ban, eye, flag, clock, doc, lock, pen, star, inbox, badge };

} // namespace papyrion
