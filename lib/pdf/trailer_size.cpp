/*
 * Rewrites the /Size value in the last trailer of a PDF that ends in one classic cross-reference
 * table, and checks with qpdf whether a file's cross-reference data reads without warnings.
 * withTrailerSizeFixed walks the bytes with Reader: it finds the last startxref, follows its
 * offset to "xref", skips each subsection's entries while tracking the highest object number
 * listed, then reads the /Size that follows "trailer <<". Any step that does not match returns
 * nothing and leaves the caller's bytes untouched.
 */
#include "pdf/trailer_size.h"

#include "pdf/pdf_logging.h"

#include <QByteArrayView>

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cctype>
#include <exception>

namespace papyrion {

namespace {

constexpr qsizetype entryLength = 20; // "nnnnnnnnnn ggggg n" and a two-byte end of line
constexpr qsizetype tailLength = 1024; // where startxref is looked for

// Reads the bytes of a PDF file from a position, by the rules the cross-reference table needs.
class Reader
{
public:
    // Keeps a reference to bytes, which must outlive the Reader; the position only moves forward.
    Reader(const QByteArray &bytes, qsizetype position)
        : _bytes(bytes)
        , _position(position)
    { }

    qsizetype position() const { return _position; }

    void skipWhitespace()
    {
        while (_position < _bytes.size() && isWhitespace(_bytes.at(_position)))
            ++_position;
    }

    // On a mismatch the position stays put, so callers can try another word at the same place.
    bool accept(QByteArrayView word)
    {
        if (_position > _bytes.size() || !QByteArrayView(_bytes).sliced(_position).startsWith(word))
            return false;
        _position += word.size();
        return true;
    }

    // One 20-byte table entry: "nnnnnnnnnn ggggg n" (or "f") and two characters of white space.
    bool entry()
    {
        if (_bytes.size() - _position < entryLength)
            return false;
        const char *text = _bytes.constData() + _position;
        // Bytes 0–9 and 11–15 are digits, 10 and 16 are spaces, 17 is 'n' or 'f', and 18–19 are
        // checked below.
        for (int i = 0; i < 18; ++i) {
            const bool separator = i == 10 || i == 16;
            const bool valid = separator ? text[i] == ' '
                : i == 17                ? text[i] == 'n' || text[i] == 'f'
                                         : std::isdigit(static_cast<unsigned char>(text[i])) != 0;
            if (!valid)
                return false;
        }
        if (!isWhitespace(text[18]) || !isWhitespace(text[19]))
            return false;
        _position += entryLength;
        return true;
    }

    // A non-negative decimal number of at most 18 digits.
    std::optional<qint64> number()
    {
        qint64 value = 0;
        const qsizetype start = _position;
        while (_position < _bytes.size()
            && std::isdigit(static_cast<unsigned char>(_bytes.at(_position)))) {
            // An 18-digit cap keeps the value below 10^18, so it cannot overflow qint64. A 19th
            // digit makes the whole number fail.
            if (_position - start == 18)
                return std::nullopt;
            value = value * 10 + (_bytes.at(_position) - '0');
            ++_position;
        }
        if (_position == start)
            return std::nullopt;
        return value;
    }

private:
    static bool isWhitespace(char c)
    {
        // The PDF white-space set, including NUL and form feed.
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
    }

    const QByteArray &_bytes;
    qsizetype _position;
};

} // namespace

std::optional<QByteArray> withTrailerSizeFixed(const QByteArray &bytes)
{
    const qsizetype marker = bytes.lastIndexOf("startxref");
    // The last startxref must lie in the final 1024 bytes, so a keyword buried earlier in the file
    // is never used.
    if (marker < 0 || marker < bytes.size() - tailLength)
        return std::nullopt;
    // Skips the 9 bytes of the keyword itself.
    Reader tail(bytes, marker + qsizetype(sizeof("startxref") - 1));
    tail.skipWhitespace();
    const std::optional<qint64> tableOffset = tail.number();
    // The table must start before the marker, or the offset cannot point at this file's last
    // table.
    if (!tableOffset || *tableOffset >= marker)
        return std::nullopt;

    Reader table(bytes, qsizetype(*tableOffset));
    if (!table.accept("xref"))
        return std::nullopt;
    qint64 size = 0;
    // Each pass reads one subsection header "first count" and its entries. For example, "0 6" and
    // then "10 3" give size 13.
    for (;;) {
        table.skipWhitespace();
        if (table.accept("trailer"))
            break;
        const std::optional<qint64> first = table.number();
        table.skipWhitespace();
        const std::optional<qint64> count = table.number();
        if (!first || !count)
            return std::nullopt;
        table.skipWhitespace(); // the end of the subsection's line
        for (qint64 entry = 0; entry < *count; ++entry) {
            if (!table.entry())
                return std::nullopt;
        }
        // A subsection that lists no entries leaves size as it was.
        if (*count > 0)
            size = std::max(size, *first + *count);
    }

    table.skipWhitespace();
    if (!table.accept("<<"))
        return std::nullopt;
    table.skipWhitespace();
    if (!table.accept("/Size"))
        return std::nullopt;
    table.skipWhitespace();
    const qsizetype sizeStart = table.position();
    const std::optional<qint64> stated = table.number();
    if (!stated)
        return std::nullopt;
    const qsizetype sizeEnd = table.position();
    // A /Prev between the /Size number and startxref marks an earlier table whose objects would
    // also count, so such files are refused.
    if (QByteArrayView(bytes).sliced(sizeEnd, marker - sizeEnd).contains("/Prev"))
        return std::nullopt;
    if (*stated == size)
        return bytes;

    // Only bytes from the number onward shift, and the table lies before them, so every offset
    // stays valid. For example, "/Size 9" becomes "/Size 13", one byte longer.
    QByteArray fixed;
    const QByteArray number = QByteArray::number(size);
    fixed.reserve(bytes.size() + number.size());
    fixed.append(QByteArrayView(bytes).first(sizeStart));
    fixed.append(number);
    fixed.append(QByteArrayView(bytes).sliced(sizeEnd));
    return fixed;
}

bool crossReferenceReadsCleanly(const QByteArray &bytes)
{
    // qpdf throws on a file it cannot open. Warnings are collected silently and read back
    // afterwards.
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("document", bytes.constData(), size_t(bytes.size()));
        return !pdf.anyWarnings();
    } catch (const std::exception &error) {
        qCDebug(lcPdf) << "Cross-reference check failed to read the file:" << error.what();
        return false;
    }
}

} // namespace papyrion
