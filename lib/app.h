#pragma once

#include "services/tools.h"
#include "widgets/application_name.h"
#include "widgets/theme.h"

#include <QWidget>

#include <memory>

namespace papyrion {

// The application object: applies the theme and shows the home screen, filling its parent. It
// owns the outside tools the screen runs, and they outlive the screen.
class PapyrionApp : public QWidget
{
    Q_OBJECT
public:
    explicit PapyrionApp(QWidget *parent = nullptr);
    ~PapyrionApp() override;

    static QString title() { return applicationName(); }

private:
    Tools _tools;
    std::unique_ptr<QWidget> _screen;
};

// The application's one screen, built inside parent, running its tools through tools.
QWidget *createHomeScreen(Tools &tools, QWidget *parent);

} // namespace papyrion
