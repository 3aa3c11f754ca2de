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
    layout->addWidget(createHomeScreen(this));
}

QWidget *createHomeScreen(QWidget *parent)
{
    return new EditorScreen(parent);
}

} // namespace papyrion
