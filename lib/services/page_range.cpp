/*
 * Turns typed page ranges into page indexes and back. parsePageRange splits the text at commas and
 * semicolons and reads each trimmed part as a range with optional ends or as a single number. It
 * clamps ranges to 1..pageCount, drops single pages outside it, and keeps first-seen order through
 * a set. formatPageRanges sorts and deduplicates the page numbers, then joins runs of consecutive
 * ones.
 */
#include "services/page_range.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace papyrion {

namespace {

// An empty or unreadable group takes the fallback (too many digits counts as unreadable).
qint64 readBound(const QString &digits, qint64 fallback)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : fallback;
}

} // namespace

QList<PageIndex> parsePageRange(const QString &text, int pageCount)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    // Either end may be empty: "-" alone means every page, "5-" means 5 to the last page, and "-3"
    // means 1 to 3.
    static const QRegularExpression range(QStringLiteral("^(\\d*)\\s*-\\s*(\\d*)$"));

    QList<PageIndex> result;
    QSet<PageIndex> seen;
    const auto add = [&](qint64 number) {
        // Callers pass only numbers within 1..pageCount, so the narrowing to int loses nothing.
        const PageIndex page = PageIndex::fromNumber(int(number));
        if (!seen.contains(page)) {
            seen.insert(page);
            result.append(page);
        }
    };

    for (const QString &rawPart : text.split(separators)) {
        const QString part = rawPart.trimmed();
        if (part.isEmpty())
            continue;
        const QRegularExpressionMatch match = range.match(part);
        if (match.hasMatch()) {
            const qint64 start = std::max<qint64>(readBound(match.captured(1), 1), 1);
            // A huge end is clamped, so "2-99999999999" loops only up to pageCount. A start past
            // the end, as in "9-3", adds nothing.
            const qint64 end = std::min<qint64>(readBound(match.captured(2), pageCount), pageCount);
            for (qint64 page = start; page <= end; ++page)
                add(page);
            continue;
        }
        bool ok = false;
        const qint64 page = part.toLongLong(&ok);
        // Parts such as "0" or "abc" name no page and are dropped without error.
        if (ok && page >= 1 && page <= pageCount)
            add(page);
    }
    return result;
}

QString formatPageRanges(const QList<PageIndex> &indexes)
{
    QList<int> pages;
    pages.reserve(indexes.size());
    for (PageIndex page : indexes)
        pages.append(page.number());
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());

    QStringList runs;
    for (qsizetype i = 0; i < pages.size();) {
        qsizetype j = i;
        // j moves forward while the next number is exactly one higher; i then jumps past the run,
        // so 1, 2, 3, 7 give "1-3" and "7".
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1)
            ++j;
        runs.append(i == j ? QString::number(pages[i])
                           : QStringLiteral("%1-%2").arg(pages[i]).arg(pages[j]));
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}

} // namespace papyrion
