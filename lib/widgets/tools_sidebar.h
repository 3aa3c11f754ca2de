#pragma once

#include <QFrame>
#include <QList>
#include <QString>

class QAction;
class QVBoxLayout;

namespace papyrion {

// The editor's tools panel on the right: sections of tiles, one per action, in a scroll area.
// A tile shows its action's icon (property "iconName") and text, is dimmed while the action is
// disabled (with the action's property "disabledHint" as its tooltip), drawn selected while the
// action is checked, and triggers the action when clicked.
class ToolsSidebar : public QFrame
{
    Q_OBJECT

public:
    explicit ToolsSidebar(QWidget *parent = nullptr);

    void addSection(const QString &title, const QList<QAction *> &actions);

private:
    QVBoxLayout *_list = nullptr;
};

} // namespace papyrion
