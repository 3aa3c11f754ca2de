/*
 * Chooses fonts for text drawn into a PDF and creates their font objects. layoutText uses standard
 * Helvetica with single-byte WinAnsi codes when every character fits. Otherwise it uses two-byte
 * glyph ids in an installed Unicode sans face, with a CJK face as a per-character fallback.
 * DocumentFonts caches one font object per face. Embedded faces start as empty Type0 shells whose
 * glyph sets grow through use. writeEmbedded then fills in the subset program, widths, descriptor
 * and ToUnicode map of each face that changed.
 */
#include "pdf/document_fonts.h"

#include "pdf/truetype_font.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace papyrion {

namespace {

// The file name searched for on disk, and the PostScript name written into the PDF.
struct UnicodeFace
{
    const char *fileName;
    const char *postScriptName;
};

UnicodeFace unicodeFace(FontFace face)
{
    // Every face other than the two listed, the standard faces included, maps to the regular sans
    // file.
    switch (face) {
    case FontFace::sansBold:
        return {"DejaVuSans-Bold.ttf", "DejaVuSans-Bold"};
    case FontFace::cjk:
        return {"DroidSansFallbackFull.ttf", "DroidSansFallbackFull"};
    default:
        return {"DejaVuSans.ttf", "DejaVuSans"};
    }
}

QString findFontFile(const QString &fileName)
{
    // The fixed folders come first, then each standard font location with its truetype subfolders.
    // The first folder holding the file wins; an empty string means it was not found.
    QStringList folders {QStringLiteral("/usr/share/fonts/truetype/dejavu"),
        QStringLiteral("/usr/share/fonts/truetype/droid"), QStringLiteral("/usr/local/share/fonts"),
        QStringLiteral("/opt/homebrew/share/fonts"), QStringLiteral("/Library/Fonts")};
    for (const QString &location : QStandardPaths::standardLocations(QStandardPaths::FontsLocation))
        folders << location << location + QStringLiteral("/truetype/dejavu")
                << location + QStringLiteral("/truetype/droid");
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

// The installed Unicode font of a face, read once per process; null when it is not installed.
const TrueTypeFont *unicodeFont(FontFace face)
{
    // Function-local statics load each file once, on first call, and keep it for the life of the
    // process. The CJK file is loaded only when it is first asked for.
    auto load
        = [](FontFace f) { return TrueTypeFont::load(findFontFile(unicodeFace(f).fileName)); };
    static const std::unique_ptr<TrueTypeFont> sans = load(FontFace::sans);
    static const std::unique_ptr<TrueTypeFont> sansBold = load(FontFace::sansBold);
    switch (face) {
    case FontFace::sans:
        return sans.get();
    case FontFace::sansBold:
        // Bold falls back to the regular sans face, which may itself be null.
        return sansBold ? sansBold.get() : sans.get();
    case FontFace::cjk: {
        static const std::unique_ptr<TrueTypeFont> cjk = load(FontFace::cjk);
        return cjk.get();
    }
    default:
        return nullptr;
    }
}

FontFace standardFace(PdfFont font)
{
    // Only helveticaBold keeps its own face; every other PdfFont is laid out as Helvetica.
    return font == PdfFont::helveticaBold ? FontFace::helveticaBold : FontFace::helvetica;
}

PdfFont standardFont(FontFace face)
{
    return face == FontFace::helveticaBold ? PdfFont::helveticaBold : PdfFont::helvetica;
}

bool isStandard(FontFace face)
{
    return face == FontFace::helvetica || face == FontFace::helveticaBold;
}

char32_t printable(char32_t c)
{
    // Control characters (below 32, and 127 to 159) become spaces, so they neither fail the
    // WinAnsi test nor reach the content stream.
    return (c < 32 || (c >= 127 && c < 160)) ? U' ' : c;
}

TextRun standardRun(const QList<char32_t> &characters, PdfFont font)
{
    TextRun run {standardFace(font), {}, {}, 0};
    for (char32_t c : characters) {
        // A character that WinAnsi lacks is written as '?', and the advance added is that of '?'.
        const unsigned char code = StandardFonts::winAnsiCode(c).value_or('?');
        run.codes.append(char(code));
        run.advance += StandardFonts::advance(font, code);
    }
    return run;
}

QByteArray hex4(unsigned value)
{
    // Four uppercase hex digits, zero-padded: 0x3A becomes 003A.
    return QByteArray::number(value, 16).toUpper().rightJustified(4, '0');
}

QByteArray toUnicodeCMap(const std::map<quint16, char32_t> &glyphs)
{
    QByteArray entries;
    int inBlock = 0;
    QByteArray block;
    // Entries go out in blocks of at most 100, each with its own count header; flush does nothing
    // when the block is empty.
    auto flush = [&] {
        if (inBlock == 0)
            return;
        entries += QByteArray::number(inBlock) + " beginbfchar\n" + block + "endbfchar\n";
        block.clear();
        inBlock = 0;
    };
    for (const auto &[glyph, character] : glyphs) {
        // Glyph 0, the missing glyph, gets no mapping.
        if (glyph == 0)
            continue;
        // A character outside the BMP becomes a surrogate pair, written as two four-digit units in
        // the same entry.
        const QString text = QString::fromUcs4(&character, 1);
        QByteArray utf16;
        for (QChar unit : text)
            utf16 += hex4(unit.unicode());
        block += "<" + hex4(glyph) + "> <" + utf16 + ">\n";
        // For example, 250 glyphs give blocks of 100, 100 and 50.
        if (++inBlock == 100)
            flush();
    }
    flush();
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
        + entries + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// A subset tag: six capital letters that change with the glyph set.
QByteArray subsetTag(const QByteArray &fontName, const std::map<quint16, char32_t> &glyphs)
{
    // Only the name and the glyph ids go in, in ascending order from the map, so equal glyph sets
    // give equal tags whatever characters they carry.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(fontName);
    for (const auto &entry : glyphs)
        hash.addData(QByteArray::number(entry.first) + ",");
    const QByteArray digest = hash.result();
    QByteArray tag;
    for (int i = 0; i < 6; ++i)
        tag.append(char('A' + uchar(digest[i]) % 26));
    return tag;
}

QPDFObjectHandle name(const QByteArray &value)
{
    // Adds the leading slash that qpdf names carry.
    return QPDFObjectHandle::newName("/" + value.toStdString());
}

} // namespace

QList<TextRun> layoutText(const QString &text, PdfFont font)
{
    QList<char32_t> characters;
    bool winAnsi = true;
    // toUcs4 joins surrogate pairs, so each entry is one code point.
    for (char32_t c : text.toUcs4()) {
        characters.append(printable(c));
        winAnsi = winAnsi && StandardFonts::winAnsiCode(characters.back()).has_value();
    }
    if (characters.isEmpty())
        return {};
    const FontFace sansFace = font == PdfFont::helveticaBold ? FontFace::sansBold : FontFace::sans;
    const TrueTypeFont *sans = unicodeFont(sansFace);
    const TrueTypeFont *cjk = unicodeFont(FontFace::cjk);
    // When no Unicode font is installed, text outside WinAnsi still goes out in the standard font,
    // with '?' for what it cannot encode.
    if (winAnsi || (!sans && !cjk))
        return {standardRun(characters, font)};

    QList<TextRun> runs;
    for (char32_t c : characters) {
        FontFace face = sansFace;
        const TrueTypeFont *ttf = sans;
        // The sans face is used when it has the glyph, otherwise the CJK face if it has it. With
        // no sans font at all, CJK is used even without the glyph; cjk cannot be null here,
        // because that case returned above.
        if ((!sans || !sans->hasGlyph(c)) && cjk && cjk->hasGlyph(c)) {
            face = FontFace::cjk;
            ttf = cjk;
        } else if (!sans) {
            face = FontFace::cjk;
            ttf = cjk;
        }
        // Consecutive characters of one face share a run, and a change of face opens a new run.
        if (runs.isEmpty() || runs.back().face != face)
            runs.append(TextRun {face, {}, {}, 0});
        const quint16 glyph = ttf->glyph(c);
        TextRun &run = runs.back();
        // The glyph id is written big-endian in two bytes, so with Identity-H and an Identity
        // CIDToGIDMap the code is the glyph id.
        run.codes.append(char(glyph >> 8));
        run.codes.append(char(glyph & 0xFF));
        run.characters.append(c);
        run.advance += ttf->advance(glyph);
    }
    return runs;
}

QPDFObjectHandle DocumentFonts::font(QPDF &qpdf, FontFace face)
{
    // Cached by face, so each face gets a single font object.
    auto found = _fonts.find(face);
    if (found != _fonts.end())
        return found->second;
    QPDFObjectHandle handle;
    if (isStandard(face)) {
        auto dict = QPDFObjectHandle::newDictionary();
        dict.replaceKey("/Type", name("Font"));
        dict.replaceKey("/Subtype", name("Type1"));
        dict.replaceKey("/BaseFont", name(StandardFonts::baseFontName(standardFont(face))));
        dict.replaceKey("/Encoding", name("WinAnsiEncoding"));
        handle = qpdf.makeIndirectObject(dict);
    } else {
        // An embedded face gets an empty shell here; its program, widths and names are filled in
        // by writeEmbedded.
        handle = createEmbedded(qpdf, face);
    }
    _fonts.emplace(face, handle);
    return handle;
}

QPDFObjectHandle DocumentFonts::createEmbedded(QPDF &qpdf, FontFace face)
{
    Embedded embedded;
    auto descriptor = QPDFObjectHandle::newDictionary();
    descriptor.replaceKey("/Type", name("FontDescriptor"));
    embedded.descriptor = qpdf.makeIndirectObject(descriptor);

    auto cidFont = QPDFObjectHandle::newDictionary();
    cidFont.replaceKey("/Type", name("Font"));
    cidFont.replaceKey("/Subtype", name("CIDFontType2"));
    auto systemInfo = QPDFObjectHandle::newDictionary();
    systemInfo.replaceKey("/Registry", QPDFObjectHandle::newString("Adobe"));
    systemInfo.replaceKey("/Ordering", QPDFObjectHandle::newString("Identity"));
    systemInfo.replaceKey("/Supplement", QPDFObjectHandle::newInteger(0));
    cidFont.replaceKey("/CIDSystemInfo", systemInfo);
    cidFont.replaceKey("/FontDescriptor", embedded.descriptor);
    cidFont.replaceKey("/CIDToGIDMap", name("Identity"));
    // /DW 1000 is the width of any glyph that /W does not list.
    cidFont.replaceKey("/DW", QPDFObjectHandle::newInteger(1000));
    embedded.cidFont = qpdf.makeIndirectObject(cidFont);

    auto type0 = QPDFObjectHandle::newDictionary();
    type0.replaceKey("/Type", name("Font"));
    type0.replaceKey("/Subtype", name("Type0"));
    type0.replaceKey("/Encoding", name("Identity-H"));
    type0.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({embedded.cidFont}));
    embedded.type0 = qpdf.makeIndirectObject(type0);
    // Marked changed so that the next writeEmbedded fills it in, even with no glyphs recorded.
    embedded.changed = true;
    _embedded.emplace(face, embedded);
    return embedded.type0;
}

void DocumentFonts::use(QPDF &qpdf, const TextRun &run)
{
    // Creates the face's object, and for an embedded face its _embedded entry, before .at below
    // needs it.
    font(qpdf, run.face);
    if (isStandard(run.face))
        return;
    Embedded &embedded = _embedded.at(run.face);
    for (qsizetype i = 0; i < run.characters.size(); ++i) {
        // Rebuilds each glyph id from the run's two code bytes and pairs it with the character at
        // the same position.
        const quint16 glyph = quint16((uchar(run.codes[2 * i]) << 8) | uchar(run.codes[2 * i + 1]));
        // A glyph already recorded keeps its first character and leaves the face unchanged.
        if (embedded.glyphs.emplace(glyph, run.characters[i]).second)
            embedded.changed = true;
    }
}

void DocumentFonts::writeEmbedded(QPDF &qpdf)
{
    for (auto &[face, embedded] : _embedded) {
        // Faces unchanged since the last write are skipped, so repeated calls redo only the faces
        // that grew.
        if (!embedded.changed)
            continue;
        embedded.changed = false;
        const TrueTypeFont *ttf = unicodeFont(face);
        // When the font cannot be loaded, the objects are left as they are. changed was cleared
        // above, so later calls skip the face until use adds a glyph.
        if (!ttf)
            continue;
        const QByteArray postScriptName = unicodeFace(face).postScriptName;
        // Six tag letters, a plus sign, then the PostScript name, so each glyph set gets its own
        // font name.
        const QByteArray baseName
            = subsetTag(postScriptName, embedded.glyphs) + "+" + postScriptName;

        std::set<quint16> glyphs;
        auto widths = QPDFObjectHandle::newArray();
        for (const auto &entry : embedded.glyphs) {
            glyphs.insert(entry.first);
            // /W takes pairs: a glyph id, then a one-element array holding its advance.
            widths.appendItem(QPDFObjectHandle::newInteger(entry.first));
            widths.appendItem(QPDFObjectHandle::newArray(
                {QPDFObjectHandle::newInteger(ttf->advance(entry.first))}));
        }
        const QByteArray program = ttf->subset(glyphs);
        // qCompress puts four bytes of uncompressed length first; dropping them leaves the zlib
        // stream that FlateDecode reads.
        const QByteArray compressed = qCompress(program, 9).mid(4); // zlib stream
        // Each stream is created once and refilled afterwards, so the descriptor and font keep
        // pointing at the current data.
        if (!embedded.fontFile.isStream())
            embedded.fontFile = qpdf.newStream();
        embedded.fontFile.replaceStreamData(
            compressed.toStdString(), name("FlateDecode"), QPDFObjectHandle::newNull());
        // /Length1 is the size of the program before compression.
        embedded.fontFile.getDict().replaceKey(
            "/Length1", QPDFObjectHandle::newInteger(program.size()));

        auto &descriptor = embedded.descriptor;
        descriptor.replaceKey("/FontName", name(baseName));
        descriptor.replaceKey("/Flags", QPDFObjectHandle::newInteger(32)); // non-symbolic
        descriptor.replaceKey("/FontBBox",
            QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                ttf->bboxLeft(), ttf->bboxBottom(), ttf->bboxRight(), ttf->bboxTop())));
        descriptor.replaceKey("/ItalicAngle", QPDFObjectHandle::newInteger(0));
        descriptor.replaceKey("/Ascent", QPDFObjectHandle::newInteger(ttf->ascender()));
        descriptor.replaceKey("/Descent", QPDFObjectHandle::newInteger(ttf->descender()));
        descriptor.replaceKey("/CapHeight", QPDFObjectHandle::newInteger(ttf->capHeight()));
        descriptor.replaceKey("/StemV", QPDFObjectHandle::newInteger(80));
        descriptor.replaceKey("/FontFile2", embedded.fontFile);

        embedded.cidFont.replaceKey("/BaseFont", name(baseName));
        embedded.cidFont.replaceKey("/W", widths);
        embedded.type0.replaceKey("/BaseFont", name(baseName));
        if (!embedded.toUnicode.isStream())
            embedded.toUnicode = qpdf.newStream();
        // Rewritten in full from every glyph recorded so far, not only the new ones.
        embedded.toUnicode.replaceStreamData(toUnicodeCMap(embedded.glyphs).toStdString(),
            QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        embedded.type0.replaceKey("/ToUnicode", embedded.toUnicode);
    }
}

} // namespace papyrion
