/*
 * Builds the editor's top bar. From left to right it holds the application mark and name, an
 * optional document title, and then button groups and standalone controls, with a divider between
 * consecutive groups or controls. Each button is a ToolbarButton that mirrors a QAction. It
 * follows the action's enabled, checked and tooltip state through QAction::changed and triggers
 * the action on click. buttonFor maps an action back to its button. Groups and controls are
 * appended in call order to the layout created in the constructor.
 */
#include "widgets/editor_toolbar.h"

#include "widgets/eliding_label.h"
#include "widgets/theme.h"
#include "widgets/toolbar_button.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace papyrion {

namespace {

constexpr int markSide = 26;

QLabel *applicationMark(QWidget *parent)
{
    auto *mark = new QLabel(parent);
    mark->setObjectName(QStringLiteral("applicationMark"));
    mark->setFixedSize(markSide, markSide);
    // The ratio is at least 2. For example, on a 1× screen the 26-pixel mark is scaled to a 52×52
    // pixmap that carries ratio 2.
    const qreal ratio = std::max<qreal>(2.0, parent->devicePixelRatioF());
    QPixmap pixmap(QStringLiteral(":/papyrion/logo/Papyrion-mark.png"));
    pixmap = pixmap.scaled(
        QSize(markSide, markSide) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    mark->setPixmap(pixmap);
    return mark;
}

} // namespace

EditorToolbar::EditorToolbar(const QString &applicationName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("toolbar"));
    setFixedHeight(theme::topBarHeight);
    setAutoFillBackground(true);
    // setAutoFillBackground makes the widget paint the Window colour of this palette behind its
    // children.
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor::fromRgba(theme::surfaceContainer));
    setPalette(background);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(0);
    row->addWidget(applicationMark(this));
    row->addSpacing(9);

    auto *name = new ElidingLabel(this);
    name->setObjectName(QStringLiteral("applicationName"));
    name->setText(applicationName);
    QFont nameFont = theme::sizedFont(name, 16.5);
    nameFont.setWeight(QFont::Bold);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    name->setFont(nameFont);
    theme::setTextColor(name, theme::onSurface);
    // The name gets stretch 1 and the title stretch 3, so extra width is split between them 1:3
    // and either label elides when squeezed.
    row->addWidget(name, 1);

    _documentTitleGap = new QWidget(this);
    _documentTitleGap->setFixedWidth(12);
    row->addWidget(_documentTitleGap);
    _documentTitle = new ElidingLabel(this);
    _documentTitle->setObjectName(QStringLiteral("documentTitle"));
    QFont titleFont = _documentTitle->font();
    titleFont.setPixelSize(13);
    _documentTitle->setFont(titleFont);
    theme::setTextColor(_documentTitle, theme::onSurfaceVariant);
    row->addWidget(_documentTitle, 3);
    // The title and its gap start hidden, until a caller supplies a title.
    setDocumentTitle(std::nullopt);
}

void EditorToolbar::addGroup(const QList<QAction *> &actions, const QStringList &objectNames)
{
    // The static_cast relies on the layout being the QHBoxLayout installed in the constructor.
    auto *row = static_cast<QHBoxLayout *>(layout());
    // _hasGroup is shared with addControl, so a divider goes before every group or control except
    // the first.
    if (_hasGroup)
        row->addWidget(new ToolbarDivider(this));
    _hasGroup = true;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        QAction *action = actions.at(i);
        auto *button
            = new ToolbarButton(action->property("iconName").toString(), action->toolTip(), this);
        // objectNames.value(i) yields an empty name when there are fewer names than actions.
        button->setObjectName(objectNames.value(i));
        const auto follow = [button, action] {
            button->setState(action->isEnabled(), action->isChecked());
            button->setToolTip(action->toolTip());
        };
        connect(action, &QAction::changed, button, follow);
        // An action is triggered only when it is enabled, whatever state the button itself is in.
        connect(button, &QToolButton::clicked, action, [action] {
            if (action->isEnabled())
                action->trigger();
        });
        // Called once up front, so the button starts in the action's current state instead of
        // waiting for the first changed signal.
        follow();
        row->addWidget(button);
        // The map is keyed by action. If the same action is added twice, buttonFor returns the
        // later button.
        _buttons.insert(action, button);
    }
}

void EditorToolbar::addControl(QWidget *control)
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    if (_hasGroup)
        row->addWidget(new ToolbarDivider(this));
    _hasGroup = true;
    control->setParent(this);
    row->addWidget(control);
}

void EditorToolbar::setDocumentTitle(const std::optional<QString> &title)
{
    _documentTitleGap->setVisible(title.has_value());
    _documentTitle->setVisible(title.has_value());
    _documentTitle->setText(title.value_or(QString()));
}

ToolbarButton *EditorToolbar::buttonFor(const QAction *action) const
{
    // An action that was never added gives nullptr.
    return _buttons.value(action);
}

} // namespace papyrion
