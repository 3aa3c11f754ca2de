// Find: the editor's search over a document's text, as JSON.

#include "commands.h"

#include "pdf/document_search.h"
#include "pdf/page_bounds.h"
#include "pdf/user_error.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace papyrion::cli {

namespace {

// Points to a hundredth, without trailing zeros: finer than any text box poppler reports.
void appendPoints(QByteArray &out, double value)
{
    // For example, 12.5 becomes "12.50" then "12.5"; 3.0 becomes "3.00", "3." then "3"; -0.001
    // becomes "-0.00" then "-0".
    QByteArray number = QByteArray::number(value, 'f', 2);
    while (number.endsWith('0'))
        number.chop(1);
    if (number.endsWith('.'))
        number.chop(1);
    // A small negative value rounded to "-0" is written as 0.
    out += number == "-0" ? QByteArrayLiteral("0") : number;
}

void appendString(QByteArray &out, const QString &text)
{
    out += '"';
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    out += '"';
}

// {"page":N,"count":N,"matches":[{"text":"...","rects":[{"x":..,"y":..,"width":..,"height":..}]}]}
// Written by hand: a word on every page of a long document has hundreds of thousands of matches.
QByteArray pageEntry(const PageMatches &page)
{
    // pageIndex counts from 0, and the page is written counting from 1.
    QByteArray out = "{\"page\":" + QByteArray::number(page.pageIndex + 1)
        + ",\"count\":" + QByteArray::number(page.matches.size()) + ",\"matches\":[";
    for (qsizetype m = 0; m < page.matches.size(); ++m) {
        const TextMatch &match = page.matches.at(m);
        // Every entry except the first is preceded by a comma.
        out += m ? ",{\"text\":" : "{\"text\":";
        appendString(out, match.text);
        out += ",\"rects\":[";
        for (qsizetype r = 0; r < match.pieces.size(); ++r) {
            const QRectF &rect = match.pieces.at(r).bounds;
            out += r ? ",{\"x\":" : "{\"x\":";
            appendPoints(out, rect.x());
            out += ",\"y\":";
            appendPoints(out, rect.y());
            out += ",\"width\":";
            appendPoints(out, rect.width());
            out += ",\"height\":";
            appendPoints(out, rect.height());
            out += '}';
        }
        out += "]}";
    }
    out += "]}";
    return out;
}

void write(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

int runFind(const Arguments &args)
{
    args.expectPositional(2, 2);
    args.expectFlags({QStringLiteral("--case-sensitive"), QStringLiteral("--first")});
    const QString query = args.positional.at(1);
    // The query is checked after the search's own folding, so a query that folds to nothing is a
    // usage error rather than a search matching everywhere.
    if (foldForSearch(query, Qt::CaseSensitive).isEmpty())
        throw UsageError("nothing to find");
    const Qt::CaseSensitivity cs
        = args.has(QStringLiteral("--case-sensitive")) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool firstOnly = args.has(QStringLiteral("--first"));
    const QByteArray bytes = readPdf(args, args.positional.at(0)).bytes;

    // Pages are written as they are searched, one a line, so a reader sees the first match
    // before the whole document is searched.
    qsizetype matchCount = 0;
    bool anyText = false;
    QList<PageIndex> skipped;
    const DocumentSearchEnd end = searchDocument(
        bytes, QString(), query, cs, 0, std::numeric_limits<int>::max(), [&](PageMatches &&page) {
            anyText = anyText || page.hasText;
            if (page.tooComplex)
                skipped.append(PageIndex(page.pageIndex));
            // Returning true moves on to the next page; a page without matches writes nothing.
            if (page.matches.isEmpty())
                return true;
            if (firstOnly)
                page.matches.resize(1);
            // The JSON opening is written only with the first matching page, so an error thrown
            // before any match leaves standard output empty.
            write(matchCount == 0 ? QByteArrayLiteral("{\"pages\":[\n") : QByteArrayLiteral(",\n"));
            write(pageEntry(page));
            std::fflush(stdout);
            matchCount += page.matches.size();
            return !firstOnly;
        });
    if (end == DocumentSearchEnd::unreadable)
        throw UserError(QStringLiteral("The document's text could not be read."));
    if (!skipped.isEmpty())
        printErr(skippedPagesMessage(skipped));
    // This fails only when no page had text and none was skipped as too complex; a document with
    // text but no match gives an empty pages list with matchCount 0.
    if (matchCount == 0 && !anyText && skipped.isEmpty())
        throw UserError(noTextToSearchMessage());
    // With no matches the opening was never written, so it is written here; otherwise a newline
    // ends the last entry.
    write(matchCount == 0 ? QByteArrayLiteral("{\"pages\":[") : QByteArrayLiteral("\n"));
    write(QByteArrayLiteral("],\"matchCount\":") + QByteArray::number(matchCount)
        + QByteArrayLiteral("}\n"));
    std::fflush(stdout);
    return 0;
}

} // namespace papyrion::cli
