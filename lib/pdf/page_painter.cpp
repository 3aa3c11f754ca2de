/*
 * Writes PDF drawing operators in a top-left, y-down frame and attaches them to an existing page
 * or to a new form XObject. Drawing calls build operators in path, and paint() moves them to
 * content together with only the colour, width, cap and opacity operators that differ from what
 * Emitted records. Fonts, opacity states and images get prefixed resource names, collected in maps
 * until finish() or finishForm() writes them into /Resources. finish puts the page's existing
 * content in q … Q and appends the new content after a frame matrix; finishForm builds a new
 * stream instead. qpdf exceptions from either become UserError.
 */
#include "pdf/page_painter.h"

#include "pdf/document_fonts.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_number.h"
#include "pdf/user_error.h"

#include <cmath>
#include <map>
#include <optional>

namespace papyrion {

namespace {

// Equals 4/3·(√2−1); drawEllipse scales it by each radius.
constexpr double kappa = 0.5522847498307936; // Bézier handle length of a quarter circle

// Coordinates are written as given; the y flip comes from the frame matrix added when finishing.
QByteArray point(QPointF p)
{
    return pdfNumber(p.x()) + ' ' + pdfNumber(p.y());
}

// Components run 0..1; alpha is left out here and set through an ExtGState instead.
QByteArray rgb(const QColor &color)
{
    return pdfNumber(color.redF()) + ' ' + pdfNumber(color.greenF()) + ' '
        + pdfNumber(color.blueF());
}

QPDFObjectHandle pdfName(const QByteArray &value)
{
    return QPDFObjectHandle::newName("/" + value.toStdString());
}

// What the content stream has currently set, so each operator is written only when it changes.
struct Emitted
{
    // An empty optional means nothing has been emitted yet, so the first use always writes its
    // operator.
    std::optional<QRgb> stroke;
    std::optional<QRgb> fill;
    std::optional<double> lineWidth;
    std::optional<bool> round;
    std::optional<std::pair<int, int>> alpha; // stroke and fill opacity in 1/1000
};

// Saved whole by save() and restored by restore(), including emitted, because Q returns the PDF
// graphics state to its value at q and the record of emitted operators must go back with it.
struct State
{
    std::optional<PdfPen> pen;
    std::optional<QColor> brush;
    PdfFont font = PdfFont::helvetica;
    double fontSize = 12;
    Emitted emitted;
};

} // namespace

struct PagePainter::Private
{
    PdfDocument &document;
    int pageIndex; // -1 for a form XObject
    // The page's visible box, or 0, 0, width, height for a form; width() and height() read it.
    PageBox box;
    QByteArray content; // our content stream, in the top-left, y-down frame
    QByteArray path; // the path being built; painted by paint()
    State state;
    QList<State> stack;
    QByteArray prefix; // resource names of this painter start with it
    // Face to resource name, numbered in order of first use: F0, F1, and so on.
    std::map<FontFace, QByteArray> fonts;
    // (stroke, fill) opacity in thousandths to its GS name, one resource per distinct pair.
    std::map<std::pair<int, int>, QByteArray> alphas;
    // Name and image stream, in drawing order; an index in the list also numbers the next name.
    QList<std::pair<QByteArray, QPDFObjectHandle>> images;
    bool finished = false;

    Private(PdfDocument &doc, int index)
        : document(doc)
        , pageIndex(index)
        , box(doc.pageBox(index))
    { }
    Private(PdfDocument &doc, QSizeF size)
        : document(doc)
        , pageIndex(-1)
        , box {0, 0, size.width(), size.height()}
    { }

    void op(const QByteArray &line) { content += line + '\n'; }
    void moveTo(QPointF p) { path += point(p) + " m\n"; }
    void lineTo(QPointF p) { path += point(p) + " l\n"; }
    void curveTo(QPointF a, QPointF b, QPointF c)
    {
        path += point(a) + ' ' + point(b) + ' ' + point(c) + " c\n";
    }
    void closePath() { path += "h\n"; }

    void applyAlpha(int stroke, int fill);
    void applyPen();
    void applyBrush();
    void paint(bool fillable = true);
    void arc(const QRectF &rect, double startDegrees, double sweepDegrees);
    QByteArray fontName(FontFace face);
    void chooseResourcePrefix();
    void writeResources(QPDFObjectHandle resources);
};

void PagePainter::Private::applyAlpha(int stroke, int fill)
{
    const std::pair<int, int> key {stroke, fill};
    // Example: a pen at alpha 0.5 and no fill gives key (500, 1000), named "Pap0_GS0" the first
    // time and reused afterwards.
    if (state.emitted.alpha == key)
        return;
    auto found = alphas.find(key);
    if (found == alphas.end())
        found = alphas.emplace(key, prefix + "GS" + QByteArray::number(int(alphas.size()))).first;
    op('/' + found->second + " gs");
    state.emitted.alpha = key;
}

void PagePainter::Private::applyPen()
{
    const PdfPen &pen = *state.pen;
    Emitted &e = state.emitted;
    // QColor::rgb() is always opaque, so a change of alpha alone writes no new colour; opacity
    // goes through applyAlpha.
    if (e.stroke != pen.color.rgb()) {
        op(rgb(pen.color) + " RG");
        e.stroke = pen.color.rgb();
    }
    if (e.lineWidth != pen.width) {
        op(pdfNumber(pen.width) + " w");
        e.lineWidth = pen.width;
    }
    if (e.round != pen.round) {
        // Round caps and joins, else butt caps and miter joins.
        op(pen.round ? "1 J 1 j" : "0 J 0 j");
        e.round = pen.round;
    }
}

void PagePainter::Private::applyBrush()
{
    const QColor &brush = *state.brush;
    if (state.emitted.fill != brush.rgb()) {
        op(rgb(brush) + " rg");
        state.emitted.fill = brush.rgb();
    }
}

// Fills (when a brush is set and the path may be filled) and strokes (when a pen is set) the
// path built so far, then starts a new one. Open paths pass fillable = false.
void PagePainter::Private::paint(bool fillable)
{
    // A path with neither a visible brush nor a visible, nonzero-width pen writes nothing at all.
    const bool fill = fillable && state.brush && state.brush->alpha() > 0;
    const bool stroke = state.pen && state.pen->color.alpha() > 0 && state.pen->width > 0;
    if (fill || stroke) {
        // The side not painted is set to 1000: a stroke only at alpha 0.25 uses (250, 1000).
        const int strokeAlpha = stroke ? qRound(state.pen->color.alphaF() * 1000) : 1000;
        const int fillAlpha = fill ? qRound(state.brush->alphaF() * 1000) : 1000;
        applyAlpha(strokeAlpha, fillAlpha);
        if (stroke)
            applyPen();
        if (fill)
            applyBrush();
        content += path;
        // B fills and strokes, f only fills, S only strokes.
        op(fill && stroke ? "B" : fill ? "f" : "S");
    }
    // Cleared even when nothing was painted, so an invisible shape cannot leak into the next one.
    path.clear();
}

// Appends the arc as Bézier segments of at most 90 degrees, starting with a move.
void PagePainter::Private::arc(const QRectF &rect, double startDegrees, double sweepDegrees)
{
    const QPointF c = rect.center();
    const double rx = rect.width() / 2;
    const double ry = rect.height() / 2;
    // With y pointing down, increasing t goes from the right point to the bottom point, so a
    // positive sweep turns clockwise as seen.
    auto at = [&](double t) { return QPointF(c.x() + rx * std::cos(t), c.y() + ry * std::sin(t)); };
    auto tangent = [&](double t) { return QPointF(-rx * std::sin(t), ry * std::cos(t)); };
    // The epsilon keeps an exact 90 or 180 degrees from getting an extra segment; 200 degrees
    // gives 3 segments of about 66.7 degrees.
    const int segments = std::max(1, int(std::ceil(std::fabs(sweepDegrees) / 90 - 1e-9)));
    const double step = sweepDegrees / segments * M_PI / 180;
    double t = startDegrees * M_PI / 180;
    moveTo(at(t));
    // The handle length of one segment; for 90 degrees it is kappa. A negative step gives a
    // negative k, which matches the reversed direction.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < segments; ++i, t += step) {
        const QPointF p0 = at(t);
        const QPointF p3 = at(t + step);
        curveTo(p0 + k * tangent(t), p3 - k * tangent(t + step), p3);
    }
}

QByteArray PagePainter::Private::fontName(FontFace face)
{
    auto found = fonts.find(face);
    if (found == fonts.end())
        found = fonts.emplace(face, prefix + "F" + QByteArray::number(int(fonts.size()))).first;
    return found->second;
}

// Picks a name prefix ("Pap0_", "Pap1_", …) that no resource of the page uses yet, so a page
// painted twice (two stamps) never has two resources of one name.
void PagePainter::Private::chooseResourcePrefix()
{
    // Gathers the names of every font, graphics state and XObject resource; rfind(candidate, 0) ==
    // 0 tests whether a name starts with the candidate.
    auto resources = document.page(pageIndex).getAttribute("/Resources", false);
    std::vector<std::string> names;
    if (resources.isDictionary()) {
        for (const char *category : {"/Font", "/ExtGState", "/XObject"}) {
            auto dict = resources.getKey(category);
            if (dict.isDictionary()) {
                for (const auto &key : dict.getKeys())
                    names.push_back(key);
            }
        }
    }
    for (int n = 0;; ++n) {
        const std::string candidate = "/Pap" + std::to_string(n) + "_";
        bool used = false;
        for (const auto &name : names)
            used = used || name.rfind(candidate, 0) == 0;
        if (!used) {
            // Stored without the leading slash; the slash is added wherever a name is written.
            prefix = QByteArray::fromStdString(candidate.substr(1));
            return;
        }
    }
}

void PagePainter::Private::writeResources(QPDFObjectHandle resources)
{
    // A sub-dictionary is copied before it changes, since other pages may share it.
    auto category = [&](const char *key) {
        auto dict = resources.getKey(key);
        dict = dict.isDictionary() ? dict.shallowCopy() : QPDFObjectHandle::newDictionary();
        resources.replaceKey(key, dict);
        return dict;
    };
    QPDF &qpdf = document.qpdf();
    if (!fonts.empty()) {
        auto dict = category("/Font");
        for (const auto &[face, name] : fonts)
            dict.replaceKey("/" + name.toStdString(), document.fonts().font(qpdf, face));
    }
    if (!alphas.empty()) {
        auto dict = category("/ExtGState");
        for (const auto &[key, name] : alphas) {
            auto gs = QPDFObjectHandle::newDictionary();
            gs.replaceKey("/Type", pdfName("ExtGState"));
            // Written with three decimals: 500 becomes 0.5.
            gs.replaceKey("/CA", QPDFObjectHandle::newReal(key.first / 1000.0, 3));
            gs.replaceKey("/ca", QPDFObjectHandle::newReal(key.second / 1000.0, 3));
            dict.replaceKey("/" + name.toStdString(), gs);
        }
    }
    if (!images.isEmpty()) {
        auto dict = category("/XObject");
        for (const auto &[name, image] : images)
            dict.replaceKey("/" + name.toStdString(), image);
    }
}

PagePainter::PagePainter(PdfDocument &document, int pageIndex)
    : d(std::make_unique<Private>(document, pageIndex))
{
    d->chooseResourcePrefix();
}

PagePainter::PagePainter(PdfDocument &document, QSizeF formSize)
    : d(std::make_unique<Private>(document, formSize))
{
    // A fixed prefix is enough, since the form's resource dictionary starts out empty.
    d->prefix = "Pap0_";
}

PagePainter::~PagePainter() = default;

double PagePainter::width() const
{
    return d->box.width();
}

double PagePainter::height() const
{
    return d->box.height();
}

void PagePainter::save()
{
    d->op("q");
    d->stack.append(d->state);
}

void PagePainter::restore()
{
    // An unmatched restore is ignored, so Q never outnumbers q.
    if (d->stack.isEmpty())
        return;
    d->op("Q");
    d->state = d->stack.takeLast();
}

void PagePainter::translate(double dx, double dy)
{
    // Concatenated onto the current matrix; it affects all later drawing until the matching
    // restore.
    d->op("1 0 0 1 " + pdfNumber(dx) + ' ' + pdfNumber(dy) + " cm");
}

void PagePainter::rotate(double degrees)
{
    // In the y-down frame, a positive angle turns clockwise as seen on the page.
    const double radians = degrees * M_PI / 180;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    d->op(pdfNumber(c) + ' ' + pdfNumber(s) + ' ' + pdfNumber(-s) + ' ' + pdfNumber(c) + " 0 0 cm");
}

// The setters only change state; their operators are written when something is painted.
void PagePainter::setPen(const PdfPen &pen)
{
    d->state.pen = pen;
}

void PagePainter::setNoPen()
{
    d->state.pen.reset();
}

void PagePainter::setBrush(const QColor &color)
{
    d->state.brush = color;
}

void PagePainter::setNoBrush()
{
    d->state.brush.reset();
}

void PagePainter::setFont(PdfFont font, double size)
{
    d->state.font = font;
    d->state.fontSize = size;
}

void PagePainter::drawLine(QPointF from, QPointF to)
{
    d->moveTo(from);
    d->lineTo(to);
    d->paint(false);
}

void PagePainter::drawRect(const QRectF &rect)
{
    // The rectangle starts at its top-left corner with a height that runs down in this frame; the
    // frame matrix flips it.
    d->path += point(rect.topLeft()) + ' ' + pdfNumber(rect.width()) + ' '
        + pdfNumber(rect.height()) + " re\n";
    d->paint();
}

void PagePainter::drawEllipse(const QRectF &rect)
{
    const QPointF c = rect.center();
    const double rx = rect.width() / 2;
    const double ry = rect.height() / 2;
    const double kx = kappa * rx;
    const double ky = kappa * ry;
    // Four quarter curves, going clockwise as seen from the rightmost point.
    d->moveTo({c.x() + rx, c.y()});
    d->curveTo({c.x() + rx, c.y() + ky}, {c.x() + kx, c.y() + ry}, {c.x(), c.y() + ry});
    d->curveTo({c.x() - kx, c.y() + ry}, {c.x() - rx, c.y() + ky}, {c.x() - rx, c.y()});
    d->curveTo({c.x() - rx, c.y() - ky}, {c.x() - kx, c.y() - ry}, {c.x(), c.y() - ry});
    d->curveTo({c.x() + kx, c.y() - ry}, {c.x() + rx, c.y() - ky}, {c.x() + rx, c.y()});
    d->closePath();
    d->paint();
}

void PagePainter::drawArc(const QRectF &rect, double startDegrees, double sweepDegrees)
{
    // A zero sweep would only write a move, so nothing is drawn.
    if (sweepDegrees == 0)
        return;
    d->arc(rect, startDegrees, sweepDegrees);
    d->paint(false);
}

void PagePainter::drawPolygon(const QList<QPointF> &points)
{
    // Two points give a closed, stroked line there and back.
    if (points.size() < 2)
        return;
    d->moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        d->lineTo(points[i]);
    d->closePath();
    d->paint();
}

void PagePainter::drawImage(const QRectF &target, const QImage &image)
{
    if (image.isNull() || target.isEmpty())
        return;
    // ARGB32 is unpremultiplied, so colour samples are written without being darkened by alpha;
    // colour and alpha go to separate planes.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width();
    const int h = argb.height();
    QByteArray colours;
    QByteArray alpha;
    colours.reserve(qsizetype(w) * h * 3);
    alpha.reserve(qsizetype(w) * h);
    // A soft mask is attached only when some pixel is not fully opaque.
    bool translucent = false;
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            colours.append(char(qRed(line[x])));
            colours.append(char(qGreen(line[x])));
            colours.append(char(qBlue(line[x])));
            alpha.append(char(qAlpha(line[x])));
            translucent = translucent || qAlpha(line[x]) != 255;
        }
    }
    QPDF &qpdf = d->document.qpdf();
    auto imageStream = [&](const QByteArray &data, const char *colourSpace) {
        // qCompress prepends a four-byte length to the zlib data; dropping it leaves a plain
        // FlateDecode stream.
        const QByteArray compressed = qCompress(data, 6).mid(4); // a zlib stream
        auto stream = qpdf.newStream();
        stream.replaceStreamData(
            compressed.toStdString(), pdfName("FlateDecode"), QPDFObjectHandle::newNull());
        auto dict = stream.getDict();
        dict.replaceKey("/Type", pdfName("XObject"));
        dict.replaceKey("/Subtype", pdfName("Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(w));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(h));
        dict.replaceKey("/ColorSpace", pdfName(colourSpace));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        return stream;
    };
    auto xobject = imageStream(colours, "DeviceRGB");
    if (translucent)
        xobject.getDict().replaceKey("/SMask", imageStream(alpha, "DeviceGray"));
    // Example: the third image of a painter with prefix "Pap0_" is named "Pap0_Im2".
    const QByteArray name = d->prefix + "Im" + QByteArray::number(d->images.size());
    d->images.append({name, xobject});
    // Images are painted with the fill opacity; the brush's must not fade them.
    d->applyAlpha(d->state.emitted.alpha ? d->state.emitted.alpha->first : 1000, 1000);
    // Image space is the unit square with its first row at the top (y = 1).
    d->op("q " + pdfNumber(target.width()) + " 0 0 " + pdfNumber(-target.height()) + ' '
        + point(target.bottomLeft()) + " cm /" + name + " Do Q");
}

void PagePainter::drawText(QPointF baselineStart, const QString &text)
{
    // Text is filled with the brush only; without a visible brush nothing is drawn, whatever the
    // pen.
    if (!d->state.brush || d->state.brush->alpha() == 0)
        return;
    const auto runs = layoutText(text, d->state.font);
    if (runs.isEmpty())
        return;
    // Keeps the current stroke opacity and gives the fill the brush's.
    d->applyAlpha(d->state.emitted.alpha ? d->state.emitted.alpha->first : 1000,
        qRound(d->state.brush->alphaF() * 1000));
    d->applyBrush();
    // The text matrix flips y back, so glyphs stand upright in the y-down frame.
    d->op("BT 1 0 0 -1 " + point(baselineStart) + " Tm");
    // layoutText splits the text into runs by face; each run registers its glyphs with the
    // document's fonts, then selects its font and shows its codes as hex.
    for (const TextRun &run : runs) {
        d->document.fonts().use(d->document.qpdf(), run);
        d->op('/' + d->fontName(run.face) + ' ' + pdfNumber(d->state.fontSize) + " Tf <"
            + run.codes.toHex().toUpper() + "> Tj");
    }
    d->op("ET");
}

void PagePainter::drawText(const QRectF &box, const QString &text, Qt::Alignment alignment)
{
    const PdfFont font = d->state.font;
    const double size = d->state.fontSize;
    const double width = textWidth(text, font, size);
    double x = box.left();
    // AlignRight wins over AlignHCenter and AlignBottom over AlignVCenter; the default is left and
    // top, with the baseline one ascent below the top.
    if (alignment & Qt::AlignRight)
        x = box.right() - width;
    else if (alignment & Qt::AlignHCenter)
        x = box.center().x() - width / 2;
    double baseline = box.top() + ascent(font, size);
    if (alignment & Qt::AlignBottom)
        baseline = box.bottom() - descent(font, size);
    else if (alignment & Qt::AlignVCenter)
        baseline = box.center().y() + (ascent(font, size) - descent(font, size)) / 2;
    drawText(QPointF(x, baseline), text);
}

// Run advances are in thousandths of the font size: a total of 5000 at size 12 gives 60 points.
double PagePainter::textWidth(const QString &text, PdfFont font, double size)
{
    int advance = 0;
    for (const TextRun &run : layoutText(text, font))
        advance += run.advance;
    return advance * size / 1000.0;
}

// In the same thousandths as textWidth.
double PagePainter::ascent(PdfFont font, double size)
{
    return StandardFonts::ascender(font) * size / 1000.0;
}

double PagePainter::descent(PdfFont font, double size)
{
    return StandardFonts::descender(font) * size / 1000.0;
}

void PagePainter::finish()
{
    // Runs once; open saves are closed first so every q has its Q.
    if (d->finished)
        return;
    d->finished = true;
    while (!d->stack.isEmpty())
        restore();
    // With nothing drawn, the page is left untouched, and no fonts or resources are written.
    if (d->content.isEmpty())
        return;
    try {
        QPDF &qpdf = d->document.qpdf();
        // The embedded fonts are written out before the resource dictionaries refer to them.
        d->document.fonts().writeEmbedded(qpdf);
        auto page = d->document.page(d->pageIndex);
        auto resources = page.getAttribute("/Resources", true);
        if (!resources.isDictionary()) {
            resources = QPDFObjectHandle::newDictionary();
            page.getObjectHandle().replaceKey("/Resources", resources);
        }
        d->writeResources(resources);
        // Map the top-left, y-down frame of the visible box to PDF user space.
        const QByteArray frame
            = "1 0 0 -1 " + pdfNumber(d->box.llx) + ' ' + pdfNumber(d->box.ury) + " cm\n";
        // The existing content is put between a q prepended here and the Q that opens the appended
        // stream, so whatever state it leaves cannot move the new drawing.
        page.addPageContents(qpdf.newStream("q\n"), true);
        page.addPageContents(
            qpdf.newStream(("\nQ\nq\n" + frame + d->content + "Q\n").toStdString()), false);
    } catch (const std::exception &error) {
        throw UserError(QString::fromUtf8(error.what()));
    }
}

QPDFObjectHandle PagePainter::finishForm(const QList<double> &matrix)
{
    // Only a form painter may finish this way, and only once.
    Q_ASSERT(d->pageIndex < 0 && !d->finished);
    d->finished = true;
    while (!d->stack.isEmpty())
        restore();
    try {
        QPDF &qpdf = d->document.qpdf();
        d->document.fonts().writeEmbedded(qpdf);
        auto resources = QPDFObjectHandle::newDictionary();
        d->writeResources(resources);
        // Flips y within the form: with height 100, the point (0, 0) lands at (0, 100).
        const QByteArray frame = "1 0 0 -1 0 " + pdfNumber(d->box.height()) + " cm\n";
        auto form = qpdf.newStream((frame + d->content).toStdString());
        auto dict = form.getDict();
        dict.replaceKey("/Type", pdfName("XObject"));
        dict.replaceKey("/Subtype", pdfName("Form"));
        dict.replaceKey("/BBox",
            QPDFObjectHandle::newArray(
                QPDFObjectHandle::Rectangle(0, 0, d->box.width(), d->box.height())));
        // Any matrix without exactly six numbers is left out, and the form keeps the identity.
        if (matrix.size() == 6) {
            auto values = QPDFObjectHandle::newArray();
            for (double value : matrix)
                values.appendItem(QPDFObjectHandle::parse(pdfNumber(value).toStdString()));
            dict.replaceKey("/Matrix", values);
        }
        dict.replaceKey("/Resources", resources);
        // Returned unattached; the caller decides where the form is used.
        return form;
    } catch (const std::exception &error) {
        throw UserError(QString::fromUtf8(error.what()));
    }
}

} // namespace papyrion
