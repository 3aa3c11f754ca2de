/*
 * Builds the normal appearance of a form field's widget as a form XObject holding its background,
 * border and clipped text. drawFieldAppearance reads the widget's rectangle, /MK rotation and
 * colours, /BS width and the field's /DA style and alignment. It then picks list, comb, multi-line
 * or single-line drawing, all writing through one TextWriter. The TextWriter turns text into runs
 * with layoutText, records their glyphs in DocumentFonts and names each face it uses. Those names
 * become the XObject's font resources; the recorded glyphs reach the embedded font programs only
 * when DocumentFonts::writeEmbedded runs.
 */
#include "pdf/field_appearance.h"

#include "pdf/document_fonts.h"
#include "pdf/pdf_number.h"

#include <qpdf/Constants.h>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace papyrion {

namespace {

// Helvetica's ascender and descender in 1/1000 em: the line box every face is laid out in.
constexpr double ascender = 718;
// Positive: the distance below the baseline. Ascender plus descender gives a line box of 0.925 em.
constexpr double descender = 207;
constexpr double lineSpacing = 1.15;
// Sizes chosen when /DA asks to fit the box (size 0).
constexpr double largestAutoSize = 12;
constexpr double smallestAutoSize = 4;
constexpr char selectionColour[] = "0.6 0.75 0.88 rg";

// Formats coordinates and sizes with pdfNumber for the content stream.
std::string number(double value)
{
    return pdfNumber(value).toStdString();
}

// What /DA says about the text: its size (0 = fit) and colour operator ("0 g" when none).
struct TextStyle
{
    double size = 0;
    std::string colour = "0 g";
};

// Reads /DA token by token, keeping the last size and the last colour. For "/Helv 10 Tf 1 0 0 rg"
// the size is 10 and the colour "1 0 0 rg". A negative or non-numeric size reads as 0, which means
// fit.
TextStyle styleOf(const std::string &defaultAppearance)
{
    TextStyle style;
    std::istringstream in(defaultAppearance);
    std::vector<std::string> operands;
    for (std::string token; in >> token;) {
        if (token == "Tf" && !operands.empty()) {
            style.size = std::max(0.0, std::atof(operands.back().c_str()));
        } else if ((token == "g" && operands.size() >= 1) || (token == "rg" && operands.size() >= 3)
            || (token == "k" && operands.size() >= 4)) {
            // Copies the colour operator's operands exactly as /DA wrote them; operands beyond the
            // last `count` are dropped.
            const size_t count = token == "g" ? 1 : token == "rg" ? 3 : 4;
            style.colour.clear();
            for (size_t i = operands.size() - count; i < operands.size(); ++i)
                style.colour += operands[i] + " ";
            style.colour += token;
        }
        // Operands are cleared after each recognised operator so that a size or a colour never
        // takes numbers that belong to an earlier operator.
        if (token == "Tf" || token == "g" || token == "rg" || token == "k")
            operands.clear();
        else
            operands.push_back(token);
    }
    return style;
}

// A colour array of /MK (/BG, /BC) as a fill or stroke operator; empty when absent or empty.
std::string colourOperator(QPDFObjectHandle colour, bool stroke)
{
    // The operator is picked from the number of components: [1 0 0] with stroke false gives "1 0 0
    // rg". An empty array or a non-numeric item gives no operator.
    if (!colour.isArray())
        return {};
    std::string values;
    const int count = colour.getArrayNItems();
    for (int i = 0; i < count; ++i) {
        auto item = colour.getArrayItem(i);
        if (!item.isNumber())
            return {};
        values += number(item.getNumericValue()) + " ";
    }
    switch (count) {
    case 1:
        return values + (stroke ? "G" : "g");
    case 3:
        return values + (stroke ? "RG" : "rg");
    case 4:
        return values + (stroke ? "K" : "k");
    default:
        return {};
    }
}

// Advances are in 1/1000 em, so runs totalling 2000 at size 10 are 20 points wide.
double textWidth(const QList<TextRun> &runs, double size)
{
    int advance = 0;
    for (const auto &run : runs)
        advance += run.advance;
    return advance * size / 1000;
}

// Writes text operators into one content stream and names the faces they use.
class TextWriter
{
public:
    // Keeps references: the QPDF and the DocumentFonts must outlive the writer.
    TextWriter(QPDF &qpdf, DocumentFonts &fonts)
        : _qpdf(qpdf)
        , _fonts(fonts)
    { }

    // Shows the runs from (x, y), the baseline's start, inside a BT … ET block.
    void show(const QList<TextRun> &runs, double x, double y, double size)
    {
        content += "BT " + number(x) + " " + number(y) + " Td";
        for (const auto &run : runs) {
            // Records the run's glyphs before it is drawn, so that the embedded subset can contain
            // them.
            _fonts.use(_qpdf, run);
            // Each run sets its own face and size, because the runs of one line may use different
            // faces. Codes are written as an uppercase hex string.
            content += " /" + _nameOf(run.face) + " " + number(size) + " Tf <"
                + run.codes.toHex().toUpper().toStdString() + "> Tj";
        }
        content += " ET\n";
    }

    // Lists only the faces that show() has named. It must therefore be called after the last
    // show(), or later faces would lack a resource.
    QPDFObjectHandle fontResources()
    {
        auto fonts = QPDFObjectHandle::newDictionary();
        for (const auto &[face, name] : _names)
            fonts.replaceKey("/" + name, _fonts.font(_qpdf, face));
        return fonts;
    }

    std::string content;

private:
    // Names are given in order of first use: PapF1, PapF2, and so on.
    std::string _nameOf(FontFace face)
    {
        auto found = _names.find(face);
        if (found == _names.end())
            found = _names.emplace(face, "PapF" + std::to_string(_names.size() + 1)).first;
        return found->second;
    }

    QPDF &_qpdf;
    DocumentFonts &_fonts;
    std::map<FontFace, std::string> _names;
};

// Splits text into lines that fit `width` at `size`, breaking at spaces where it can and inside
// a word only when the word alone is too wide. Hard breaks (\r, \n, \r\n) always start a line.
QStringList wrapLines(const QString &text, double width, double size)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines;
    // Widths are measured with Helvetica's layout, the same layout the drawing functions show.
    const auto fits = [&](const QString &line) {
        return textWidth(layoutText(line, PdfFont::helvetica), size) <= width;
    };
    for (const QString &paragraph : normalised.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '))) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // A word that starts a line is taken even when it is too wide; the loop below then
            // cuts it.
            if (fits(candidate) || line.isEmpty()) {
                line = candidate;
            } else {
                lines << line;
                line = word;
            }
            // A word wider than the box is cut where it stops fitting.
            while (!fits(line) && line.size() > 1) {
                // Searches down for the longest prefix that fits, but keeps at least one
                // character. Each pass therefore shortens the line and the loop ends.
                qsizetype cut = line.size() - 1;
                while (cut > 1 && !fits(line.left(cut)))
                    --cut;
                lines << line.left(cut);
                line = line.mid(cut);
            }
        }
        // Pushed even when empty, so an empty paragraph still takes up a line.
        lines << line;
    }
    return lines;
}

struct Box
{
    double width = 0;
    double height = 0;
    double padding = 2;
};

// Size 10 gives 9.25 points.
double lineHeight(double size)
{
    return (ascender + descender) * size / 1000;
}

// The x of a line of this width under the field's alignment (/Q: 0 left, 1 centre, 2 right).
double alignedX(const Box &box, int quadding, double width)
{
    if (quadding == 1)
        return (box.width - width) / 2;
    if (quadding == 2)
        return box.width - box.padding - width;
    return box.padding;
}

void drawSingleLine(
    TextWriter &writer, const Box &box, const QString &text, double size, int quadding)
{
    const auto runs = layoutText(text, PdfFont::helvetica);
    if (size <= 0) {
        // Fits the height at 90% first. In a 20-point-high box with padding 2, 16 / 0.925 × 0.9 ≈
        // 15.6, which is capped at 12. Text 10 em wide in a 100-point-wide box then lowers this to
        // 96 / 10 = 9.6.
        size = std::min(largestAutoSize, (box.height - 2 * box.padding) / lineHeight(1) * 0.9);
        const double width = textWidth(runs, 1);
        if (width > 0)
            size = std::min(size, (box.width - 2 * box.padding) / width);
        size = std::max(size, smallestAutoSize);
    }
    // Centres the line box vertically and lifts it by the descender. In a box 20 points high at
    // size 10: (20 − 9.25) / 2 + 2.07 ≈ 7.45.
    const double baseline = (box.height - lineHeight(size)) / 2 + descender * size / 1000;
    writer.show(runs, alignedX(box, quadding, textWidth(runs, size)), baseline, size);
}

void drawLines(TextWriter &writer, const Box &box, const QString &text, double size, int quadding)
{
    const double width = box.width - 2 * box.padding;
    QStringList lines;
    if (size > 0) {
        lines = wrapLines(text, width, size);
    } else {
        // The largest size up to 12 points at which every line fits the box's height.
        for (size = largestAutoSize; size > smallestAutoSize; size -= 0.5) {
            lines = wrapLines(text, width, size);
            if (lines.size() * lineHeight(size) * lineSpacing <= box.height - 2 * box.padding)
                break;
        }
        if (size <= smallestAutoSize)
            lines = wrapLines(text, width, size = smallestAutoSize);
    }
    // The first baseline sits one ascender below the padded top. Each later line drops by
    // lineHeight × 1.15.
    double baseline = box.height - box.padding - ascender * size / 1000;
    for (const QString &line : lines) {
        const auto runs = layoutText(line, PdfFont::helvetica);
        writer.show(runs, alignedX(box, quadding, textWidth(runs, size)), baseline, size);
        baseline -= lineHeight(size) * lineSpacing;
    }
}

// One character centred in each of maxLength cells.
void drawComb(TextWriter &writer, const Box &box, const QString &text, double size, int cells)
{
    // The cells split the full width; the padding is not subtracted here. Characters beyond
    // `cells` are not drawn.
    const double cell = box.width / cells;
    if (size <= 0)
        size = std::max(smallestAutoSize,
            std::min(largestAutoSize, (box.height - 2 * box.padding) / lineHeight(1) * 0.9));
    const double baseline = (box.height - lineHeight(size)) / 2 + descender * size / 1000;
    int index = 0;
    for (char32_t character : text.toUcs4()) {
        if (index >= cells)
            break;
        const auto runs = layoutText(QString::fromUcs4(&character, 1), PdfFont::helvetica);
        writer.show(runs, cell * index + (cell - textWidth(runs, size)) / 2, baseline, size);
        ++index;
    }
}

// A list box's items from its top index (/TI), the selected ones on a band of colour.
void drawListItems(TextWriter &writer, const Box &box, const FormField &field, double size)
{
    // The fit size is not computed for lists; they use a fixed 10 points.
    if (size <= 0)
        size = largestAutoSize - 2;
    const auto options = choiceOptions(field);
    const QStringList selected = listValues(field);
    auto top = QPDFFormFieldObjectHelper(field.node).getInheritableFieldValue("/TI");
    // A negative /TI counts as 0. A /TI past the end draws no items.
    int first = top.isInteger() ? std::max(0, top.getIntValueAsInt()) : 0;
    const double step = lineHeight(size) * lineSpacing;
    double rowTop = box.height - box.padding;
    // Rows go on while more than half a row remains above the box's bottom edge. The clip set by
    // the caller cuts off the rest.
    for (size_t i = size_t(first); i < options.size() && rowTop - step > -step / 2; ++i) {
        if (selected.contains(options[i].exportValue)) {
            // The band spans the row's full height and is inset by half the padding on each side.
            writer.content += "q " + std::string(selectionColour) + " " + number(box.padding / 2)
                + " " + number(rowTop - step) + " " + number(box.width - box.padding) + " "
                + number(step) + " re f Q\n";
        }
        const auto runs = layoutText(options[i].display, PdfFont::helvetica);
        // Centres the text's line box vertically inside its row.
        writer.show(runs, box.padding,
            rowTop - step + (step - lineHeight(size)) / 2 + descender * size / 1000, size);
        rowTop -= step;
    }
}

// A combo box shows the display text of the option whose export value matches. With no match it
// shows the raw value.
QString shownText(const FormField &field)
{
    if (field.kind == FormFieldKind::combo) {
        const QString value = choiceValue(field);
        for (const auto &option : choiceOptions(field)) {
            if (option.exportValue == value)
                return option.display;
        }
        return value;
    }
    const QString value = textValue(field);
    // One asterisk per UTF-16 unit of the value.
    if (field.flags & ff_tx_password)
        return QString(value.size(), QLatin1Char('*'));
    return value;
}

} // namespace

void drawFieldAppearance(
    QPDF &qpdf, DocumentFonts &fonts, FormField &field, QPDFObjectHandle widget)
{
    QPDFFormFieldObjectHelper helper(field.node);
    QPDFAnnotationObjectHelper annotation(widget);
    const auto rect = annotation.getRect();
    // fabs keeps the size positive whichever corners the rectangle lists. Padding starts at 2 here
    // and is set again below.
    Box box {std::fabs(rect.urx - rect.llx), std::fabs(rect.ury - rect.lly)};
    // For a zero, negative or NaN size the function returns before writing, so the widget keeps
    // any /AP it already had.
    if (!(box.width > 0 && box.height > 0))
        return;

    auto look = widget.getKey("/MK");
    int rotation = 0;
    std::string background;
    std::string border;
    if (look.isDictionary()) {
        if (look.getKey("/R").isInteger())
            rotation = ((look.getKey("/R").getIntValueAsInt() % 360) + 360) % 360;
        background = colourOperator(look.getKey("/BG"), false);
        border = colourOperator(look.getKey("/BC"), true);
    }
    // A border is drawn only when /BC gives a colour. Its width is 1 unless /BS /W says otherwise;
    // /W alone draws nothing.
    double borderWidth = border.empty() ? 0 : 1;
    auto borderStyle = widget.getKey("/BS");
    if (!border.empty() && borderStyle.isDictionary() && borderStyle.getKey("/W").isNumber())
        borderWidth = borderStyle.getKey("/W").getNumericValue();
    // Content is drawn in the unturned frame. For a quarter turn its width and height trade
    // places, and /Matrix below turns it.
    if (rotation == 90 || rotation == 270)
        std::swap(box.width, box.height);
    // A 3-point border gives 6 points of padding. Thin borders keep at least 2.
    box.padding = std::max(2.0, 2 * borderWidth);

    const TextStyle style = styleOf(helper.getDefaultAppearance());
    const int quadding = helper.getQuadding();
    TextWriter writer(qpdf, fonts);
    if (!background.empty())
        writer.content += "q " + background + " 0 0 " + number(box.width) + " " + number(box.height)
            + " re f Q\n";
    if (borderWidth > 0)
        writer.content += "q " + border + " " + number(borderWidth) + " w "
            + number(borderWidth / 2) + " " + number(borderWidth / 2) + " "
            + number(box.width - borderWidth) + " " + number(box.height - borderWidth)
            + " re S Q\n";
    // The text goes in a /Tx marked-content section, clipped to the inside of the border. The /DA
    // colour is set once here for all the text that follows.
    writer.content += "/Tx BMC q " + number(borderWidth) + " " + number(borderWidth) + " "
        + number(box.width - 2 * borderWidth) + " " + number(box.height - 2 * borderWidth)
        + " re W n " + style.colour + "\n";
    if (field.kind == FormFieldKind::listBox) {
        drawListItems(writer, box, field, style.size);
    } else {
        const QString text = shownText(field);
        // Comb layout needs a positive /MaxLen and rules out multi-line, password and file-select
        // fields. Those fall through to the other branches.
        const bool comb = field.kind == FormFieldKind::text && (field.flags & ff_tx_comb)
            && field.maxLength > 0
            && !(field.flags & (ff_tx_multiline | ff_tx_password | ff_tx_file_select));
        if (comb)
            drawComb(writer, box, text, style.size, field.maxLength);
        else if (field.kind == FormFieldKind::text && (field.flags & ff_tx_multiline))
            drawLines(writer, box, text, style.size, quadding);
        else if (!text.isEmpty())
            drawSingleLine(writer, box, text, style.size, quadding);
    }
    writer.content += "Q EMC\n";

    auto stream = QPDFObjectHandle::newStream(&qpdf, writer.content);
    auto dict = QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form >>");
    dict.replaceKey("/BBox",
        QPDFObjectHandle::newFromRectangle(
            QPDFObjectHandle::Rectangle(0, 0, box.width, box.height)));
    if (rotation != 0) {
        const double turn = rotation * M_PI / 180;
        // Rounding makes the four quarter turns exact. At 90°, c = 0 and s = 1, so the matrix is
        // (0 1 −1 0 0 0).
        const double c = std::round(std::cos(turn));
        const double s = std::round(std::sin(turn));
        dict.replaceKey("/Matrix",
            QPDFObjectHandle::newFromMatrix(QPDFObjectHandle::Matrix(c, s, -s, c, 0, 0)));
    }
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", writer.fontResources());
    dict.replaceKey("/Resources", resources);
    stream.replaceDict(dict);

    auto appearances = QPDFObjectHandle::newDictionary();
    appearances.replaceKey("/N", stream);
    // Replaces the whole /AP dictionary, so any /D or /R appearance the widget had is removed.
    widget.replaceKey("/AP", appearances);
}

} // namespace papyrion
