/*
 * Reads a TrueType font held in memory and writes glyph subsets of it for embedding. parse splits
 * the table directory into a tag-to-bytes map, rejects fonts that lack a needed table or have
 * inconsistent sizes, caches metrics from head, hhea, maxp and OS/2, and builds a
 * code-point-to-glyph map from a format 12 or format 4 cmap subtable. Lookups and advances then
 * read only those cached tables, with advances scaled to 1/1000 em. subset follows composite
 * glyphs to their components and rebuilds glyf and loca so that glyph numbers are unchanged. It
 * then writes a new directory with per-table and whole-font checksums.
 */
#include "pdf/truetype_font.h"

#include <QFile>

#include <algorithm>
#include <map>

namespace papyrion {

namespace {

// Big-endian reads that return 0 past the end, so a damaged table never reads out of bounds.
quint32 u32(const QByteArray &data, qsizetype offset)
{
    // The check also covers a negative offset. For example, an offset of size−3 returns 0 rather
    // than reading one byte past the end.
    if (offset < 0 || offset + 4 > data.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + offset);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

quint16 u16(const QByteArray &data, qsizetype offset)
{
    if (offset < 0 || offset + 2 > data.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + offset);
    return quint16((p[0] << 8) | p[1]);
}

qint16 i16(const QByteArray &data, qsizetype offset)
{
    return qint16(u16(data, offset));
}

void put16(QByteArray &data, qsizetype offset, quint16 value)
{
    data[offset] = char(value >> 8);
    data[offset + 1] = char(value & 0xFF);
}

void put32(QByteArray &data, qsizetype offset, quint32 value)
{
    put16(data, offset, quint16(value >> 16));
    put16(data, offset + 2, quint16(value & 0xFFFF));
}

void append16(QByteArray &data, quint16 value)
{
    data.append(char(value >> 8));
    data.append(char(value & 0xFF));
}

void append32(QByteArray &data, quint32 value)
{
    append16(data, quint16(value >> 16));
    append16(data, quint16(value & 0xFFFF));
}

// Sums big-endian 32-bit words with wrap-around modulo 2^32. A trailing partial word is padded
// with zero bytes, so 5 bytes give a second word of byte4<<24.
quint32 checksum(const QByteArray &data)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < data.size(); i += 4) {
        quint32 word = 0;
        for (int k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < data.size() ? uchar(data[i + k]) : 0);
        sum += word;
    }
    return sum;
}

// The glyphs a composite glyph is built from (empty for a simple glyph).
std::vector<quint16> components(const QByteArray &glyph)
{
    std::vector<quint16> result;
    // A negative contour count marks a composite glyph. Its components start after the 10-byte
    // header that holds the contour count and bounding box.
    if (glyph.size() < 10 || i16(glyph, 0) >= 0)
        return result;
    qsizetype offset = 10;
    // Each component record is flags and a glyph index, then 2 or 4 bytes of arguments (bit
    // 0x0001), then an optional scale of 2, 4 or 8 bytes. Bit 0x0020 says another record follows.
    // The guard caps the walk at 256 components. For example, flags 0x0021 advance the offset by 8
    // and continue.
    for (int guard = 0; guard < 256 && offset + 4 <= glyph.size(); ++guard) {
        const quint16 flags = u16(glyph, offset);
        result.push_back(u16(glyph, offset + 2));
        offset += 4 + ((flags & 0x0001) ? 4 : 2);
        if (flags & 0x0008)
            offset += 2;
        else if (flags & 0x0040)
            offset += 4;
        else if (flags & 0x0080)
            offset += 8;
        if (!(flags & 0x0020))
            break;
    }
    return result;
}

} // namespace

std::unique_ptr<TrueTypeFont> TrueTypeFont::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return fromData(file.readAll());
}

std::unique_ptr<TrueTypeFont> TrueTypeFont::fromData(const QByteArray &data)
{
    std::unique_ptr<TrueTypeFont> font(new TrueTypeFont);
    font->_data = data;
    if (!font->parse())
        return nullptr;
    return font;
}

bool TrueTypeFont::parse()
{
    const quint32 version = u32(_data, 0);
    if (version != 0x00010000 && version != 0x74727565) // 1.0 or 'true'
        return false;
    const int tableCount = u16(_data, 4);
    for (int i = 0; i < tableCount; ++i) {
        // The directory starts after a 12-byte header. Each 16-byte record holds tag, checksum,
        // offset and length. A table reaching past the data rejects the whole font.
        const qsizetype record = 12 + 16 * i;
        const QByteArray tag = _data.mid(record, 4);
        const quint32 offset = u32(_data, record + 8);
        const quint32 length = u32(_data, record + 12);
        if (qsizetype(offset) + qsizetype(length) > _data.size())
            return false;
        _tables.insert(tag, _data.mid(offset, length));
    }
    for (const char *required : {"cmap", "head", "hhea", "hmtx", "maxp", "loca", "glyf"}) {
        if (!_tables.contains(required))
            return false;
    }
    const QByteArray head = table("head");
    _unitsPerEm = u16(head, 18);
    // The minimum of 16 also keeps scaled() from dividing by zero.
    if (_unitsPerEm < 16)
        return false;
    for (int k = 0; k < 4; ++k)
        _bbox[k] = i16(head, 36 + 2 * k);
    // This is the indexToLocFormat field: 1 means 4-byte loca offsets, otherwise halved 2-byte
    // offsets.
    _longLoca = i16(head, 50) == 1;

    const QByteArray hhea = table("hhea");
    _ascender = i16(hhea, 4);
    _descender = i16(hhea, 6);
    _horizontalMetricCount = u16(hhea, 34);
    _glyphCount = u16(table("maxp"), 4);
    _hmtx = table("hmtx");
    _loca = table("loca");
    _glyf = table("glyf");
    // These sizes ensure that advance() and glyphData() read real entries for every glyph below
    // the count.
    if (_glyphCount == 0 || _horizontalMetricCount == 0 || _hmtx.size() < 4 * _horizontalMetricCount
        || _loca.size() < (_glyphCount + 1) * (_longLoca ? 4 : 2))
        return false;

    const QByteArray os2 = table("OS/2");
    // sCapHeight exists from OS/2 version 2 onward. Without it, the ascender stands in.
    _capHeight = (u16(os2, 0) >= 2 && os2.size() >= 90) ? i16(os2, 88) : _ascender;
    parseCmap(table("cmap"));
    // A font with no usable Unicode mapping is rejected.
    return !_cmap.isEmpty();
}

// Reads the best Unicode subtable: format 12 (full range) if present, else format 4 (BMP).
void TrueTypeFont::parseCmap(const QByteArray &cmap)
{
    qsizetype best = -1;
    int bestFormat = 0;
    const int count = u16(cmap, 2);
    for (int i = 0; i < count; ++i) {
        // Encoding records start at offset 4, 8 bytes each. Unicode means platform 0, or platform
        // 3 with encoding 1 or 10.
        const int platform = u16(cmap, 4 + 8 * i);
        const int encoding = u16(cmap, 6 + 8 * i);
        const qsizetype offset = u32(cmap, 8 + 8 * i);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        const int format = u16(cmap, offset);
        // Format 12 wins over format 4. Among subtables of equal format, the first listed is used.
        if (unicode && (format == 12 || format == 4) && format > bestFormat) {
            best = offset;
            bestFormat = format;
        }
    }
    if (best < 0)
        return;
    if (bestFormat == 12) {
        // Each group takes 12 bytes, so the group count is capped by what the table could hold,
        // limiting work on a damaged count.
        const quint32 groups = std::min<quint32>(u32(cmap, best + 12), quint32(cmap.size() / 12));
        for (quint32 g = 0; g < groups; ++g) {
            const qsizetype at = best + 16 + 12 * qsizetype(g);
            const quint32 first = u32(cmap, at);
            const quint32 last = std::min<quint32>(u32(cmap, at + 4), 0x10FFFF);
            const quint32 glyph = u32(cmap, at + 8);
            // When last is below first, the unsigned difference wraps and the group is skipped.
            // For example, first 0x41, last 0x43, glyph 36 map 'A', 'B', 'C' to 36, 37, 38.
            for (quint32 c = first; c <= last && last - first < 0x110000; ++c) {
                const quint32 g2 = glyph + (c - first);
                // Glyph 0 and glyph numbers at or past the count are dropped, so glyph() reports
                // them as missing.
                if (g2 > 0 && g2 < quint32(_glyphCount))
                    _cmap.insert(char32_t(c), quint16(g2));
            }
        }
        return;
    }
    // Field 6 holds twice the segment count. The endCode array starts at 14, followed by a 2-byte
    // pad and then the startCode, idDelta and idRangeOffset arrays.
    const int segments = u16(cmap, best + 6) / 2;
    const qsizetype ends = best + 14;
    const qsizetype starts = ends + 2 * segments + 2;
    const qsizetype deltas = starts + 2 * segments;
    const qsizetype ranges = deltas + 2 * segments;
    for (int s = 0; s < segments; ++s) {
        const quint16 end = u16(cmap, ends + 2 * s);
        const quint16 start = u16(cmap, starts + 2 * s);
        const quint16 delta = u16(cmap, deltas + 2 * s);
        const quint16 rangeOffset = u16(cmap, ranges + 2 * s);
        // Code point 0xFFFF, which ends the last segment, is never mapped.
        for (quint32 c = start; c <= end && c != 0xFFFF; ++c) {
            quint16 glyph = 0;
            if (rangeOffset == 0) {
                // The addition is modulo 65536. For example, c 0x41 with delta 0xFFE3 gives glyph
                // 36.
                glyph = quint16(c + delta);
            } else {
                // idRangeOffset counts bytes from its own slot, so the entry for c sits that far
                // past the slot, plus 2 bytes per code after start.
                const qsizetype at = ranges + 2 * s + rangeOffset + 2 * (c - start);
                glyph = u16(cmap, at);
                if (glyph != 0)
                    glyph = quint16(glyph + delta);
            }
            if (glyph > 0 && glyph < _glyphCount)
                _cmap.insert(char32_t(c), glyph);
        }
    }
}

QByteArray TrueTypeFont::table(const char *tag) const
{
    return _tables.value(QByteArray(tag));
}

int TrueTypeFont::advance(quint16 glyph) const
{
    // Glyphs past the last long metric share its advance. With 3 metrics, glyph 10 uses entry 2.
    // Each entry is 4 bytes, advance first.
    const int index = std::min<int>(glyph, _horizontalMetricCount - 1);
    return scaled(u16(_hmtx, 4 * index));
}

QByteArray TrueTypeFont::glyphData(quint16 glyph) const
{
    if (glyph >= _glyphCount)
        return {};
    // Short loca stores half the byte offset, so it is doubled. An end not past start means an
    // empty outline.
    const qsizetype start
        = _longLoca ? u32(_loca, 4 * glyph) : 2 * qsizetype(u16(_loca, 2 * glyph));
    const qsizetype end
        = _longLoca ? u32(_loca, 4 * (glyph + 1)) : 2 * qsizetype(u16(_loca, 2 * (glyph + 1)));
    if (end <= start || end > _glyf.size())
        return {};
    return _glyf.mid(start, end - start);
}

QByteArray TrueTypeFont::subset(const std::set<quint16> &glyphs) const
{
    // Close the set over composite components.
    std::set<quint16> keep {0};
    std::vector<quint16> pending(glyphs.begin(), glyphs.end());
    while (!pending.empty()) {
        const quint16 glyph = pending.back();
        pending.pop_back();
        if (glyph >= _glyphCount || !keep.insert(glyph).second)
            continue;
        for (quint16 part : components(glyphData(glyph)))
            pending.push_back(part);
    }

    QByteArray glyf;
    QByteArray loca;
    // Every glyph keeps a loca entry, and a dropped glyph gets a zero-length span. For example, a
    // kept 10-byte glyph 0 padded to 12, followed by a dropped glyph 1, gives loca 0, 12, 12.
    for (int g = 0; g < _glyphCount; ++g) {
        append32(loca, quint32(glyf.size()));
        if (keep.count(quint16(g))) {
            glyf.append(glyphData(quint16(g)));
            while (glyf.size() % 4)
                glyf.append('\0');
        }
    }
    append32(loca, quint32(glyf.size()));

    std::map<QByteArray, QByteArray> out; // sorted by tag, as the table directory must be
    // Only these tables, plus the new glyf, loca and post, are written. cmap and all others are
    // left out.
    for (const char *tag : {"head", "hhea", "maxp", "hmtx", "cvt ", "fpgm", "prep", "OS/2"}) {
        if (_tables.contains(tag))
            out[tag] = table(tag);
    }
    out["glyf"] = glyf;
    out["loca"] = loca;
    // The 32-byte post header is enough for version 3, which carries no glyph names. It is kept
    // only when the source header is complete.
    QByteArray post = table("post").left(32);
    if (post.size() == 32) {
        put32(post, 0, 0x00030000); // version 3: no glyph names
        out["post"] = post;
    }
    QByteArray &head = out["head"];
    // The adjustment is zeroed before any checksum is taken, as the whole-font sum requires.
    put32(head, 8, 0); // checkSumAdjustment, set below
    put16(head, 50, 1); // long loca offsets

    // searchRange is 16 times the largest power of two not above the table count. For example, 9
    // tables give 128, entrySelector 3 and rangeShift 16.
    const int count = int(out.size());
    int power = 1;
    int log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    QByteArray font;
    append32(font, 0x00010000);
    append16(font, quint16(count));
    append16(font, quint16(power * 16));
    append16(font, quint16(log2));
    append16(font, quint16(count * 16 - power * 16));
    // Table data begins after the header and directory, and each table is padded to 4 bytes so the
    // next starts aligned.
    qsizetype offset = 12 + 16 * count;
    QByteArray body;
    for (const auto &[tag, data] : out) {
        font.append(tag);
        append32(font, checksum(data));
        append32(font, quint32(offset + body.size()));
        append32(font, quint32(data.size()));
        body.append(data);
        while (body.size() % 4)
            body.append('\0');
    }
    font.append(body);
    // The map's order matches the directory order, so head's position in the map locates its
    // record and, through it, its offset.
    const qsizetype headOffset
        = u32(font, 12 + 16 * std::distance(out.begin(), out.find("head")) + 8);
    put32(font, headOffset + 8, 0xB1B0AFBA - checksum(font));
    return font;
}

} // namespace papyrion
