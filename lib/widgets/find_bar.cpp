/*
 * A floating frame over its parent's top-right corner that collects a search string and a case
 * choice and turns keys and clicks into signals. Editing the text or toggling the case switch
 * emits queryChanged. Previous, next and close come from the buttons or from Enter, Shift+Enter
 * and Escape, which an event filter on the field catches first. The same filter watches the
 * parent's resizes and re-runs place(), which sizes the bar to its hint, capped at the parent's
 * width minus the margins. setStatus re-places the bar too, because showing or hiding the status
 * changes its width.
 */
#include "widgets/find_bar.h"

#include "widgets/theme.h"
#include "widgets/toolbar_button.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace papyrion {

namespace {

// Gap in pixels between the bar and the parent's top and right edges.
constexpr int margin = 12;

} // namespace

FindBar::FindBar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("findBar"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    // With autoFillBackground set, this palette colour makes the bar opaque over the document
    // beneath it.
    colours.setColor(QPalette::Window, QColor::fromRgba(theme::surfaceContainer));
    setPalette(colours);
    setFrameShape(QFrame::StyledPanel);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 4, 4);
    row->setSpacing(4);

    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("findField"));
    _field->setPlaceholderText(QStringLiteral("Find in document"));
    _field->setAccessibleName(QStringLiteral("Find in document"));
    _field->setClearButtonEnabled(true);
    _field->setMinimumWidth(220);
    // Filtered so that Enter and Escape are handled here before the line edit sees them.
    _field->installEventFilter(this);
    row->addWidget(_field, 1);

    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("findStatus"));
    _status->setWordWrap(true);
    _status->setMaximumWidth(260);
    // A count of a big document's matches stays on one line; a long sentence may wrap.
    _status->setMinimumWidth(
        _status->fontMetrics().horizontalAdvance(QStringLiteral("88888 of 888888")) + 2);
    theme::setTextColor(_status, theme::onSurfaceVariant);
    row->addWidget(_status);

    _caseSwitch = new QToolButton(this);
    _caseSwitch->setObjectName(QStringLiteral("findCaseSwitch"));
    _caseSwitch->setText(QStringLiteral("Aa"));
    _caseSwitch->setCheckable(true);
    _caseSwitch->setAutoRaise(true);
    _caseSwitch->setToolTip(QStringLiteral("Match case"));
    _caseSwitch->setAccessibleName(QStringLiteral("Match case"));
    row->addWidget(_caseSwitch);

    auto *previous = new ToolbarButton(
        QStringLiteral("keyboard_arrow_up"), QStringLiteral("Previous match (Shift+Enter)"), this);
    previous->setObjectName(QStringLiteral("findPreviousButton"));
    row->addWidget(previous);
    auto *next = new ToolbarButton(
        QStringLiteral("keyboard_arrow_down"), QStringLiteral("Next match (Enter)"), this);
    next->setObjectName(QStringLiteral("findNextButton"));
    row->addWidget(next);
    auto *closeButton
        = new ToolbarButton(QStringLiteral("close"), QStringLiteral("Close (Esc)"), this);
    closeButton->setObjectName(QStringLiteral("findCloseButton"));
    row->addWidget(closeButton);

    connect(_field, &QLineEdit::textChanged, this, &FindBar::emitQuery);
    connect(_caseSwitch, &QToolButton::toggled, this, &FindBar::emitQuery);
    connect(previous, &QToolButton::clicked, this, &FindBar::previousRequested);
    connect(next, &QToolButton::clicked, this, &FindBar::nextRequested);
    // close() emits closed only when the bar was visible, so a second click, or Escape after the
    // bar is hidden, does nothing.
    connect(closeButton, &QToolButton::clicked, this, &FindBar::close);

    // The parent must not be null: its resizes move the bar, and place() reads its width.
    parent->installEventFilter(this);
    // Starts hidden; activate() shows it.
    hide();
}

void FindBar::activate()
{
    show();
    // raise() puts the bar above the sibling widgets of the document area.
    raise();
    place();
    _field->setFocus(Qt::ShortcutFocusReason);
    _field->selectAll();
}

QString FindBar::text() const
{
    return _field->text();
}

Qt::CaseSensitivity FindBar::caseSensitivity() const
{
    return _caseSwitch->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

void FindBar::setStatus(const QString &status)
{
    _status->setText(status);
    // An empty status hides the label, so the bar gets narrower at the next place().
    _status->setVisible(!status.isEmpty());
    place();
}

void FindBar::close()
{
    if (isHidden())
        return;
    hide();
    Q_EMIT closed();
}

void FindBar::emitQuery()
{
    Q_EMIT queryChanged(_field->text(), caseSensitivity());
}

void FindBar::place()
{
    QWidget *area = parentWidget();
    adjustSize();
    // Example: a hint 500 wide in a 400-wide parent gives 400 − 24 = 376, placed at x = 400 − 376
    // − 12 = 12, y = 12.
    const int width = std::min(sizeHint().width(), area->width() - 2 * margin);
    resize(width, sizeHint().height());
    move(area->width() - width - margin, margin);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    } else if (watched == _field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                Q_EMIT previousRequested();
            else
                Q_EMIT nextRequested();
            // Consumed, so the line edit does not also act on Enter.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace papyrion
