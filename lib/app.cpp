#include "app.h"

#include "screens/editor_screen.h"

#include <QVBoxLayout>

namespace papyrion {

PapyrionApp::PapyrionApp(QWidget *parent)
    : QWidget(parent)
{
    theme::apply();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _screen.reset(createHomeScreen(_tools, this));
    layout->addWidget(_screen.get());
}

PapyrionApp::~PapyrionApp() = default;

QWidget *createHomeScreen(Tools &tools, QWidget *parent)
{
    return new EditorScreen(tools, parent);
}

} // namespace papyrion
