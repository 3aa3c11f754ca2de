/*
 * Turns poppler's word boxes into lines of text in the page frame, and maps points between that
 * frame and the page as displayed. textLines reads poppler's word list at Rotate0 and converts
 * each box and character box with toPageFrame using the page's orientation. It groups words into
 * lines by following nextWord and gives each line a reading direction from the centres of its
 * first and last characters. When the PageWatch stops the read, no partial result comes back.
 * pageText and the bytes overload build on textLines; characterSpan narrows a word's box to a run
 * of its characters.
 */
#include "pdf/text_lines.h"

#include "pdf/page_bounds.h"
#include "pdf/user_error.h"

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace papyrion {

namespace {

// Poppler's orientations become clockwise degrees: Landscape 90, UpsideDown 180, Seascape 270.
int rotationOf(const Poppler::Page &page)
{
    switch (page.orientation()) {
    case Poppler::Page::Landscape:
        return 90;
    case Poppler::Page::UpsideDown:
        return 180;
    case Poppler::Page::Seascape:
        return 270;
    default:
        return 0;
    }
}

} // namespace

// toDisplayedFrame undoes this for the same size and rotation: at 90 with size 600×800, (100,50)
// becomes (50,700) and maps back to (100,50).
QPointF toPageFrame(QPointF p, QSizeF size, int rotation)
{
    switch (rotation) {
    case 90:
        return {p.y(), size.height() - p.x()};
    case 180:
        return {size.width() - p.x(), size.height() - p.y()};
    case 270:
        return {size.width() - p.y(), p.x()};
    default:
        return p;
    }
}

QPointF toDisplayedFrame(QPointF p, QSizeF size, int rotation)
{
    switch (rotation) {
    case 90:
        return {size.height() - p.y(), p.x()};
    case 180:
        return {size.width() - p.x(), size.height() - p.y()};
    case 270:
        return {p.y(), size.width() - p.x()};
    default:
        return p;
    }
}

QRectF toPageFrame(const QRectF &displayed, QSizeF unrotatedSize, int rotation)
{
    const QPointF a = toPageFrame(displayed.topLeft(), unrotatedSize, rotation);
    const QPointF b = toPageFrame(displayed.bottomRight(), unrotatedSize, rotation);
    // Normalised because a rotation can swap which corner is top-left.
    return QRectF(a, b).normalized();
}

QRectF characterSpan(const TextWord &word, int rotation, int first, int last)
{
    const QRectF box = word.bounds;
    const qsizetype count = word.text.size();
    // A single character, or the whole word, gives the word box unchanged.
    if (count <= 1 || (first == 0 && last == count - 1))
        return box;
    // With a box for every character, the extent along the line comes from the character boxes and
    // the extent across it from the word box.
    if (word.characters.size() == count) {
        QRectF span = word.characters.at(first);
        for (int c = first + 1; c <= last; ++c)
            span = span.united(word.characters.at(c));
        if (rotation == 90 || rotation == 270)
            return QRectF(box.left(), span.top(), box.width(), span.height());
        return QRectF(span.left(), box.top(), span.width(), box.height());
    }
    // Otherwise the span is a share of the word box by character count, measured from the end
    // where reading starts. With 4 characters, first 1 and last 2, at rotation 0, a box 100 wide
    // from x 10 gives x 35 to 85.
    const double from = double(first) / count;
    const double to = double(last + 1) / count;
    switch (rotation) {
    case 90:
        return QRectF(
            box.left(), box.top() + from * box.height(), box.width(), (to - from) * box.height());
    case 180:
        return QRectF(
            box.right() - to * box.width(), box.top(), (to - from) * box.width(), box.height());
    case 270:
        return QRectF(
            box.left(), box.bottom() - to * box.height(), box.width(), (to - from) * box.height());
    default:
        return QRectF(
            box.left() + from * box.width(), box.top(), (to - from) * box.width(), box.height());
    }
}

PageInfo pageShape(const Poppler::Page &page)
{
    const int rotation = rotationOf(page);
    QSizeF size = page.pageSizeF();
    // For quarter turns the size is swapped to width and height as displayed.
    if (rotation == 90 || rotation == 270)
        size.transpose();
    return PageInfo {size.width(), size.height(), rotation};
}

namespace {

// The boxes of a word's characters in the page frame; nothing when poppler holds fewer boxes
// than the word has characters (it answers a null box past its last one).
QList<QRectF> characterBoxes(const Poppler::TextBox &box, QSizeF size, int rotation)
{
    const qsizetype count = box.text().size();
    QList<QRectF> boxes;
    boxes.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QRectF shown = box.charBoundingBox(int(i));
        // One null box empties the whole list, so a word has a box for every character or none,
        // which is what characterSpan tests.
        if (shown.isNull())
            return {};
        boxes.append(toPageFrame(shown, size, rotation));
    }
    return boxes;
}

} // namespace

std::optional<QList<TextLine>> textLines(const Poppler::Page &page, PageWatch &watch)
{
    const int rotation = rotationOf(page);
    QSizeF size = page.pageSizeF();
    if (rotation == 90 || rotation == 270)
        size.transpose();

    QList<TextLine> lines;
    TextLine line;
    QPointF firstCharacter;
    auto finish = [&](QPointF lastCharacter) {
        const QPointF run = lastCharacter - firstCharacter;
        // Under 0.5 units of travel, as on a one-character line, the line is upright as displayed.
        // Otherwise the larger axis decides: a run of (0, −40) gives 270.
        if (std::max(std::abs(run.x()), std::abs(run.y())) < 0.5)
            line.rotation = (360 - rotation) % 360; // upright as displayed
        else if (std::abs(run.x()) >= std::abs(run.y()))
            line.rotation = run.x() > 0 ? 0 : 180;
        else
            line.rotation = run.y() > 0 ? 90 : 270;
        lines.append(std::move(line));
        // Reset after the move so the next line starts empty.
        line = TextLine {};
    };
    const auto boxes
        = page.textList(Poppler::Page::Rotate0, &PageWatch::shouldAbort, watch.closure());
    // Words read until the watch said stop are only a part of the page.
    if (watch.stopped())
        return std::nullopt;
    // poppler links each word to the next word of its line; the last one has no next.
    lines.reserve(std::count_if(
        boxes.begin(), boxes.end(), [](const auto &box) { return !box->nextWord(); }));
    for (const auto &box : boxes) {
        TextWord word {box->text(), toPageFrame(box->boundingBox(), size, rotation),
            box->hasSpaceAfter(), characterBoxes(*box, size, rotation)};
        if (line.words.isEmpty())
            firstCharacter = toPageFrame(box->charBoundingBox(0), size, rotation).center();
        line.bounds = line.words.isEmpty() ? word.bounds : line.bounds.united(word.bounds);
        line.text += word.text;
        const bool spaceAfter = word.spaceAfter;
        // max with 0 keeps the index valid for an empty word.
        const int last = std::max(0, int(word.text.size()) - 1);
        line.words.append(std::move(word));
        if (box->nextWord()) {
            if (spaceAfter)
                line.text += u' ';
        } else {
            // A word with no next word ends its line, and its last character's centre fixes the
            // direction.
            finish(toPageFrame(box->charBoundingBox(last), size, rotation).center());
        }
    }
    // Words left over because the last box still had a next word form a final line, ending at the
    // last word's box centre.
    if (!line.words.isEmpty())
        finish(line.words.back().bounds.center());
    return lines;
}

QList<TextLine> textLines(const Poppler::Page &page)
{
    PageWatch watch;
    return textLines(page, watch).value_or(QList<TextLine>());
}

std::optional<QString> pageText(const Poppler::Page &page, PageWatch &watch)
{
    const std::optional<QList<TextLine>> lines = textLines(page, watch);
    if (!lines)
        return std::nullopt;
    QString text;
    for (const TextLine &line : *lines) {
        if (!text.isEmpty())
            text += u'\n';
        text += line.text;
    }
    // A trailing newline is added only when there is more than one line.
    if (lines->size() > 1)
        text += u'\n';
    return text;
}

QList<TextLine> textLines(const QByteArray &bytes, int pageIndex)
{
    // poppler reports damage it recovers from on the console; the system logs nothing.
    static std::once_flag quiet;
    // Installed once per process, whatever the thread; the handler drops every message.
    std::call_once(quiet,
        [] { Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, {}); });
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked())
        throw UserError(QStringLiteral("The document's text could not be read."));
    const std::unique_ptr<Poppler::Page> page = document->page(pageIndex);
    if (!page)
        throw UserError(QStringLiteral("The document's text could not be read."));
    PageWatch watch;
    std::optional<QList<TextLine>> lines = textLines(*page, watch);
    // The watch stopping is reported as this page being too complex to read.
    if (!lines)
        throw UserError(tooComplexToReadMessage(PageIndex(pageIndex)));
    return std::move(*lines);
}

} // namespace papyrion
