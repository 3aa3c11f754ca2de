#pragma once

#include "pdf/standard_fonts.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>

namespace papyrion {

// The face one run of text is drawn with: a standard font, or an embedded Unicode font for text
// WinAnsi cannot encode (DejaVu Sans for Latin, Greek and Cyrillic; Droid Sans Fallback for CJK).
enum class FontFace { helvetica, helveticaBold, sans, sansBold, cjk };

// A stretch of text drawn with one face. For a standard face `codes` holds WinAnsi bytes; for
// an embedded face it holds 2-byte big-endian glyph numbers and `characters` the text of each
// glyph (for the ToUnicode map). advance is in 1/1000 em.
struct TextRun
{
    FontFace face = FontFace::helvetica;
    QByteArray codes;
    QList<char32_t> characters;
    int advance = 0;
};

// Splits one line of text into runs. Text WinAnsi can encode entirely is one run of the standard
// font; otherwise each character goes to the Unicode face that has it (DejaVu first, bold when
// the font is bold). Control characters become spaces. When no Unicode font is installed, the
// characters WinAnsi lacks are drawn as "?" in the standard font. Thread-safe.
QList<TextRun> layoutText(const QString &text, PdfFont font);

// The fonts the painters of one document draw with. Each face is one indirect font object shared
// by every page; an embedded face is subset to the glyphs used so far and rewritten by
// writeEmbedded(). Belongs to one document; not thread-safe.
class DocumentFonts
{
public:
    // The font dictionary of a face, created on first use.
    QPDFObjectHandle font(QPDF &qpdf, FontFace face);
    // Records the glyphs of a run so the embedded subset contains them.
    void use(QPDF &qpdf, const TextRun &run);
    // Rewrites the font program, widths and ToUnicode map of every embedded face whose glyph set
    // grew since the last call.
    void writeEmbedded(QPDF &qpdf);

private:
    struct Embedded
    {
        QPDFObjectHandle type0;
        QPDFObjectHandle cidFont;
        QPDFObjectHandle descriptor;
        QPDFObjectHandle fontFile;
        QPDFObjectHandle toUnicode;
        std::map<quint16, char32_t> glyphs;
        bool changed = false;
    };

    QPDFObjectHandle createEmbedded(QPDF &qpdf, FontFace face);
    std::map<FontFace, QPDFObjectHandle> _fonts;
    std::map<FontFace, Embedded> _embedded;
};

} // namespace papyrion
