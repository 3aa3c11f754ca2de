/*
 * Opens a PDF's bytes with qpdf and checks each signature field's stated /ByteRange against those
 * raw bytes. The constructor records where %PDF- sits and whether qpdf had to reconstruct the
 * cross-reference. signatures() walks /AcroForm /Fields through _collect, which builds qualified
 * names and inherits /FT and /V; _read copies each signature dictionary's entries and passes it to
 * _checkByteRange. That check finds the dictionary's offset through the xref table, which
 * _offsetOf reads once. It tokenises the dictionary from there and requires the gap to be exactly
 * its /Contents string and the second range to end at a %%EOF line.
 */
#include "pdf/signed_file.h"

#include "pdf/pdf_date.h"
#include "pdf/pdf_failure.h"
#include "pdf/user_error.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace papyrion {

namespace {

// Readers look for the header in the first kilobyte and count offsets from it.
constexpr qsizetype headerWindow = 1024;
// Bounds on hostile input: how deep a field tree is followed, how many fields are read, and
// how many tokens a signature dictionary may hold before /Contents.
constexpr int maxFieldDepth = 32;
constexpr int maxFields = 10000;
constexpr int maxDictionaryTokens = 100000;

// A missing key and a non-string value both give an empty string.
QString textOf(QPDFObjectHandle dictionary, const char *key)
{
    auto value = dictionary.getKey(key);
    return value.isString() ? QString::fromStdString(value.getUTF8Value()) : QString();
}

// One past the line end of the first "%%EOF" at or after `from`, and the position right after
// "%%EOF" itself; both -1 when there is none.
std::pair<qsizetype, qsizetype> revisionEndAfter(const QByteArray &bytes, qsizetype from)
{
    const qsizetype marker = bytes.indexOf("%%EOF", from);
    if (marker < 0)
        return {-1, -1};
    // 5 is the length of "%%EOF"; a marker at 5000 followed by "\r\n" gives bare 5005 and end
    // 5007.
    const qsizetype bare = marker + 5;
    qsizetype end = bare;
    if (end < bytes.size() && bytes.at(end) == '\r')
        ++end;
    if (end < bytes.size() && bytes.at(end) == '\n')
        ++end;
    return {bare, end};
}

} // namespace

int certificationLevelOf(QPDFObjectHandle signature)
{
    auto references = signature.getKey("/Reference");
    if (!references.isArray())
        return 0;
    // At most 64 references are looked at, and the first /DocMDP one decides.
    const int count = std::min(references.getArrayNItems(), 64);
    for (int i = 0; i < count; ++i) {
        auto reference = references.getArrayItem(i);
        if (!reference.isDictionary()
            || !reference.getKey("/TransformMethod").isNameAndEquals("/DocMDP"))
            continue;
        auto p = reference.getKey("/TransformParams").isDictionary()
            ? reference.getKey("/TransformParams").getKey("/P")
            : QPDFObjectHandle::newNull();
        // A missing /P reads as 2; a non-integer or out-of-range /P, such as 7, falls to 1, the
        // strictest level.
        if (p.isNull())
            return 2;
        const long long level = p.isInteger() ? p.getIntValue() : 0;
        return level >= 1 && level <= 3 ? int(level) : 1;
    }
    return 0;
}

SignedFile::SignedFile(const QByteArray &bytes)
    : _bytes(bytes)
    , _qpdf(std::make_unique<QPDF>())
{
    // Only the first kilobyte is searched; with no header the offset stays 0 and qpdf's offsets
    // are used as they are.
    const qsizetype header = bytes.left(headerWindow).indexOf("%PDF-");
    _headerOffset = header < 0 ? 0 : header;
    _qpdf->setSuppressWarnings(true);
    try {
        _qpdf->processMemoryFile("document", bytes.constData(), size_t(bytes.size()));
        // Reaching the catalogue inside the try makes a missing or broken root fail here as a
        // UserError too.
        _qpdf->getRoot();
    } catch (const std::exception &error) {
        throw UserError(
            describePdfFailure(QStringLiteral("The document could not be read"), error));
    }
    // Repair is recognised from qpdf's warning texts: any warning containing "reconstruct" sets
    // the flag.
    for (const auto &warning : _qpdf->getWarnings()) {
        if (QString::fromStdString(warning.what()).contains(QLatin1String("reconstruct")))
            _repaired = true;
    }
}

SignedFile::~SignedFile() = default;

QList<SignedField> SignedFile::signatures()
{
    QList<SignedField> found;
    // One set for all top-level fields, so a field reachable from two places is reported once.
    std::set<QPDFObjGen> seen;
    try {
        auto fields = _qpdf->getRoot().getKey("/AcroForm").getKey("/Fields");
        if (fields.isArray()) {
            for (auto field : fields.aitems())
                _collect(field, {}, 0, found, seen);
        }
    } catch (const std::exception &) {
        // A form that breaks while being read has no more readable signatures than found.
    }
    // Stable, so fields with equal offsets keep form order; those whose offset is -1 sort first.
    std::stable_sort(found.begin(), found.end(), [](const SignedField &a, const SignedField &b) {
        return a.dictionaryOffset < b.dictionaryOffset;
    });
    return found;
}

void SignedFile::_collect(QPDFObjectHandle field, const QString &parentName, int depth,
    QList<SignedField> &found, std::set<QPDFObjGen> &seen)
{
    // Once more than maxFields indirect fields have been visited, every later call returns at
    // once.
    if (!field.isDictionary() || depth > maxFieldDepth || seen.size() > size_t(maxFields))
        return;
    if (field.isIndirect() && !seen.insert(field.getObjGen()).second)
        return;
    const QString partial = textOf(field, "/T");
    // Parent "form" with /T "sig1" gives "form.sig1"; an empty /T keeps "form", and an empty
    // parent gives "sig1".
    const QString name = parentName.isEmpty() ? partial
        : partial.isEmpty()                   ? parentName
                                              : parentName + QLatin1Char('.') + partial;
    auto kids = field.getKey("/Kids");
    bool hasFieldKids = false;
    if (kids.isArray()) {
        for (auto kid : kids.aitems()) {
            // Kids without /T are not followed as fields, so a field whose kids all lack /T is
            // treated as terminal and read below.
            if (kid.isDictionary() && kid.hasKey("/T")) {
                hasFieldKids = true;
                _collect(kid, name, depth + 1, found, seen);
            }
        }
    }
    // A field with named kids is never read itself, even when it carries /V.
    if (hasFieldKids)
        return;
    // /FT and /V may be inherited from a parent.
    auto type = QPDFObjectHandle::newNull();
    auto value = QPDFObjectHandle::newNull();
    auto node = field;
    // Climbs /Parent at most maxFieldDepth + 1 times, keeping the nearest /FT and /V; the bound
    // stops a /Parent loop.
    for (int up = 0; node.isDictionary() && up <= maxFieldDepth; ++up) {
        if (type.isNull() && node.hasKey("/FT"))
            type = node.getKey("/FT");
        if (value.isNull() && node.hasKey("/V"))
            value = node.getKey("/V");
        node = node.getKey("/Parent");
    }
    if (type.isNameAndEquals("/Sig") && value.isDictionary())
        found.append(_read(value, name));
}

SignedField SignedFile::_read(QPDFObjectHandle signature, const QString &name)
{
    SignedField field;
    field.fieldName = name;
    auto subFilter = signature.getKey("/SubFilter");
    if (subFilter.isName())
        field.subFilter = QByteArray::fromStdString(subFilter.getName()).mid(1);
    field.signerName = textOf(signature, "/Name");
    field.reason = textOf(signature, "/Reason");
    field.location = textOf(signature, "/Location");
    field.contact = textOf(signature, "/ContactInfo");
    field.statedTime = fromPdfDate(textOf(signature, "/M"));
    field.certificationLevel = certificationLevelOf(signature);
    auto contents = signature.getKey("/Contents");
    if (contents.isString())
        field.contents = QByteArray::fromStdString(contents.getStringValue());
    auto range = signature.getKey("/ByteRange");
    if (range.isArray()) {
        // A non-integer empties the list. A fifth integer is still appended before the loop stops,
        // so an overlong array keeps five values and fails the four-number check.
        for (auto item : range.aitems()) {
            if (!item.isInteger()) {
                field.byteRange.clear();
                break;
            }
            field.byteRange.append(item.getIntValue());
            if (field.byteRange.size() > 4)
                break;
        }
    }
    // Only an indirect dictionary has an xref entry; a direct one cannot be located in the bytes.
    const qsizetype offset = signature.isIndirect() ? _offsetOf(signature.getObjGen()) : -1;
    field.dictionaryOffset = offset;
    if (!contents.isString())
        field.byteRangeFault = QStringLiteral("The signature has no signature value (/Contents).");
    else if (offset < 0)
        field.byteRangeFault = QStringLiteral(
            "The signature dictionary is not stored where its bytes can be checked.");
    else
        _checkByteRange(field, offset);
    return field;
}

void SignedFile::_checkByteRange(SignedField &field, qsizetype objectOffset)
{
    const QList<qint64> &r = field.byteRange;
    const qint64 size = _bytes.size();
    if (r.size() != 4) {
        field.byteRangeFault = QStringLiteral("The byte range is not four whole numbers.");
        return;
    }
    // The ranges are [0, r1) and [r2, r2 + r3). For a 10000-byte file, [0 500 800 9200] passes:
    // 500 > 0, 800 > 500 and 9200 ≤ 10000 − 800. The subtraction avoids overflowing r2 + r3.
    if (r[0] != 0) {
        field.byteRangeFault = QStringLiteral("The byte range does not start at the file's start.");
        return;
    }
    if (r[1] <= 0 || r[2] <= r[1] || r[3] < 0 || r[1] > size || r[2] > size || r[3] > size - r[2]) {
        field.byteRangeFault
            = QStringLiteral("The byte range is out of order or reaches past the file's end.");
        return;
    }

    // The gap must be exactly this dictionary's own /Contents string, from '<' to '>'.
    Buffer buffer(reinterpret_cast<unsigned char *>(const_cast<char *>(_bytes.constData())),
        size_t(_bytes.size()));
    auto input = std::make_shared<BufferInputSource>("signature", &buffer);
    // Starts where the xref says the object begins, so "n g obj" comes first and the dictionary's
    // "<<" raises depth to 1.
    input->seek(objectOffset, SEEK_SET);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    qint64 gapStart = -1;
    qint64 gapEnd = -1;
    int depth = 0;
    int found = 0;
    bool afterContentsKey = false;
    std::string value;
    try {
        // The token count is bounded. Reading also ends at endobj, stream, end of input, a bad
        // token, or the close that brings depth back to 0.
        for (int i = 0; i < maxDictionaryTokens; ++i) {
            const auto token = tokenizer.readToken(input, "signature", true, 0);
            const auto type = token.getType();
            if (type == QPDFTokenizer::tt_eof || type == QPDFTokenizer::tt_bad
                || token.isWord("endobj") || token.isWord("stream"))
                break;
            // Every string directly after a depth-1 /Contents key is counted, so a repeated key
            // makes found 2 and fails below; a /Contents in a nested dictionary or array does not
            // count.
            if (afterContentsKey && type == QPDFTokenizer::tt_string) {
                ++found;
                // getLastOffset is where the string token began and tell is just past its end;
                // these must equal r1 and r2.
                gapStart = input->getLastOffset();
                gapEnd = input->tell();
                value = token.getValue();
            }
            // Recomputed on every token, so the key must be immediately followed by its string.
            afterContentsKey
                = depth == 1 && type == QPDFTokenizer::tt_name && token.getValue() == "/Contents";
            if (type == QPDFTokenizer::tt_dict_open || type == QPDFTokenizer::tt_array_open)
                ++depth;
            if (type == QPDFTokenizer::tt_dict_close || type == QPDFTokenizer::tt_array_close) {
                if (--depth <= 0)
                    break;
            }
        }
    } catch (const std::exception &) {
        // A tokenizer error makes found 0, which fails the check below.
        found = 0;
    }
    // The gap must open with '<', which rules out a literal string, and the tokenizer's value must
    // equal what qpdf read as /Contents.
    if (found != 1 || gapStart != r[1] || gapEnd != r[2] || _bytes.at(qsizetype(gapStart)) != '<'
        || QByteArray::fromStdString(value) != field.contents) {
        field.byteRangeFault
            = QStringLiteral("The byte range leaves out more or less than the signature value.");
        return;
    }

    // The second range ends where the revision that added the signature ends.
    const auto [bare, lineEnd] = revisionEndAfter(_bytes, qsizetype(r[2]));
    const qint64 end = r[2] + r[3];
    if (bare < 0 || end < bare || end > lineEnd) {
        field.byteRangeFault = QStringLiteral(
            "The byte range does not end where the signed version of the file ends.");
        return;
    }
    field.revisionEnd = qsizetype(end);
}

qsizetype SignedFile::_offsetOf(QPDFObjGen id)
{
    // The table is copied once and then shared by every signature's lookup.
    if (!_xrefRead) {
        _xref = _qpdf->getXRefTable();
        _xrefRead = true;
    }
    const auto entry = _xref.find(id);
    // Only type 1 entries, uncompressed objects, have a byte offset; objects inside object streams
    // get -1.
    if (entry == _xref.end() || entry->second.getType() != 1)
        return -1;
    // 3 bytes before %PDF- and an xref offset of 1200 give 1203.
    const qint64 offset = qint64(entry->second.getOffset()) + _headerOffset;
    return offset >= 0 && offset < _bytes.size() ? qsizetype(offset) : -1;
}

} // namespace papyrion
