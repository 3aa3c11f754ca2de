#pragma once

#include "pdf/page_index.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace papyrion {

// The toolbar's page indicator: the current page in a small field and the page count after it
// ("12 / 3000"). Typing a page and pressing Enter asks for it; anything that is not a page of the
// document (0, past the end, letters, nothing) puts the current page back without a word. Hidden
// while no document is open.
class PageIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit PageIndicator(QWidget *parent = nullptr);

    // pageCount 0 = no document. The field keeps what the user is typing.
    void setPages(PageIndex page, int pageCount);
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

    QLineEdit *_field = nullptr;
    QLabel *_count = nullptr;
    PageIndex _page;
    int _pageCount = 0;
};

} // namespace papyrion
