/*
 * Builds the application widget: it applies the theme, creates the Tools it owns, and fills itself
 * edge to edge with the home screen, an EditorScreen built over those tools.
 */
#include "app.h"

#include "screens/editor_screen.h"
#include "services/tools.h"

#include <QVBoxLayout>

namespace papyrion {

PapyrionApp::PapyrionApp(QWidget *parent)
    : QWidget(parent)
    , _tools(std::make_unique<Tools>())
{
    theme::apply();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _screen = createHomeScreen(*_tools);
    layout->addWidget(_screen.get());
}

PapyrionApp::~PapyrionApp() = default;

std::unique_ptr<QWidget> createHomeScreen(Tools &tools)
{
    return std::make_unique<EditorScreen>(tools);
}

} // namespace papyrion
