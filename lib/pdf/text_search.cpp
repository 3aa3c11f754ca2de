#include "pdf/text_search.h"

#include <algorithm>
#include <vector>

namespace papyrion {

namespace {

// Where a character of the folded page text comes from; word -1 for a space between words.
struct Source
{
    int line = -1;
    int word = -1;
    int character = 0;
};

// The page's words as one folded text, with the source of every character.
class FoldedPage
{
public:
    FoldedPage(const QList<TextLine> &lines, Qt::CaseSensitivity cs)
    {
        // Written in place into arrays of the most the text can hold, every character of every
        // word and a space after each, then cut to what was written: appending character by
        // character costs more than the rest of the search of a page.
        qsizetype capacity = 0;
        for (const TextLine &line : lines) {
            for (const TextWord &word : line.words)
                capacity += word.text.size() + 1;
        }
        text.resize(capacity);
        original.resize(capacity);
        sources.resize(size_t(capacity));
        _folded = text.data();
        _own = original.data();
        for (int l = 0; l < lines.size(); ++l) {
            const QList<TextWord> &words = lines.at(l).words;
            for (int w = 0; w < words.size(); ++w) {
                const QString &word = words.at(w).text;
                for (int c = 0; c < word.size(); ++c) {
                    if (word.at(c).isSpace())
                        addSpace(word.at(c));
                    else
                        add(word.at(c), cs, Source {l, w, c});
                }
                if (words.at(w).spaceAfter || w == words.size() - 1)
                    addSpace(QLatin1Char(' '));
            }
        }
        text.truncate(_size);
        original.truncate(_size);
        sources.resize(size_t(_size));
    }

    QString text;
    QString original; // the page's own characters, same length as text
    std::vector<Source> sources;

private:
    void add(QChar character, Qt::CaseSensitivity cs, Source source)
    {
        _folded[_size] = cs == Qt::CaseSensitive ? character : character.toCaseFolded();
        _own[_size] = character;
        sources[size_t(_size)] = source;
        ++_size;
    }
    void addSpace(QChar character)
    {
        if (_size == 0 || _folded[_size - 1] == QLatin1Char(' '))
            return;
        _folded[_size] = QLatin1Char(' ');
        _own[_size] = character.isSpace() ? QChar(QLatin1Char(' ')) : character;
        sources[size_t(_size)] = Source {};
        ++_size;
    }

    QChar *_folded = nullptr; // text's characters
    QChar *_own = nullptr; // original's characters
    qsizetype _size = 0; // characters written
};

// False when no match of needle (folded) can be on the page, found without folding the page: a
// match holds every run of non-space characters of needle, and such a run never spans lines.
// Most pages of a long document hold no match.
bool mayHold(const QList<TextLine> &lines, const QString &needle, Qt::CaseSensitivity cs)
{
    const auto onSomeLine = [&](QStringView run) {
        return std::any_of(lines.begin(), lines.end(),
            [&](const TextLine &line) { return line.text.contains(run, cs); });
    };
    const auto runs = QStringView(needle).split(QLatin1Char(' '));
    return std::all_of(runs.begin(), runs.end(), onSomeLine);
}

} // namespace

QString foldForSearch(const QString &text, Qt::CaseSensitivity cs)
{
    const QString simplified = text.simplified();
    return cs == Qt::CaseSensitive ? simplified : simplified.toCaseFolded();
}

QList<TextMatch> findText(
    const QList<TextLine> &lines, const QString &query, Qt::CaseSensitivity cs)
{
    const QString needle = foldForSearch(query, cs);
    if (needle.isEmpty() || lines.isEmpty() || !mayHold(lines, needle, cs))
        return {};
    const FoldedPage page(lines, cs);
    QList<TextMatch> matches;
    for (qsizetype at = page.text.indexOf(needle); at >= 0;
         at = page.text.indexOf(needle, at + needle.size())) {
        TextMatch match {page.original.mid(at, needle.size()).simplified(), {}};
        // Characters of one word are consecutive; each run of them gives one part of the word.
        int line = -1;
        LinePiece piece;
        for (qsizetype i = at; i < at + needle.size();) {
            const Source start = page.sources.at(size_t(i));
            if (start.word < 0) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end + 1 < at + needle.size()
                && page.sources.at(size_t(end + 1)).word == start.word
                && page.sources.at(size_t(end + 1)).line == start.line)
                ++end;
            const TextLine &textLine = lines.at(start.line);
            const QRectF part = characterSpan(textLine.words.at(start.word), textLine.rotation,
                start.character, page.sources.at(size_t(end)).character);
            if (start.line != line) {
                if (line >= 0)
                    match.pieces.append(piece);
                line = start.line;
                piece = LinePiece {part, textLine.rotation};
            } else {
                piece.bounds = piece.bounds.united(part);
            }
            i = end + 1;
        }
        if (line >= 0)
            match.pieces.append(piece);
        matches.append(match);
    }
    return matches;
}

} // namespace papyrion
