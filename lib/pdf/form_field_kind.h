#pragma once

namespace papyrion {

// The kind of an interactive form field. ListBox and Other (radio buttons, push buttons,
// signatures) are kept so that positions count every field, but they are neither described nor
// filled.
enum class FormFieldKind { Text, CheckBox, Combo, ListBox, Other };

} // namespace papyrion
