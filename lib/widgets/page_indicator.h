#pragma once

#include "pdf/page_index.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace papyrion {

// The toolbar's page indicator: the current page in a small field and the page count after it
// ("12 / 3000"), or, for a document that labels its pages, the page's label with its number
// ("iv (4 / 120)"). Typing a page number or label and pressing Enter asks for that page;
// anything that is neither (0, past the end, an unknown label, nothing) puts the current page
// back without a word. Hidden while no document is open.
class PageIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit PageIndicator(QWidget *parent = nullptr);

    // pageCount 0 = no document. The field keeps what the user is typing.
    void setPages(PageIndex page, int pageCount);
    // One label per page; anything else (none, or a count that is not the page count) shows
    // plain page numbers.
    void setLabels(const QStringList &labels);
    // The page a typed text asks for: a page's label, else a page number; none for neither.
    std::optional<PageIndex> pageFor(const QString &typed) const;
    // What the indicator reads, "iv (4 / 120)" or "4 / 120".
    QString text() const;
    PageIndex page() const { return _page; }
    int pageCount() const { return _pageCount; }
    // Focuses the field with its number selected, ready to type over.
    void focusField();
    QLineEdit *field() const { return _field; }

Q_SIGNALS:
    // The user asked for page (within the document).
    void pageRequested(papyrion::PageIndex page);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void submit();
    void showPage();
    void showCount();

    QLineEdit *_field = nullptr;
    QLabel *_count = nullptr;
    PageIndex _page;
    int _pageCount = 0;
    QStringList _labels;
};

} // namespace papyrion
