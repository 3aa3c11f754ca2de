#pragma once

namespace papyrion {

// The annotation laid over marked text: a yellow Highlight, a blue Underline or a red
// StrikeOut. Plain value: it crosses to background workers as is.
enum class MarkupKind { highlight, underline, strikethrough };

// Which occurrences of a text on a page markText marks.
enum class Occurrences { every, first };

} // namespace papyrion
