/*
 * Builds the tools panel as a fixed-width frame holding a scroll area, whose content is one
 * vertical list of section headers and tiles kept at the top by a trailing stretch. Each
 * addSection call puts its header and one tile per action after the earlier sections, in the given
 * order. A tile copies its action's enabled, checked and hint state whenever the action changes,
 * and a click on it triggers the action.
 */
#include "widgets/tools_sidebar.h"

#include "widgets/sidebar_tile.h"
#include "widgets/theme.h"

#include <QAction>
#include <QScrollArea>
#include <QVBoxLayout>

namespace papyrion {

namespace {

constexpr int sidebarWidth = 268;

} // namespace

ToolsSidebar::ToolsSidebar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("toolsSidebar"));
    setFixedWidth(sidebarWidth);
    // The selector names this frame's object name, so the background and left border apply to the
    // frame itself and not to the scroll area or the tiles inside it.
    setStyleSheet(QStringLiteral("#toolsSidebar { background: %1; border: none;"
                                 " border-left: 1px solid %2; }")
                      .arg(QColor::fromRgba(theme::surfaceContainerLow).name(),
                          QColor::fromRgba(theme::outlineVariant).name()));

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("toolsList"));
    _list = new QVBoxLayout(content);
    _list->setContentsMargins(8, 0, 8, 12);
    _list->setSpacing(1);
    // The stretch stays the last item of the list; addSection inserts every header and tile just
    // before it.
    _list->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("toolsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget makes the content follow the viewport's width; with the horizontal bar
    // off, tiles never scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // Neither the viewport nor the content fills its background, so the frame's own background
    // shows through behind the tiles.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 0, 0, 0); // the separating line
    layout->addWidget(scroll);
}

void ToolsSidebar::addSection(const QString &title, const QList<QAction *> &actions)
{
    // Before the stretch that keeps the tiles at the top.
    int at = _list->count() - 1;
    _list->insertWidget(at++, new SectionHeader(title));
    for (QAction *action : actions) {
        auto *tile = new SidebarTile(action->property("iconName").toString(), action->text());
        // Reads all three states again on each change; connected with the tile as context, so the
        // connection ends when the tile is destroyed.
        const auto follow = [tile, action] {
            tile->setState(action->isEnabled(), action->isChecked(),
                action->property("disabledHint").toString());
        };
        connect(action, &QAction::changed, tile, follow);
        // The action's enabled state is checked again at click time, so a click on a tile whose
        // action has been disabled does nothing.
        connect(tile, &SidebarTile::clicked, action, [action] {
            if (action->isEnabled())
                action->trigger();
        });
        // Called once now so the tile starts in the action's current state instead of waiting for
        // its first changed signal.
        follow();
        _list->insertWidget(at++, tile);
    }
}

} // namespace papyrion
