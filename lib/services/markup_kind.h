#pragma once

namespace papyrion {

// The annotation markText lays over the matching text lines: a yellow Highlight, a blue
// Underline or a red StrikeOut. Plain value: it crosses to background workers as is.
enum class MarkupKind { highlight, underline, strikethrough };

} // namespace papyrion
