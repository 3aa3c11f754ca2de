/*
 * Shows the current page in an editable field, with the page count in a label beside it. setPages
 * and setLabels store state and refresh both widgets. Neither rewrites the field while it has
 * focus, so typing in progress is kept. Enter runs submit, which resolves the text with pageFor,
 * moves _page and emits pageRequested. The event filter puts the shown page back on focus loss or
 * Escape. _labels is kept only while it has exactly one entry per page, so setPages must give the
 * new count before setLabels is called for a new document.
 */
#include "widgets/page_indicator.h"

#include "pdf/page_labels.h"
#include "widgets/theme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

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
    // Room for five zeros, plus 16 px for the frame and padding.
    _field->setFixedWidth(_field->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    _field->installEventFilter(this);
    row->addWidget(_field);

    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("pageCount"));
    theme::setTextColor(_count, theme::onSurfaceVariant);
    row->addWidget(_count);

    connect(_field, &QLineEdit::returnPressed, this, &PageIndicator::submit);
    // Starts with no document, which hides the widget until a count above zero arrives.
    setPages(PageIndex(0), 0);
}

void PageIndicator::setPages(PageIndex page, int pageCount)
{
    _page = page;
    _pageCount = pageCount;
    setVisible(pageCount > 0);
    // Labels whose count no longer matches belong to an earlier document and are dropped; the
    // count label then falls back to "/ N".
    if (_labels.size() != pageCount)
        _labels.clear();
    showCount();
    if (!_field->hasFocus())
        showPage();
}

void PageIndicator::setLabels(const QStringList &labels)
{
    _labels = labels.size() == _pageCount ? labels : QStringList();
    // Labels such as "xviii" or "A-12" need more room than page numbers.
    qsizetype longest = 5;
    for (const QString &label : std::as_const(_labels))
        longest = std::max(longest, std::min<qsizetype>(label.size() + 1, 12));
    _field->setFixedWidth(
        _field->fontMetrics().horizontalAdvance(QString(longest, QLatin1Char('0'))) + 16);
    showCount();
    if (!_field->hasFocus())
        showPage();
}

void PageIndicator::showCount()
{
    // Where the field shows a label, the count adds the page number: "(4 / 120)" next to "iv".
    _count->setText(_labels.isEmpty()
            ? QStringLiteral("/ %1").arg(_pageCount)
            : QStringLiteral("(%1 / %2)").arg(_page.number()).arg(_pageCount));
}

QString PageIndicator::text() const
{
    return _field->text() + QLatin1Char(' ') + _count->text();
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
    if (_pageCount <= 0)
        _field->setText(QString());
    else if (!_labels.isEmpty())
        _field->setText(_labels.at(std::clamp(_page.value, 0, int(_labels.size()) - 1)));
    else
        _field->setText(QString::number(_page.number()));
}

std::optional<PageIndex> PageIndicator::pageFor(const QString &typed) const
{
    // A label first: where pages are labelled, "1" is the page labelled 1, as the reader sees
    // it printed on the page; a number that is no label is a page number.
    if (const std::optional<PageIndex> labelled = findPageLabel(_labels, typed))
        return labelled;
    bool ok = false;
    // trimmed lets " 12 " count as 12. "0", "abc", or "5000" in a 3000-page document fail the
    // checks and give none.
    const int wanted = typed.trimmed().toInt(&ok);
    if (ok && wanted >= 1 && wanted <= _pageCount)
        return PageIndex::fromNumber(wanted);
    return std::nullopt;
}

void PageIndicator::submit()
{
    const std::optional<PageIndex> wanted = pageFor(_field->text());
    if (wanted) {
        // The indicator moves at once, without waiting for the viewer to call setPages.
        _page = *wanted;
        showCount();
    }
    // Runs even when nothing matched, so invalid text is replaced by the current page.
    showPage();
    if (wanted)
        Q_EMIT pageRequested(*wanted);
    // Leaves the new text selected so the next entry types over it.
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
            // Returning true consumes the key, so Escape only leaves the field and does not reach
            // an enclosing dialog or window.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace papyrion
