#pragma once

namespace papyrion {

// The kind of an interactive form field. Push buttons and signature fields are listed but never
// filled; other covers field types this editor does not know.
enum class FormFieldKind { text, checkBox, radio, combo, listBox, pushButton, signature, other };

} // namespace papyrion
