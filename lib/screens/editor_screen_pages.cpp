// The page commands: rotate, delete, extract, insert, move and duplicate pages.

#include "screens/editor_screen.h"

#include "widgets/pdf_viewer_controller.h"

#include <algorithm>

namespace papyrion {

int EditorScreen::_pageIndex() const
{
    // Viewer page numbers count from 1; this gives an index from 0, e.g. page 3 gives 2, and never
    // goes below 0, even when the viewer reports 0.
    return std::max(0, _viewerController->pageNumber() - 1);
}

// Each page command here ends at once without touching the document, so the tiles and buttons that
// start them have no effect.
QCoro::Task<> EditorScreen::_rotatePage() { co_return; }
QCoro::Task<> EditorScreen::_rotateAll() { co_return; }
QCoro::Task<> EditorScreen::_deletePages() { co_return; }
QCoro::Task<> EditorScreen::_extractPages() { co_return; }
QCoro::Task<> EditorScreen::_insertBlankPage() { co_return; }
QCoro::Task<> EditorScreen::_movePage(int) { co_return; }
QCoro::Task<> EditorScreen::_movePageTo(int, int) { co_return; }
QCoro::Task<> EditorScreen::_deleteCurrentPage() { co_return; }
QCoro::Task<> EditorScreen::_insertBlankAfter(int) { co_return; }
QCoro::Task<> EditorScreen::_duplicateSelection(QList<int>) { co_return; }
QCoro::Task<> EditorScreen::_deleteSelection(QList<int>) { co_return; }
QCoro::Task<> EditorScreen::_rotateSelection(QList<int>, bool) { co_return; }
QCoro::Task<> EditorScreen::_extractSelection(QList<int>) { co_return; }
// Always yields no pages, as if the picker had been dismissed.
QCoro::Task<std::optional<QList<int>>> EditorScreen::_pickPages(QString, QSet<int>, QString)
{
    co_return std::nullopt;
}
// Both names are always empty strings.
QString EditorScreen::_derivedName() const { return {}; }
QString EditorScreen::_baseName() const { return {}; }
// Does nothing with the flag or the text it is given.
void EditorScreen::_warnIfLossy(bool, const QString &) {}

} // namespace papyrion
