#pragma once

#include "pdf/page_info.h"
#include "pdf/poppler_file.h"
#include "pdf/render_source.h"

#include <optional>

namespace papyrion {

// A document as the renderer reads it: its pages' shapes, annotations, outline (without places
// on the page) and labels. For documents the engine cannot read, which are then shown for
// reading only. info is set exactly when failure is not.
struct RenderedReading
{
    std::optional<DocumentInfo> info;
    std::optional<PdfLoadFailure> failure;
};

RenderedReading readRendered(const RenderSource &source);

// The number of pages the renderer can draw: those of its page tree that it can read; none
// when it cannot open the document.
std::optional<int> drawablePageCount(const RenderSource &source);

} // namespace papyrion
