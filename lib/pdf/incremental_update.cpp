/*
 * Finds the original's last cross-reference section, then appends the objects gathered through
 * add(), addVerbatim() and addAnnotation(), followed by a new section that chains to it. The
 * constructor locates startxref, tries its offset from the %PDF- header and then from byte zero,
 * and records the section kind, its offset and the numbers of the original's objects. add() and
 * collect() fill _objects with changed objects and the new ones they reach. write() emits every
 * object in number order, noting offsets, then hands over to writeTable() or writeStream(), which
 * group consecutive numbers into subsections and end with entries from trailerEntries().
 */
#include "pdf/incremental_update.h"

#include "pdf/pdf_document.h"
#include "pdf/user_error.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>

namespace papyrion {

namespace {

// Readers look for the header in the first kilobyte and count offsets from it.
constexpr qsizetype headerWindow = 1024;
// Object numbers past this are damage, not objects: readers limit them to about 8 million.
constexpr long long maxObjectNumber = 8388607;

// NUL counts as white space here, alongside the usual space and line-break characters.
bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

qsizetype skipSpace(const QByteArray &bytes, qsizetype at)
{
    while (at < bytes.size() && isSpace(bytes.at(at)))
        ++at;
    return at;
}

// The offset written after the last "startxref", or -1.
qsizetype lastStartXref(const QByteArray &bytes)
{
    // lastIndexOf takes the final startxref, which belongs to the newest section when the file was
    // already updated. The 9 skipped below is the keyword's length.
    const qsizetype keyword = bytes.lastIndexOf("startxref");
    if (keyword < 0)
        return -1;
    qsizetype at = skipSpace(bytes, keyword + 9);
    qsizetype end = at;
    // At most 19 digits are read, so toLongLong stays within range. A keyword with no digits after
    // it gives -1.
    while (end < bytes.size() && end - at < 19
        && std::isdigit(static_cast<unsigned char>(bytes.at(end))))
        ++end;
    if (end == at)
        return -1;
    return bytes.mid(at, end - at).toLongLong();
}

enum class Found { nothing, table, stream };

// What sits at a file offset: a classic table ("xref") or a cross-reference stream object.
Found sectionAt(const QByteArray &bytes, qsizetype offset)
{
    // An offset outside the bytes, as a damaged startxref can give, finds nothing.
    if (offset < 0 || offset >= bytes.size())
        return Found::nothing;
    const qsizetype at = skipSpace(bytes, offset);
    // A classic section starts with the keyword itself, after any white space.
    if (bytes.mid(at, 4) == "xref")
        return Found::table;
    // Otherwise the text must open with "n g obj" and reach /Type /XRef within its first 512
    // bytes, matched lazily up to the first /XRef.
    static const QRegularExpression object(
        QStringLiteral("^\\d+\\s+\\d+\\s+obj\\b[\\s\\S]*?/Type\\s*/XRef\\b"));
    const QString head = QString::fromLatin1(bytes.mid(at, 512));
    const auto match = object.match(head);
    // When "stream" appears before the end of the match, /XRef lay past the object's dictionary,
    // so it is not taken as this object's type.
    return match.hasMatch() && !head.left(match.capturedEnd()).contains(QLatin1String("stream"))
        ? Found::stream
        : Found::nothing;
}

qsizetype headerOffsetOf(const QByteArray &bytes)
{
    // With no header in the first kilobyte, offsets count from byte zero.
    const qsizetype header = bytes.left(headerWindow).indexOf("%PDF-");
    return header < 0 ? 0 : header;
}

// Writes the low `width` bytes of value, most significant first: 0x1234 at width 4 gives 00 00 12
// 34. Higher bytes are dropped.
QByteArray bigEndian(quint64 value, int width)
{
    QByteArray out(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        out[i] = char(value & 0xff);
    return out;
}

} // namespace

IncrementalUpdate::IncrementalUpdate(PdfDocument &document, const QByteArray &original)
    : _document(document)
    , _original(original)
    , _headerOffset(headerOffsetOf(original))
{
    if (document.qpdf().isEncrypted())
        throw UserError(encryptedSentence());
    numberNewObjectsPastSize(document.qpdf());
    const qsizetype start = lastStartXref(original);
    // Offsets count from the header; a file with a prefix written without adjusting them
    // counts from the first byte.
    for (qsizetype base : {_headerOffset, qsizetype(0)}) {
        const Found found = start < 0 ? Found::nothing : sectionAt(original, base + start);
        if (found != Found::nothing) {
            _headerOffset = base;
            _previous = start;
            _section = found == Found::stream ? Section::stream : Section::table;
            // _existing lists every number the original's tables name, so collect() never rewrites
            // an original object merely because a new one refers to it.
            for (const auto &[id, entry] : document.qpdf().getXRefTable())
                _existing.insert(id);
            return;
        }
    }
    throw UserError(QStringLiteral(
        "The document's cross-reference table could not be found, so nothing can be appended."));
}

bool IncrementalUpdate::canAppendTo(const QByteArray &original)
{
    const qsizetype start = lastStartXref(original);
    if (start < 0)
        return false;
    return sectionAt(original, headerOffsetOf(original) + start) != Found::nothing
        || sectionAt(original, start) != Found::nothing;
}

void IncrementalUpdate::numberNewObjectsPastSize(QPDF &qpdf)
{
    // qpdf numbers a new object one past the highest it has met; meeting the last number below
    // /Size is enough.
    auto size = qpdf.getTrailer().getKey("/Size");
    // A /Size of 1 or less leaves no number below it to meet, and a /Size past the limit is taken
    // as damage and ignored.
    if (size.isInteger() && size.getIntValue() > 1 && size.getIntValue() <= maxObjectNumber)
        qpdf.getObjectByID(int(size.getIntValue() - 1), 0);
}

QString IncrementalUpdate::encryptedSentence()
{
    return QStringLiteral(
        "Sealing a password-protected PDF is not supported. Seal it first, then protect it.");
}

void IncrementalUpdate::add(QPDFObjectHandle object)
{
    if (!object.isIndirect())
        return;
    // Replaces any earlier entry for the same number, so an object added twice is written once.
    _objects[object.getObjGen()] = object;
    std::set<QPDFObjGen> seen;
    // A fresh seen set is used per call. Objects already in _objects are still walked, so new
    // objects they have come to reach since an earlier add() are picked up.
    collect(object, seen);
}

void IncrementalUpdate::addVerbatim(QPDFObjGen id, const QByteArray &body)
{
    // In write() the verbatim body wins over an _objects entry for the same number, even one put
    // back by a later add().
    _verbatim[id] = body;
    _objects.erase(id);
}

void IncrementalUpdate::addAnnotation(QPDFObjectHandle page, QPDFObjectHandle annotation)
{
    add(annotation);
    // With no /Annots array, a new array is made directly in the page, so the page itself changed.
    // An indirect array changes on its own, while a direct one changes the page.
    auto annots = page.getKey("/Annots");
    if (!annots.isArray()) {
        page.replaceKey("/Annots", QPDFObjectHandle::newArray({annotation}));
        add(page);
        return;
    }
    annots.appendItem(annotation);
    add(annots.isIndirect() ? annots : page);
}

// Adds every new indirect object reachable from `object` without passing through an object of
// the original (those stay as they were unless added themselves).
void IncrementalUpdate::collect(QPDFObjectHandle object, std::set<QPDFObjGen> &seen)
{
    if (object.isIndirect()) {
        const QPDFObjGen id = object.getObjGen();
        // Each object is walked once per add(), which also ends cycles.
        if (!seen.insert(id).second)
            return;
        // Original and verbatim objects end the walk here. They are written only when added
        // themselves, and what they refer to is not searched.
        if (!_objects.count(id)) {
            if (_existing.count(id) || _verbatim.count(id))
                return;
            _objects[id] = object;
        }
    }
    if (object.isStream()) {
        collect(object.getDict(), seen);
    } else if (object.isDictionary()) {
        for (const auto &key : object.getKeys())
            collect(object.getKey(key), seen);
    } else if (object.isArray()) {
        for (const auto &item : object.aitems())
            collect(item, seen);
    }
}

QByteArray IncrementalUpdate::serialise(QPDFObjectHandle object) const
{
    if (!object.isStream())
        return QByteArray::fromStdString(object.unparseResolved());
    // Raw data keeps the stream's filters, so the dictionary's /Filter still describes the bytes.
    // /Length is set to the raw size on a shallow copy, leaving the object held by qpdf as it is.
    const auto data = object.getRawStreamData();
    auto dict = object.getDict().shallowCopy();
    dict.replaceKey("/Length", QPDFObjectHandle::newInteger(qint64(data->getSize())));
    return QByteArray::fromStdString(dict.unparseResolved()) + "\nstream\n"
        + QByteArray(reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize()))
        + "\nendstream";
}

QByteArray IncrementalUpdate::trailerEntries(qsizetype size) const
{
    QPDF &qpdf = _document.qpdf();
    auto trailer = qpdf.getTrailer();
    // /Root is written as a reference to the current root object.
    QByteArray entries = "/Size " + QByteArray::number(size) + " /Root "
        + QByteArray::fromStdString(qpdf.getRoot().unparse());
    auto info = trailer.getKey("/Info");
    // /Info is kept only as a reference; a direct /Info dictionary is left out.
    if (info.isIndirect())
        entries += " /Info " + QByteArray::fromStdString(info.unparse());
    auto id = trailer.getKey("/ID");
    if (id.isArray())
        entries += " /ID " + QByteArray::fromStdString(id.unparseResolved());
    // /Prev is the file-relative offset of the original's last section, as the constructor found
    // it.
    entries += " /Prev " + QByteArray::number(_previous);
    return entries;
}

QByteArray IncrementalUpdate::write()
{
    QByteArray out = _original;
    out.reserve(_original.size() + 64 * 1024);
    // The first appended object must start on a line of its own.
    if (!out.endsWith('\n') && !out.endsWith('\r'))
        out += '\n';

    // Keying by number merges both sources in ascending order. A number present in both is marked
    // verbatim, because that loop runs second.
    std::map<QPDFObjGen, bool> order; // every written object, by number
    for (const auto &[id, object] : _objects)
        order[id] = false;
    for (const auto &[id, body] : _verbatim)
        order[id] = true;
    for (const auto &[id, verbatim] : order) {
        // Section offsets count from the header, while body offsets are absolute positions in
        // write()'s result.
        _offsets[id] = out.size() - _headerOffset;
        out += QByteArray::number(id.getObj()) + ' ' + QByteArray::number(id.getGen()) + " obj\n";
        if (verbatim) {
            _bodyOffsets[id] = out.size();
            out += _verbatim.at(id);
        } else {
            out += serialise(_objects.at(id));
        }
        out += "\nendobj\n";
    }

    QPDF &qpdf = _document.qpdf();
    // The new /Size is one past the highest number in use. For example, with /Size 20, an object
    // count of 19 and new objects up to 22, it becomes 23.
    qsizetype size = qpdf.getTrailer().getKey("/Size").isInteger()
        ? qsizetype(qpdf.getTrailer().getKey("/Size").getIntValue())
        : 0;
    size = std::max(size, qsizetype(qpdf.getObjectCount()) + 1);
    if (!order.empty())
        size = std::max(size, qsizetype(order.rbegin()->first.getObj()) + 1);

    if (_section == Section::stream)
        writeStream(out, size);
    else
        writeTable(out, size);
    return out;
}

void IncrementalUpdate::writeTable(QByteArray &out, qsizetype size)
{
    // Where this section begins, counted from the header like every other offset.
    const qsizetype start = out.size() - _headerOffset;
    out += "xref\n";
    auto it = _offsets.begin();
    // Runs of consecutive numbers form subsections: objects 5, 6, 7 and 10 give the headers "5 3"
    // and "10 1".
    while (it != _offsets.end()) {
        auto end = it;
        int next = it->first.getObj();
        while (end != _offsets.end() && end->first.getObj() == next) {
            ++end;
            ++next;
        }
        out += QByteArray::number(it->first.getObj()) + ' '
            + QByteArray::number(next - it->first.getObj()) + '\n';
        for (; it != end; ++it) {
            // Each entry is ten offset digits, five generation digits and " n", ended by CR LF:
            // twenty bytes in all.
            out += QByteArray::number(qint64(it->second)).rightJustified(10, '0') + ' '
                + QByteArray::number(it->first.getGen()).rightJustified(5, '0') + " n\r\n";
        }
    }
    out += "trailer\n<< " + trailerEntries(size) + " >>\nstartxref\n" + QByteArray::number(start)
        + "\n%%EOF\n";
}

void IncrementalUpdate::writeStream(QByteArray &out, qsizetype size)
{
    // The stream is an object of its own and lists itself.
    const int self = int(size);
    const qsizetype start = out.size() - _headerOffset;
    _offsets[QPDFObjGen(self, 0)] = start;
    // Offsets take four bytes unless they pass 0xffffffff, in which case they take eight.
    // Generations always take two.
    const int width = start > 0xffffffffLL ? 8 : 4;
    QByteArray index;
    QByteArray data;
    auto it = _offsets.begin();
    while (it != _offsets.end()) {
        auto end = it;
        int next = it->first.getObj();
        while (end != _offsets.end() && end->first.getObj() == next) {
            ++end;
            ++next;
        }
        index += ' ' + QByteArray::number(it->first.getObj()) + ' '
            + QByteArray::number(next - it->first.getObj());
        for (; it != end; ++it) {
            // Each entry is type 1 (an object in use), followed by its offset and generation,
            // matching /W.
            data += char(1) + bigEndian(quint64(it->second), width)
                + bigEndian(quint64(it->first.getGen()), 2);
        }
    }
    // /Size is size + 1 because this stream used number `size`. index.mid(1) drops the space
    // before the first pair.
    out += QByteArray::number(self) + " 0 obj\n<< /Type /XRef " + trailerEntries(size + 1)
        + " /W [1 " + QByteArray::number(width) + " 2] /Index [" + index.mid(1) + "] /Length "
        + QByteArray::number(data.size()) + " >>\nstream\n" + data
        + "\nendstream\nendobj\nstartxref\n" + QByteArray::number(start) + "\n%%EOF\n";
}

qsizetype IncrementalUpdate::bodyOffset(QPDFObjGen id) const
{
    // Gives -1 for any number not written verbatim, or before write() has run.
    const auto found = _bodyOffsets.find(id);
    return found == _bodyOffsets.end() ? -1 : found->second;
}

} // namespace papyrion
