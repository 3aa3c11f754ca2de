/*
 * Converts between a document's /PageLabels number tree, read and written through qpdf, and one
 * PageLabel per page, and turns each label into the text a reader shows. read asks qpdf for the
 * range covering each page and copies its style, prefix and number. write walks the list and opens
 * a new range only where a label does not continue the one before. arranged rebuilds the list
 * after pages move or blanks are inserted. findPageLabel searches the label texts. Labels not
 * taken from the document stay flagged, so write removes /PageLabels instead of writing plain
 * numbers.
 */
#include "pdf/page_labels.h"

#include "pdf/pdf_document.h"

#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include <algorithm>
#include <climits>

namespace papyrion {

namespace {

using Object = QPDFObjectHandle;
using Style = PageLabel::Style;

// Builds lowercase numerals greedily from the largest step down, with the subtractive pairs as
// steps of their own: 1994 takes m (994 left), cm (94), xc (4), iv, giving "mcmxciv". A number
// below 1 gives an empty string, and large numbers repeat "m".
QString roman(int number)
{
    static const struct
    {
        int value;
        const char *digits;
    } steps[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
        {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
    QString text;
    for (const auto &step : steps) {
        for (; number >= step.value; number -= step.value)
            text += QLatin1String(step.digits);
    }
    return text;
}

// A, B, ... Z, AA, BB, ... ZZ, AAA, ...
QString letters(int number)
{
    // The letter cycles every 26 and the repeat count grows by one per cycle: 28 gives repeat 2
    // and letter 'b', so "bb". The result is lowercase; text() uppercases it for UpperLetters.
    const int repeat = (number - 1) / 26 + 1;
    return QString(repeat, QLatin1Char(char('a' + (number - 1) % 26)));
}

// A missing /S, one that is not a name, or an unknown name all mean an unnumbered range that shows
// only its prefix.
Style styleOf(Object name)
{
    if (!name.isName())
        return Style::None;
    const std::string value = name.getName();
    if (value == "/D")
        return Style::Decimal;
    if (value == "/R")
        return Style::UpperRoman;
    if (value == "/r")
        return Style::LowerRoman;
    if (value == "/A")
        return Style::UpperLetters;
    if (value == "/a")
        return Style::LowerLetters;
    return Style::None;
}

// The inverse of styleOf; nullptr for None, so write leaves /S out of that range.
const char *nameOf(Style style)
{
    switch (style) {
    case Style::Decimal:
        return "/D";
    case Style::UpperRoman:
        return "/R";
    case Style::LowerRoman:
        return "/r";
    case Style::UpperLetters:
        return "/A";
    case Style::LowerLetters:
        return "/a";
    case Style::None:
        break;
    }
    return nullptr;
}

} // namespace

QString PageLabel::text() const
{
    switch (style) {
    case Style::None:
        return prefix;
    case Style::Decimal:
        return prefix + QString::number(number);
    case Style::UpperRoman:
        return prefix + roman(number).toUpper();
    case Style::LowerRoman:
        return prefix + roman(number);
    case Style::UpperLetters:
        return prefix + letters(number).toUpper();
    case Style::LowerLetters:
        return prefix + letters(number);
    }
    // Reached only for a style value outside the enum.
    return prefix;
}

PageLabel PageLabel::next() const
{
    PageLabel following = *this;
    // An unnumbered label is the same on every page, and the number stops at INT_MAX instead of
    // overflowing.
    if (style != Style::None && number < INT_MAX)
        ++following.number;
    return following;
}

bool PageLabel::continuedBy(const PageLabel &following) const
{
    if (style != following.style || prefix != following.prefix)
        return false;
    // Two unnumbered labels with one prefix always continue each other, because their number is
    // ignored.
    return style == Style::None || following.number == number + 1;
}

PageLabels PageLabels::plain(int pageCount)
{
    PageLabels labels;
    labels._labels.reserve(pageCount);
    for (int i = 0; i < pageCount; ++i)
        labels._labels.append(PageLabel {Style::Decimal, {}, i + 1});
    return labels;
}

PageLabels PageLabels::read(PdfDocument &document)
{
    const int count = document.pageCount();
    QPDFPageLabelDocumentHelper helper(document.qpdf());
    if (!helper.hasPageLabels())
        return plain(count);
    PageLabels labels;
    // Set even when every page below falls back to plain numbers, so write keeps a /PageLabels
    // tree the document had.
    labels._fromDocument = true;
    labels._labels.reserve(count);
    for (int i = 0; i < count; ++i) {
        Object range = helper.getLabelForPage(i);
        // A page before the first range gets its plain decimal number.
        if (!range.isDictionary()) {
            labels._labels.append(PageLabel {Style::Decimal, {}, i + 1});
            continue;
        }
        PageLabel label;
        label.style = styleOf(range.getKey("/S"));
        Object prefix = range.getKey("/P");
        if (prefix.isString())
            label.prefix = QString::fromStdString(prefix.getUTF8Value());
        Object start = range.getKey("/St");
        // A missing /St keeps the number at 1; a zero, negative or oversized /St is clamped into
        // 1..INT_MAX.
        if (start.isInteger())
            label.number = int(std::clamp<long long>(start.getIntValue(), 1, INT_MAX));
        labels._labels.append(label);
    }
    return labels;
}

void PageLabels::write(PdfDocument &document) const
{
    Object root = document.qpdf().getRoot();
    if (!_fromDocument) {
        root.removeKey("/PageLabels");
        return;
    }
    std::vector<Object> nums;
    for (int i = 0; i < count(); ++i) {
        const PageLabel &label = _labels.at(i);
        // Example: i, ii, iii, 1, 2 becomes two ranges, {0: /S /r} and {3: /S /D}.
        if (i > 0 && _labels.at(i - 1).continuedBy(label))
            continue;
        Object range = Object::newDictionary();
        if (const char *style = nameOf(label.style))
            range.replaceKey("/S", Object::newName(style));
        if (!label.prefix.isEmpty())
            range.replaceKey("/P", Object::newUnicodeString(label.prefix.toStdString()));
        // /St is left out when it is 1, the PDF default start.
        if (label.style != Style::None && label.number != 1)
            range.replaceKey("/St", Object::newInteger(label.number));
        nums.push_back(Object::newInteger(i));
        nums.push_back(range);
    }
    Object tree = Object::newDictionary();
    tree.replaceKey("/Nums", Object::newArray(nums));
    root.replaceKey("/PageLabels", document.qpdf().makeIndirectObject(tree));
}

QStringList PageLabels::texts() const
{
    QStringList result;
    result.reserve(_labels.size());
    for (const PageLabel &label : _labels)
        result.append(label.text());
    return result;
}

std::optional<PageIndex> PageLabels::find(const QString &text) const
{
    return findPageLabel(texts(), text);
}

std::optional<PageIndex> findPageLabel(const QStringList &labels, const QString &text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    // The first caseless match is only remembered, since an exact match further on still wins.
    std::optional<PageIndex> caseless;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QString &label = labels.at(i);
        if (label == wanted)
            return PageIndex(int(i));
        if (!caseless && label.compare(wanted, Qt::CaseInsensitive) == 0)
            caseless = PageIndex(int(i));
    }
    return caseless;
}

// Example: labels 1, 2, 3 with origins [0, -1, 1, 2] give 1; then the blank, 2; then origin 1,
// which continues origin 0, so 3; and origin 2 gives 4. lastOrigin is not updated on a blank, so
// continuity is judged across it. Once a page breaks the run, shifting stays false until the next
// blank.
PageLabels PageLabels::arranged(const QList<int> &origins) const
{
    PageLabels result;
    result._fromDocument = _fromDocument;
    result._labels.reserve(origins.size());
    // After a blank page, the pages that continued its range in the original order keep
    // continuing it.
    bool shifting = false;
    int lastOrigin = -1;
    for (const int origin : origins) {
        if (origin < 0) {
            const bool first = result._labels.isEmpty();
            // A blank first page takes the first old label, or decimal 1 when there were no
            // labels.
            result._labels.append(first ? (_labels.isEmpty() ? PageLabel {} : _labels.first())
                                        : result._labels.last().next());
            shifting = true;
            continue;
        }
        const PageLabel &own = _labels.at(origin);
        const bool continues = origin == lastOrigin + 1
            && (lastOrigin < 0 || _labels.at(lastOrigin).continuedBy(own));
        shifting = shifting && continues;
        result._labels.append(shifting ? result._labels.last().next() : own);
        lastOrigin = origin;
    }
    return result;
}

void PageLabels::append(const PageLabels &other)
{
    _labels.append(other._labels);
    // Either side having document labels makes write keep a /PageLabels tree.
    _fromDocument = _fromDocument || other._fromDocument;
}

} // namespace papyrion
