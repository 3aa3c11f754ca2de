#pragma once

#include <QToolButton>
#include <QWidget>

namespace papyrion {

// A compact icon button of the editor's toolbar. The icon is drawn in the main text colour, in the
// accent colour while the button is active and enabled, and greyed while it is disabled (a button
// is disabled when its command cannot run now). The tooltip names the command and its shortcut;
// it is also the button's accessible name.
class ToolbarButton : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive)

public:
    // iconName: a Material Icons name ("undo", "zoom_in", ...).
    ToolbarButton(const QString &iconName, const QString &toolTip, QWidget *parent = nullptr);

    QString iconName() const { return _iconName; }
    void setIconName(const QString &name);
    bool isActive() const { return _active; }
    void setState(bool enabled, bool active = false);

private:
    void updateIcon();

    QString _iconName;
    bool _active = false;
};

// A vertical hairline between groups of toolbar buttons: 20 pixels wide, its line inset by 10
// pixels at the top and at the bottom.
class ToolbarDivider : public QWidget
{
    Q_OBJECT

public:
    explicit ToolbarDivider(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {20, 52}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace papyrion
