#pragma once

#include "widgets/application_name.h"
#include "widgets/theme.h"

#include <QWidget>

namespace papyrion {

// The application object: applies the theme and shows the home screen, filling its parent.
class PapyrionApp : public QWidget
{
    Q_OBJECT
public:
    explicit PapyrionApp(QWidget *parent = nullptr);

    static QString title() { return applicationName(); }
};

// The application's one screen, built inside parent.
QWidget *createHomeScreen(QWidget *parent);

} // namespace papyrion
