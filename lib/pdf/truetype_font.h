#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <set>

namespace papyrion {

// A TrueType font file read into memory: character map, advances, vertical metrics and a
// subsetter for embedding. Immutable after loading, so one instance may be shared by threads.
class TrueTypeFont
{
public:
    // Reads and checks a .ttf file; null when it is missing or not a usable TrueType font
    // (it needs cmap, head, hhea, hmtx, maxp, loca and glyf).
    static std::unique_ptr<TrueTypeFont> load(const QString &path);
    static std::unique_ptr<TrueTypeFont> fromData(const QByteArray &data);

    // The glyph of a Unicode code point; 0 (.notdef) when the font has none.
    quint16 glyph(char32_t codePoint) const { return _cmap.value(codePoint, 0); }
    bool hasGlyph(char32_t codePoint) const { return glyph(codePoint) != 0; }
    int glyphCount() const { return _glyphCount; }

    // Metrics in 1/1000 em, as PDF font dictionaries want them.
    int advance(quint16 glyph) const;
    int ascender() const { return scaled(_ascender); }
    int descender() const { return scaled(_descender); } // negative, below the baseline
    int capHeight() const { return scaled(_capHeight); }
    int bboxLeft() const { return scaled(_bbox[0]); }
    int bboxBottom() const { return scaled(_bbox[1]); }
    int bboxRight() const { return scaled(_bbox[2]); }
    int bboxTop() const { return scaled(_bbox[3]); }

    // A valid TrueType file that keeps every glyph number but has outlines only for the given
    // glyphs (and the components they are built from), so it can be embedded with an identity
    // glyph map. Glyph 0 is always kept.
    QByteArray subset(const std::set<quint16> &glyphs) const;

private:
    TrueTypeFont() = default;
    bool parse();
    void parseCmap(const QByteArray &cmap);
    QByteArray table(const char *tag) const;
    QByteArray glyphData(quint16 glyph) const;
    int scaled(int units) const { return int(units * 1000LL / _unitsPerEm); }

    QByteArray _data;
    QHash<QByteArray, QByteArray> _tables;
    QHash<char32_t, quint16> _cmap;
    QByteArray _hmtx;
    QByteArray _loca;
    QByteArray _glyf;
    int _glyphCount = 0;
    int _horizontalMetricCount = 0;
    int _unitsPerEm = 1000;
    bool _longLoca = false;
    int _ascender = 0;
    int _descender = 0;
    int _capHeight = 0;
    int _bbox[4] = {0, 0, 0, 0};
};

} // namespace papyrion
