#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace papyrion {

// The two standard-14 fonts the painter draws text with. Neither is embedded: every PDF reader
// supplies them. Their glyph widths are those of Adobe's AFM files.
enum class PdfFont { helvetica, helveticaBold };

// Metrics and WinAnsi encoding of the standard fonts. All functions are pure and thread-safe.
namespace StandardFonts {

// The PostScript name written as /BaseFont ("Helvetica", "Helvetica-Bold").
QByteArray baseFontName(PdfFont font);

// The WinAnsi code of one Unicode code point, or nothing when WinAnsiEncoding has no such
// character (control characters, most non-Latin scripts).
std::optional<unsigned char> winAnsiCode(char32_t codePoint);

// The AFM advance of a WinAnsi code in 1/1000 em; 0 for the codes WinAnsi leaves undefined.
int advance(PdfFont font, unsigned char code);

// AFM ascender (positive, above the baseline) and descender (positive, below it) in 1/1000 em.
int ascender(PdfFont font);
int descender(PdfFont font);

} // namespace StandardFonts

} // namespace papyrion
