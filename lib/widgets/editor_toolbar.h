#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

#include <optional>

class QAction;

namespace papyrion {

class ElidingLabel;
class ToolbarButton;

// The editor's top bar: the application mark and name, the open document's title, then groups
// of icon buttons, one per action, separated by hairlines. A button shows its action's icon
// (property "iconName"), tooltip and enabled state, is drawn active while the action is checked,
// and triggers the action when clicked.
class EditorToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit EditorToolbar(const QString &applicationName, QWidget *parent = nullptr);

    // Adds a group of buttons, after a divider unless it is the first group. Each button is named
    // "{objectName}" from the same position in objectNames.
    void addGroup(const QList<QAction *> &actions, const QStringList &objectNames);
    // Adds a control of its own (the page indicator) as a group of one.
    void addControl(QWidget *control);
    // The title is hidden while there is none.
    void setDocumentTitle(const std::optional<QString> &title);
    ToolbarButton *buttonFor(const QAction *action) const;

private:
    ElidingLabel *_documentTitle = nullptr;
    QWidget *_documentTitleGap = nullptr;
    QHash<const QAction *, ToolbarButton *> _buttons;
    bool _hasGroup = false;
};

} // namespace papyrion
