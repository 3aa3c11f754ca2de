#pragma once

namespace papyrion {

class PdfDocument;

// Draws every annotation that has (or, for form fields, can be given) an appearance into the
// page content of its page and removes it, together with the form. Changes only the loaded
// document, which is written and read back when it had annotations (see the .cpp).
void flattenAnnotations(PdfDocument &document);

// Appends to output a new page that draws the source page as one form XObject: the page's
// visible box becomes the new page's MediaBox at (0, 0), and its rotation is kept as /Rotate,
// so the page looks as it did. Annotations are not carried over (flatten them first). The
// source must stay loaded until output is saved, because qpdf copies stream data then.
void appendPageDrawing(PdfDocument &output, PdfDocument &source, int sourceIndex);

} // namespace papyrion
