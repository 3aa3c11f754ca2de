#pragma once

#include "widgets/application_name.h"
#include "widgets/theme.h"

#include <QWidget>

#include <memory>

namespace papyrion {

class Tools;

// The application object: applies the theme and shows the home screen, filling its parent.
class PapyrionApp : public QWidget
{
    Q_OBJECT
public:
    explicit PapyrionApp(QWidget *parent = nullptr);
    ~PapyrionApp() override;

    static QString title() { return applicationName(); }

private:
    // Declared before the screen, which uses it: the screen goes first.
    std::unique_ptr<Tools> _tools;
    // Also a Qt child of this, for the layout; deleted here before the children are.
    std::unique_ptr<QWidget> _screen;
};

// The application's one screen over tools, which outlive it.
std::unique_ptr<QWidget> createHomeScreen(Tools &tools);

} // namespace papyrion
