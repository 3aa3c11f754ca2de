#pragma once

#include "pdf/page_index.h"

#include <QList>
#include <QString>

#include <optional>

namespace papyrion {

class PdfDocument;

// One page's label as a reader shows it: a numbering style, a prefix and the page's number in its
// range ("A-3" is prefix "A-", number 3, decimal).
struct PageLabel
{
    enum class Style { None, Decimal, UpperRoman, LowerRoman, UpperLetters, LowerLetters };

    Style style = Style::Decimal;
    QString prefix;
    int number = 1; // 1 or more; meaningless for Style::None

    // "iv", "A-3", "B"; only the prefix for Style::None.
    QString text() const;
    // The label of the page after this one in the same range.
    PageLabel next() const;
    // Whether `following` continues this label's range on the next page.
    bool continuedBy(const PageLabel &following) const;

    friend bool operator==(const PageLabel &a, const PageLabel &b)
    {
        return a.style == b.style && a.prefix == b.prefix && a.number == b.number;
    }
    friend bool operator!=(const PageLabel &a, const PageLabel &b) { return !(a == b); }
};

// Every page's label of one document (its /PageLabels), one entry per page. A document without
// /PageLabels has its plain page numbers (1, 2, ...) and isFromDocument() false; writing such
// labels back removes /PageLabels instead of writing them out.
class PageLabels
{
public:
    PageLabels() = default;
    // The plain page numbers 1..pageCount, as a reader shows a document without labels.
    static PageLabels plain(int pageCount);
    // The document's labels; a page before the first range gets its plain page number. Throws
    // what qpdf throws for a damaged number tree.
    static PageLabels read(PdfDocument &document);
    // Replaces the document's /PageLabels with these labels as compact ranges (a new range only
    // where a page does not continue the one before), or removes it for plain numbers. The
    // labels must cover every page of the document.
    void write(PdfDocument &document) const;

    int count() const { return int(_labels.size()); }
    bool isFromDocument() const { return _fromDocument; }
    const PageLabel &at(PageIndex page) const { return _labels.at(page.value); }
    QString text(PageIndex page) const { return at(page).text(); }
    QStringList texts() const;
    // The page labelled `text`, as findPageLabel finds it.
    std::optional<PageIndex> find(const QString &text) const;

    // The labels after the pages became `origins`: for each new page the 0-based index of the
    // page it came from here, which keeps its label, or -1 for a new blank page, which takes the
    // next label of the range of the page before it; the pages of that range after it move up
    // by one, as the range itself grew by a page.
    PageLabels arranged(const QList<int> &origins) const;
    // These labels followed by `other`'s: the result comes from a document when either does.
    void append(const PageLabels &other);

private:
    QList<PageLabel> _labels;
    bool _fromDocument = false;
};

// The first page labelled exactly `text` (surrounding spaces ignored), else the first whose label
// matches ignoring case ("IV" finds "iv"); none when no page has that label. labels holds one
// label per page.
std::optional<PageIndex> findPageLabel(const QStringList &labels, const QString &text);

} // namespace papyrion
