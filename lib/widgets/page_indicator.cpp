#include "widgets/page_indicator.h"

#include "widgets/theme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace papyrion {

PageIndicator::PageIndicator(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageIndicator"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(6);

    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("pageField"));
    _field->setAlignment(Qt::AlignCenter);
    _field->setAccessibleName(QStringLiteral("Current page"));
    _field->setFixedWidth(_field->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    _field->installEventFilter(this);
    row->addWidget(_field);

    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("pageCount"));
    theme::setTextColor(_count, theme::onSurfaceVariant);
    row->addWidget(_count);

    connect(_field, &QLineEdit::returnPressed, this, &PageIndicator::submit);
    setPages(PageIndex(0), 0);
}

void PageIndicator::setPages(PageIndex page, int pageCount)
{
    _page = page;
    _pageCount = pageCount;
    setVisible(pageCount > 0);
    _count->setText(QStringLiteral("/ %1").arg(pageCount));
    if (!_field->hasFocus())
        showPage();
}

void PageIndicator::focusField()
{
    if (_pageCount <= 0)
        return;
    _field->setFocus(Qt::ShortcutFocusReason);
    _field->selectAll();
}

void PageIndicator::showPage()
{
    _field->setText(_pageCount > 0 ? QString::number(_page.number()) : QString());
}

void PageIndicator::submit()
{
    bool ok = false;
    const int wanted = _field->text().trimmed().toInt(&ok);
    showPage();
    if (ok && wanted >= 1 && wanted <= _pageCount) {
        _field->setText(QString::number(wanted));
        Q_EMIT pageRequested(PageIndex::fromNumber(wanted));
    }
    _field->selectAll();
}

bool PageIndicator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _field) {
        if (event->type() == QEvent::FocusOut) {
            showPage(); // what was typed and not sent goes
        } else if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && _field->hasFocus()) {
            showPage();
            _field->clearFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace papyrion
