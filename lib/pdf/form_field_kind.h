#pragma once

namespace papyrion {

// The kind of an interactive form field. listBox and other (radio buttons, push buttons,
// signatures) are kept so that positions count every field, but they are neither described nor
// filled.
enum class FormFieldKind { text, checkBox, combo, listBox, other };

} // namespace papyrion
