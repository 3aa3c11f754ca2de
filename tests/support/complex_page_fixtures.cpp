#include "complex_page_fixtures.h"

#include <QList>

namespace papyrion::test {

namespace {

// A stream object's text: dictionary entries (without << >>) and its data.
QByteArray stream(const QByteArray &entries, const QByteArray &data)
{
    return "<< " + entries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data
        + "\nendstream";
}

// A PDF of objects 1, 2, … in order, with its cross-reference table; object 1 is the catalog.
QByteArray writeObjects(const QList<QByteArray> &objects)
{
    QByteArray out = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1)
        + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Objects 1 to 6: the catalog, the page tree, pages 1 to 3 and the font. The caller appends
// objects 7 to 9: the content of page 2 (which has the resources given), then of pages 1 and 3.
QList<QByteArray> threePages(const QByteArray &middleResources)
{
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ";
    return {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        page + "/Resources << /Font << /F1 6 0 R >> >> /Contents 8 0 R >>",
        page + "/Resources " + middleResources + " /Contents 7 0 R >>",
        page + "/Resources << /Font << /F1 6 0 R >> >> /Contents 9 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
}

QByteArray pageText(int number)
{
    return stream({}, "BT /F1 18 Tf 72 720 Td (Page " + QByteArray::number(number) + ") Tj ET");
}

} // namespace

QByteArray makeLaughsPdf(int depth)
{
    // Objects 10, 11, …: the forms X1 … Xdepth.
    const auto form = [](int level) { return QByteArray::number(9 + level) + " 0 R"; };
    QList<QByteArray> objects
        = threePages("<< /Font << /F1 6 0 R >> /XObject << /X1 " + form(1) + " >> >>");
    objects.append(stream({}, "BT /F1 18 Tf 72 720 Td (Laughs) Tj ET /X1 Do"));
    objects.append(pageText(1));
    objects.append(pageText(3));
    const QByteArray formEntries = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources ";
    for (int level = 1; level <= depth; ++level) {
        const QByteArray next = "/X" + QByteArray::number(level + 1);
        objects.append(level < depth
                ? stream(formEntries + "<< /XObject << " + next + " " + form(level + 1) + " >> >>",
                    next + " Do " + next + " Do")
                : stream(formEntries + "<< /Font << /F1 6 0 R >> >>",
                    "BT /F1 12 Tf 100 100 Td (ha) Tj ET"));
    }
    return writeObjects(objects);
}

QByteArray makeContentBombPdf()
{
    const QByteArray once = "BT /F1 12 Tf 100 100 Td (ha) Tj ET 0 0 612 792 re f\n";
    const QByteArray content = once.repeated(4'000'000); // about 200 MB
    // qCompress writes the length in four bytes before a zlib stream: Flate data without them.
    const QByteArray flate = qCompress(content, 9).mid(4);
    QList<QByteArray> objects = threePages("<< /Font << /F1 6 0 R >> >>");
    objects.append(stream("/Filter /FlateDecode", flate));
    objects.append(pageText(1));
    objects.append(pageText(3));
    return writeObjects(objects);
}

} // namespace papyrion::test
