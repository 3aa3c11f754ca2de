// Markup, notes, stamps and signature images.

#include "commands.h"

#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "services/placement_ratio.h"
#include "services/stamp_presets.h"

#include <QColor>

#include <cmath>

namespace papyrion::cli {

namespace {

// What a stamp without a preset looks like unless --rgb and --glyph say otherwise.
const QColor plainStampColour(21, 101, 192);
// Paired with plainStampColour: runStamp starts from these two only when the label names no
// preset, and --glyph replaces the glyph in either case.
constexpr StampGlyph plainStampGlyph = StampGlyph::doc;

// Used by commands that take no bare flags, where any flag at all is a usage error; options that
// carry a value are not checked here.
void expectNoFlags(const Arguments &args)
{
    if (!args.flags.isEmpty())
        throw UsageError("unknown option");
}

double finiteNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw UsageError("not a number");
    return value;
}

// The value of a placement option, or fallback when it is not given. Fractions lie in 0 … 1.
double placementOption(const Arguments &args, const QString &name, double fallback, bool fraction)
{
    const auto given = args.options.constFind(name);
    if (given == args.options.constEnd())
        return fallback;
    // The text is parsed before the range check, so "abc" fails as not a number rather than as out
    // of range.
    const double value = finiteNumber(*given);
    // Only --rotation passes fraction as false, so any finite number of degrees is kept, such as
    // 370 or -8; the bounds 0 and 1 themselves are accepted.
    if (fraction && (value < 0 || value > 1))
        throw UsageError("fractions lie between 0 and 1");
    return value;
}

// --x and --y: the item's centre as fractions of the page from its top-left corner; --width: a
// fraction of the page width; --rotation: degrees, clockwise.
PlacementRatio placement(const Arguments &args, const PlacementRatio &defaults)
{
    // Each option falls back to its own field of defaults, so --x 0.2 alone gives {0.2,
    // defaults.y, defaults.width, defaults.rotation}.
    return {placementOption(args, QStringLiteral("--x"), defaults.x, true),
        placementOption(args, QStringLiteral("--y"), defaults.y, true),
        placementOption(args, QStringLiteral("--width"), defaults.width, true),
        placementOption(args, QStringLiteral("--rotation"), defaults.rotation, false)};
}

// "R,G,B" with each component 0 … 255.
QColor rgbOption(const QString &text)
{
    // Requiring exactly three parts rejects "1,2" and "1,2,3,4"; each part is trimmed, so "255,
    // 128, 0" is accepted.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        throw UsageError("--rgb takes R,G,B");
    int components[3] {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        components[i] = parts[i].trimmed().toInt(&ok);
        // Parsing and range are checked together, so "300" and "red" both fail with the same
        // message.
        if (!ok || components[i] < 0 || components[i] > 255)
            throw UsageError("colour components lie between 0 and 255");
    }
    return QColor(components[0], components[1], components[2]);
}

// "highlight", "underline" or "strikethrough" in any case; "strikeout" is accepted as another
// name for strikethrough.
MarkupKind markupKind(const QString &text)
{
    // Comparison happens on the lowercased text, so "Highlight" and "HIGHLIGHT" both give
    // MarkupKind::highlight.
    const QString kind = text.toLower();
    if (kind == QLatin1String("highlight"))
        return MarkupKind::highlight;
    if (kind == QLatin1String("underline"))
        return MarkupKind::underline;
    if (kind == QLatin1String("strikethrough") || kind == QLatin1String("strikeout"))
        return MarkupKind::strikethrough;
    throw UsageError("unknown markup kind");
}

} // namespace

// Positionals are input, output, page number, markup kind and the text handed to markText;
// Occurrences::first is passed with --first and Occurrences::every without it.
int runMark(const Arguments &args)
{
    args.expectPositional(5, 5);
    args.expectFlags({QStringLiteral("--first")});
    // Page and kind are checked before the input is read, so a bad argument fails before the PDF
    // is opened.
    const int page = pageNumber(args.positional.at(2));
    const MarkupKind kind = markupKind(args.positional.at(3));
    const Occurrences which
        = args.has(QStringLiteral("--first")) ? Occurrences::first : Occurrences::every;
    // As in every command of this file, writePdf receives the original input along with the new
    // bytes.
    const PdfInput input = readPdf(args, args.positional.at(0));
    const QByteArray &bytes = input.bytes;
    writePdf(args.positional.at(1),
        await(PdfWorker::run(PdfService::markText, bytes, PageIndex::fromNumber(page),
            args.positional.at(4), kind, which)),
        input);
    return 0;
}

// Positionals are input, output, page, x, y and the note text; x and y may be any finite numbers
// and reach addNote as a QPointF.
int runNote(const Arguments &args)
{
    args.expectPositional(6, 6);
    expectNoFlags(args);
    const int page = pageNumber(args.positional.at(2));
    const double x = finiteNumber(args.positional.at(3));
    const double y = finiteNumber(args.positional.at(4));
    // Trimming first means a text of only spaces counts as empty and is refused.
    const QString text = args.positional.at(5).trimmed();
    if (text.isEmpty())
        throw UsageError("the note needs a text");
    const PdfInput input = readPdf(args, args.positional.at(0));
    const QByteArray &bytes = input.bytes;
    writePdf(args.positional.at(1),
        await(PdfWorker::run(
            PdfService::addNote, bytes, PageIndex::fromNumber(page), QPointF(x, y), text)),
        input);
    return 0;
}

// The fourth positional is either a name stampPresetFor knows, whose label, colour and glyph are
// then used, or, when it finds none, the literal label of a plain stamp.
int runStamp(const Arguments &args)
{
    args.expectPositional(4, 4);
    expectNoFlags(args);
    const int page = pageNumber(args.positional.at(2));
    const std::optional<StampPreset> preset = stampPresetFor(args.positional.at(3));
    const QString label = preset ? preset->label : args.positional.at(3);
    QColor colour = preset ? preset->color : plainStampColour;
    StampGlyph glyph = preset ? preset->glyph : plainStampGlyph;
    // The overrides are applied after the preset is chosen, so a preset stamp can still be
    // recoloured or given another glyph.
    if (args.options.contains(QStringLiteral("--rgb")))
        colour = rgbOption(args.options.value(QStringLiteral("--rgb")));
    if (args.options.contains(QStringLiteral("--glyph"))) {
        const auto named = stampGlyphNamed(args.options.value(QStringLiteral("--glyph")));
        if (!named)
            throw UsageError("unknown glyph");
        glyph = *named;
    }
    // The editor's stamp defaults: the page centre, 40 % of its width, tilted 8° back.
    const PlacementRatio ratio = placement(args, PlacementRatio {0.5, 0.5, 0.4, -8});
    const PdfInput input = readPdf(args, args.positional.at(0));
    const QByteArray &bytes = input.bytes;
    writePdf(args.positional.at(1),
        await(PdfWorker::run(PdfService::stampPage, bytes, PageIndex::fromNumber(page), label,
            colour, glyph, ratio)),
        input);
    return 0;
}

// The fourth positional is the signature image file, read raw and passed to stampSignature
// together with the page and placement.
int runSignImage(const Arguments &args)
{
    args.expectPositional(4, 4);
    expectNoFlags(args);
    const int page = pageNumber(args.positional.at(2));
    // The editor's defaults for a drawn signature: the page centre, 30 % of its width, upright.
    const PlacementRatio ratio = placement(args, PlacementRatio {0.5, 0.5, 0.3, 0});
    const PdfInput input = readPdf(args, args.positional.at(0));
    const QByteArray &bytes = input.bytes;
    const QByteArray image = readFile(args.positional.at(3));
    writePdf(args.positional.at(1),
        await(PdfWorker::run(
            PdfService::stampSignature, bytes, image, PageIndex::fromNumber(page), ratio)),
        input);
    return 0;
}

// Takes only the input and output paths; there is nothing to choose, since clearAnnotations
// receives just the document bytes.
int runClearAnnotations(const Arguments &args)
{
    args.expectPositional(2, 2);
    expectNoFlags(args);
    const PdfInput input = readPdf(args, args.positional.at(0));
    const QByteArray &bytes = input.bytes;
    writePdf(
        args.positional.at(1), await(PdfWorker::run(PdfService::clearAnnotations, bytes)), input);
    return 0;
}

} // namespace papyrion::cli
