// The page commands: rotate, delete, extract, insert, move and duplicate pages.

#include "screens/editor_screen.h"

#include "widgets/pdf_viewer_controller.h"

#include <algorithm>

namespace papyrion {

int EditorScreen::_pageIndex() const
{
    return std::max(0, _viewerController->pageNumber() - 1);
}

} // namespace papyrion
