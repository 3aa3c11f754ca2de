#pragma once

#include <QWidget>

#include <functional>

namespace papyrion {

// What the document area shows while no document is open: a short invitation and an "Open PDF"
// button that runs the open action.
class WelcomeView : public QWidget
{
    Q_OBJECT

public:
    explicit WelcomeView(std::function<void()> openAction, QWidget *parent = nullptr);
};

} // namespace papyrion
