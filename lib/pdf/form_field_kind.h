#pragma once

namespace papyrion {

// The kind of an interactive form field. Push buttons and signature fields are listed but never
// filled; other covers field types this editor does not know.
enum class FormFieldKind { text, checkBox, radio, combo, listBox, pushButton, signature, other };

// What a form relies on that this editor does not run: an XFA form whose interactive form has no
// field to fill (a dynamic form drawn by its XFA description), and scripts that calculate some
// fields from others (their results are not updated when a field is filled here).
struct FormScripts
{
    bool xfaOnly = false;
    bool calculations = false;
};

} // namespace papyrion
