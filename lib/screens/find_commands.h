#pragma once

#include "pdf/page_index.h"
#include "pdf/text_piece.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

#include "screens/editor_context.h"

namespace papyrion {

class DocumentController;
class EditRunner;
class PageGate;

// One match of the find command: its page, the text as the page has it, and one piece per line
// it covers in the page frame (points from the top-left corner of the visible page box,
// unrotated).
struct FindMatch
{
    PageIndex page;
    QString text;
    QList<LinePiece> pieces;

    QList<QRectF> rects() const { return boundsOf(pieces); }
};

// Find in the document. A search reads the poppler text of every page, first to last, on a
// worker thread, and matches as the markup commands do: case (unless asked otherwise) and runs of
// white space are folded, and lines run on into each other. Matches arrive while the search goes
// on; the first one at or after the page the search started from becomes the current match (the
// first of all when none is). A new query, stop(), a new version of the document and destroying
// the object cancel the running search at once: nothing it found afterwards arrives.
// Interface thread.
class FindCommands : public QObject
{
    Q_OBJECT

public:
    explicit FindCommands(const EditorContext &context);
    ~FindCommands() override;

    // The test seam: every search from now on waits at gate after its first pages until the
    // gate opens; null for none.
    void setSearchGate(std::shared_ptr<PageGate> gate) { _gate = std::move(gate); }

    // Starts searching the current version for query; a blank query only stops.
    void search(const QString &query, Qt::CaseSensitivity cs = Qt::CaseInsensitive);
    // Cancels the search and forgets its matches.
    void stop();
    // The next or previous match, wrapping around the ends.
    void next();
    void previous();

    QString query() const { return _query; }
    bool isSearching() const { return bool(_search); }
    const QList<FindMatch> &matches() const { return _matches; }
    // -1 while there is no current match.
    int currentIndex() const { return _current; }
    std::optional<FindMatch> currentMatch() const;
    // The rectangles of every match by page, for the viewer.
    const QHash<PageIndex, QList<QRectF>> &highlights() const { return _highlights; }
    // "3 of 41"; "Searching..." before the first match; "No matches"; the no-text sentence;
    // empty while there is no query. A finished search that skipped pages too complex to read
    // says which after it ("No matches. Page 2 is too complex to read in full and was skipped.").
    QString statusText() const;
    // The pages the search skipped as too complex to read, in page order, as collected so far.
    const QList<PageIndex> &skippedPages() const { return _skipped; }

    static QString noTextMessage();

Q_SIGNALS:
    // The matches, the searching state or the status changed.
    void resultsChanged();
    // The current match changed (to another match or to none).
    void currentChanged();

private:
    struct Search;
    // Runs on a worker thread over copies of everything it reads.
    static void runSearch(const std::shared_ptr<Search> &search, const QByteArray &bytes,
        const QString &password, const QString &query, Qt::CaseSensitivity cs,
        const std::shared_ptr<PageGate> &gate);
    void collect();
    void setCurrent(int index);
    void restart();

    DocumentController *_document;
    EditRunner *_runner;
    std::shared_ptr<PageGate> _gate;
    std::shared_ptr<Search> _search; // the running search; null when none runs
    QTimer _collector;
    QString _query;
    Qt::CaseSensitivity _cs = Qt::CaseInsensitive;
    qint64 _revision = -1; // the document revision searched
    PageIndex _startPage;
    QList<FindMatch> _matches;
    QHash<PageIndex, QList<QRectF>> _highlights;
    int _current = -1;
    bool _finished = false;
    bool _noText = false;
    bool _failed = false;
    QList<PageIndex> _skipped; // pages the search skipped as too complex
};

} // namespace papyrion
