#pragma once

#include "pdf/form_fields.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace papyrion {

class DocumentFonts;

// Draws the normal appearance of one widget of a text or choice field from the field's value,
// replacing every appearance it had: a text field's value on one line, wrapped over several
// (multi-line) or one character per cell (comb); a combo box's chosen item; a list box's items
// from its top index, the selected ones marked. Text goes in Helvetica when WinAnsi can encode
// it, else in the embedded Unicode faces of `fonts`, so every script the fonts cover is drawn;
// call DocumentFonts::writeEmbedded once every widget is drawn. The field's /DA gives the size
// (0: fit the box) and colour; /MK gives background, border and rotation; /Q the alignment.
void drawFieldAppearance(
    QPDF &qpdf, DocumentFonts &fonts, FormField &field, QPDFObjectHandle widget);

} // namespace papyrion
