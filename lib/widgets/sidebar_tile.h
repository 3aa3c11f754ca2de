#pragma once

#include <QAbstractButton>
#include <QLabel>

namespace papyrion {

// The title of a group of sidebar tiles: the label in capitals, 11 px, bold, letter spacing 1.2,
// in the secondary text colour.
class SectionHeader : public QLabel
{
    Q_OBJECT

public:
    explicit SectionHeader(const QString &label, QWidget *parent = nullptr);
};

// A dense row of the tools sidebar: a 19-pixel icon and a 13.5-pixel label. Clicking an enabled
// row emits clicked(). A disabled row is dimmed (icon at 30 %, label at 38 % of the main text
// colour), ignores clicks and, when it has a disabled hint, shows the hint as its tooltip. An
// enabled active row is drawn selected, in the accent colour with a semi-bold label.
class SidebarTile : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive)

public:
    // iconName: a Material Icons name.
    SidebarTile(const QString &iconName, const QString &label, QWidget *parent = nullptr);

    QString label() const { return text(); }
    QString iconName() const { return _iconName; }
    bool isActive() const { return _active; }
    // disabledHint: shown while the tile is disabled; empty for none.
    void setState(bool enabled, bool active = false, const QString &disabledHint = {});

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont labelFont() const;

    QString _iconName;
    bool _active = false;
    bool _hovered = false;
};

} // namespace papyrion
