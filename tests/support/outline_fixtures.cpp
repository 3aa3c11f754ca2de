/*
 * Builds a six-page outlined PDF and reads outlines, links, named destinations and page labels
 * back through qpdf --json, independently of the library under test. JsonObjects follows "N G R"
 * references inside qpdf's JSON object map. QpdfView adds page numbering and resolves a
 * destination in any of its forms (array, name, string, or /D dictionary) to a 1-based page. Each
 * qpdf* reader builds its own view and flattens one structure into comparable strings. Every walk
 * has a depth or hop limit, so a looping file still returns.
 */
#include "outline_fixtures.h"

#include "pdf_fixtures.h"
#include "pdf_tool_checks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

namespace papyrion::test {

namespace {

using Handle = QPDFObjectHandle;

Handle entry(QPDF &pdf, const QString &title)
{
    // Each entry is made indirect so other entries can refer to it through /Parent, /Prev and
    // /Next.
    auto item = Handle::newDictionary();
    item.replaceKey("/Title", Handle::newUnicodeString(title.toStdString()));
    return pdf.makeIndirectObject(item);
}

// Links the items as the children of parent (all closed but the root's).
void adopt(Handle parent, const std::vector<Handle> &items)
{
    // Each item gets its /Parent and its neighbours. The parent's /First and /Last read front()
    // and back(), so items must not be empty.
    for (size_t i = 0; i < items.size(); ++i) {
        Handle item = items[i];
        item.replaceKey("/Parent", parent);
        if (i > 0)
            item.replaceKey("/Prev", items[i - 1]);
        if (i + 1 < items.size())
            item.replaceKey("/Next", items[i + 1]);
    }
    parent.replaceKey("/First", items.front());
    parent.replaceKey("/Last", items.back());
}

Handle fit(const Handle &page)
{
    return Handle::newArray({page, Handle::newName("/Fit")});
}

Handle link(const Handle &page, const Handle &dest, double y)
{
    auto annotation = Handle::newDictionary();
    annotation.replaceKey("/Type", Handle::newName("/Annot"));
    annotation.replaceKey("/Subtype", Handle::newName("/Link"));
    // The link area spans x 20 to 200 and y to y + 20. The zero /Border draws no frame.
    annotation.replaceKey("/Rect", Handle::newArray(Handle::Rectangle(20, y, 200, y + 20)));
    annotation.replaceKey("/Border",
        Handle::newArray({Handle::newInteger(0), Handle::newInteger(0), Handle::newInteger(0)}));
    annotation.replaceKey("/Dest", dest);
    annotation.replaceKey("/P", page);
    return annotation;
}

// A value of qpdf's JSON with references followed.
class JsonObjects
{
public:
    explicit JsonObjects(const QJsonObject &json)
        : _objects(json.value("qpdf").toArray().at(1).toObject())
    { }

    QJsonValue resolve(QJsonValue value) const
    {
        static const QRegularExpression reference(QStringLiteral("^\\d+ \\d+ R$"));
        // Only strings shaped like "12 0 R" are followed, at most 32 times, so a reference cycle
        // ends. A reference to a missing object yields an undefined value.
        for (int hops = 0;
             value.isString() && reference.match(value.toString()).hasMatch() && hops < 32; ++hops)
            value = _objects.value("obj:" + value.toString()).toObject().value("value");
        return value;
    }
    QJsonValue key(const QJsonValue &dictionary, const QString &name) const
    {
        // Both the dictionary and the looked-up value are resolved, so either one may be given as
        // a reference.
        return resolve(resolve(dictionary).toObject().value(name));
    }
    QJsonObject trailer() const
    {
        return _objects.value("trailer").toObject().value("value").toObject();
    }

private:
    QJsonObject _objects;
};

QJsonObject qpdfJson(const QByteArray &pdf)
{
    const ToolRun run = runOnPdf(QStringLiteral("qpdf"), {"--json", "{pdf}"}, pdf);
    // Exit 3 is qpdf's code for success with warnings, so it is still parsed. On any other
    // failure, the test failure is recorded and an empty object makes every later lookup come up
    // empty.
    if (run.exitCode != 0 && run.exitCode != 3) {
        QTest::qFail(("qpdf --json failed: " + run.err).constData(), __FILE__, __LINE__);
        return {};
    }
    return QJsonDocument::fromJson(run.out).object();
}

// The destination a string names in a name tree node.
QJsonValue findInNameTree(
    const JsonObjects &objects, const QJsonValue &node, const QString &name, int depth = 0)
{
    const QJsonArray names = objects.key(node, "/Names").toArray();
    // Names arrays alternate key and value. Stopping at i + 1 < size skips a trailing key that has
    // no value.
    for (qsizetype i = 0; i + 1 < names.size(); i += 2) {
        if (names.at(i).toString() == name)
            return objects.resolve(names.at(i + 1));
    }
    // Recursion into /Kids stops at depth 16, so a looping tree still returns undefined.
    if (depth < 16) {
        for (const QJsonValue &kid : objects.key(node, "/Kids").toArray()) {
            const QJsonValue found = findInNameTree(objects, kid, name, depth + 1);
            if (!found.isUndefined())
                return found;
        }
    }
    return QJsonValue(QJsonValue::Undefined);
}

QString roman(int number)
{
    static const QList<QPair<int, QString>> steps {{1000, "m"}, {900, "cm"}, {500, "d"},
        {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"},
        {4, "iv"}, {1, "i"}};
    QString text;
    for (const auto &[value, digits] : steps) {
        // Greedy subtraction of the largest step that fits: 14 takes "x", then "iv", giving "xiv".
        // Zero or a negative number gives an empty string.
        for (; number >= value; number -= value)
            text += digits;
    }
    return text;
}

} // namespace

QByteArray makeOutlinedPdf(const QString &tag)
{
    const QByteArray plain = makePdf(6);
    QPDF pdf;
    pdf.processMemoryFile("outlined", plain.constData(), size_t(plain.size()));
    // pages is 0-based: pages[2] is the third page, which the header calls page 3.
    const auto pages = pdf.getAllPages();
    auto root = pdf.getRoot();

    // The /ch1 entry is parsed as null and then replaced, because a page handle cannot be written
    // into the parsed text.
    root.replaceKey("/Dests", Handle::parse("<< /ch1 null >>"));
    root.getKey("/Dests").replaceKey("/ch1", fit(pages[2]));
    auto names = Handle::newDictionary();
    auto destTree = Handle::newDictionary();
    // A single leaf node whose value is a dictionary with /D, so the lookup must take the
    // dictionary's /D step.
    destTree.replaceKey("/Names",
        Handle::newArray(
            {Handle::newString("sec11"), Handle::newDictionary({{"/D", fit(pages[3])}})}));
    names.replaceKey("/Dests", pdf.makeIndirectObject(destTree));
    root.replaceKey("/Names", names);

    auto at = [&](const QString &title) { return entry(pdf, tag + title); };
    auto cover = at("Cover"), preface = at("Preface"), chapter1 = at("Chapter 1"),
         section11 = at("Section 1.1"), section12 = at("Section 1.2"), chapter2 = at("Chapter 2"),
         website = at("Website");
    cover.replaceKey("/Dest", fit(pages[0]));
    preface.replaceKey("/A", Handle::parse("<< /S /GoTo >>"));
    preface.getKey("/A").replaceKey("/D", fit(pages[1]));
    chapter1.replaceKey("/Dest", Handle::newName("/ch1"));
    section11.replaceKey("/A", Handle::parse("<< /S /GoTo /D (sec11) >>"));
    section12.replaceKey("/Dest",
        Handle::newArray({pages[4], Handle::newName("/XYZ"), Handle::newInteger(0),
            Handle::newInteger(500), Handle::newNull()}));
    section12.replaceKey("/C", Handle::parse("[1 0 0]"));
    chapter2.replaceKey("/Dest", fit(pages[5]));
    website.replaceKey("/A", Handle::parse("<< /S /URI /URI (https://example.org/) >>"));

    // /Count 5 counts the five top-level items. Chapter 1's negative count leaves its two sections
    // hidden.
    auto outlines = pdf.makeIndirectObject(Handle::parse("<< /Type /Outlines /Count 5 >>"));
    adopt(outlines, {cover, preface, chapter1, chapter2, website});
    adopt(chapter1, {section11, section12});
    chapter1.replaceKey("/Count", Handle::newInteger(-2));
    root.replaceKey("/Outlines", outlines);
    // Pages 0 and 1 use lowercase roman numerals. From page 2, decimal numbers restart at 1,
    // giving i, ii, 1, 2, 3, 4.
    root.replaceKey("/PageLabels", Handle::parse("<< /Nums [ 0 << /S /r >> 2 << /S /D >> ] >>"));

    auto page1 = pages[0];
    page1.replaceKey("/Annots",
        Handle::newArray({pdf.makeIndirectObject(link(page1, fit(pages[4]), 600)),
            pdf.makeIndirectObject(link(page1, Handle::newName("/ch1"), 560))}));

    return savedBytes(pdf);
}

namespace {

// A document as qpdf --json shows it, with destinations followed to their pages.
class QpdfView
{
public:
    explicit QpdfView(const QByteArray &pdf)
        : _json(qpdfJson(pdf))
        , _objects(_json)
    {
        const QJsonArray pages = _json.value("pages").toArray();
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // Each page's "object" is its reference string, such as "3 0 R", and maps to its
            // 1-based position.
            const QString page = pages.at(i).toObject().value("object").toString();
            _pageObjects.append(page);
            _pageNumbers.insert(page, int(i) + 1);
        }
        _catalog = _objects.resolve(_objects.trailer().value("/Root"));
    }

    const JsonObjects &objects() const { return _objects; }
    QJsonValue catalog() const { return _catalog; }
    const QStringList &pageObjects() const { return _pageObjects; }

    // The 1-based page a destination (array, name, string or /D dictionary) leads to, or "none".
    QString pageOf(QJsonValue dest) const
    {
        dest = _objects.resolve(dest);
        // In qpdf's JSON, a name is a string beginning with '/', and it is looked up in the
        // catalog's /Dests. Any other string is searched for in the /Names destination tree. For
        // example, "/ch1" leads to [3 0 R /Fit], which is page 3.
        if (dest.isString() && dest.toString().startsWith('/'))
            dest = _objects.key(_objects.key(_catalog, "/Dests"), dest.toString());
        else if (dest.isString())
            dest = findInNameTree(_objects,
                _objects.key(_objects.key(_catalog, "/Names"), "/Dests"), dest.toString());
        if (dest.isObject())
            dest = _objects.resolve(dest.toObject().value("/D"));
        // The destination array's first element is the page reference. Anything not among the
        // document's pages, including an unresolved name, gives "none".
        const QString page = dest.toArray().at(0).toString();
        return _pageNumbers.contains(page) ? QString::number(_pageNumbers.value(page))
                                           : QStringLiteral("none");
    }

    // The page an outline entry or a link leads to through /Dest or a GoTo action; "none"
    // without either.
    QString targetOf(const QJsonObject &item) const
    {
        QJsonValue dest = item.value("/Dest");
        const QJsonObject action = _objects.resolve(item.value("/A")).toObject();
        // /Dest takes precedence. An action is used only without one, and only a GoTo, so a URI
        // action ends as "none".
        if (dest.isUndefined() && action.value("/S").toString() == "/GoTo")
            dest = action.value("/D");
        return pageOf(dest);
    }

private:
    QJsonObject _json;
    JsonObjects _objects;
    QStringList _pageObjects;
    QHash<QString, int> _pageNumbers;
    QJsonValue _catalog;
};

QString plainText(QString text)
{
    // Removes the "u:" prefix qpdf's JSON puts on some text strings, so titles and names compare
    // as plain text.
    return text.remove(QRegularExpression("^u:"));
}

void collectNames(const QpdfView &view, const QJsonValue &node, QStringList &into, int depth = 0)
{
    const JsonObjects &objects = view.objects();
    const QJsonArray names = objects.key(node, "/Names").toArray();
    // Each key and value pair becomes "name>page", such as "sec11>4". Kids are walked up to depth
    // 16.
    for (qsizetype i = 0; i + 1 < names.size(); i += 2)
        into.append(plainText(names.at(i).toString()) + ">" + view.pageOf(names.at(i + 1)));
    if (depth < 16) {
        for (const QJsonValue &kid : objects.key(node, "/Kids").toArray())
            collectNames(view, kid, into, depth + 1);
    }
}

} // namespace

QStringList qpdfOutline(const QByteArray &pdf)
{
    const QpdfView view(pdf);
    const JsonObjects &objects = view.objects();
    QStringList lines;
    std::function<void(QJsonValue, int)> walk = [&](QJsonValue item, int depth) {
        // Each pass handles one sibling, then follows /Next. The guard stops after 10,000 siblings
        // in one chain, and depth 32 stops the descent, so looping outlines end. No outline at all
        // gives an empty list.
        for (int guard = 0; objects.resolve(item).isObject() && guard < 10000; ++guard) {
            const QJsonObject entry = objects.resolve(item).toObject();
            const QString title = plainText(objects.resolve(entry.value("/Title")).toString());
            // Two spaces per level: Section 1.1 comes out as "  Section 1.1: 4", behind the tag.
            lines.append(QString(depth * 2, ' ') + title + ": " + view.targetOf(entry));
            if (depth < 32)
                walk(entry.value("/First"), depth + 1);
            item = entry.value("/Next");
        }
    };
    walk(objects.key(view.catalog(), "/Outlines").toObject().value("/First"), 0);
    return lines;
}

QStringList qpdfLinks(const QByteArray &pdf)
{
    const QpdfView view(pdf);
    const JsonObjects &objects = view.objects();
    QStringList links;
    for (qsizetype i = 0; i < view.pageObjects().size(); ++i) {
        const QJsonValue page = objects.resolve(view.pageObjects().at(i));
        for (const QJsonValue &annotation : objects.key(page, "/Annots").toArray()) {
            const QJsonObject link = objects.resolve(annotation).toObject();
            // Only link annotations count. Among them, only those with /Dest or a GoTo action are
            // listed, as "1>5".
            if (link.value("/Subtype").toString() != "/Link")
                continue;
            const QJsonObject action = objects.resolve(link.value("/A")).toObject();
            if (link.contains("/Dest") || action.value("/S").toString() == "/GoTo")
                links.append(QStringLiteral("%1>%2").arg(i + 1).arg(view.targetOf(link)));
        }
    }
    return links;
}

QStringList qpdfNamedDestinations(const QByteArray &pdf)
{
    const QpdfView view(pdf);
    const JsonObjects &objects = view.objects();
    QStringList names;
    const QJsonObject dests = objects.key(view.catalog(), "/Dests").toObject();
    // Catalog /Dests keys lose their leading '/': "/ch1" becomes "ch1>3". These come in
    // QJsonObject's sorted key order, ahead of the name-tree entries.
    for (auto it = dests.begin(); it != dests.end(); ++it)
        names.append(it.key().mid(1) + ">" + view.pageOf(it.value()));
    collectNames(view, objects.key(objects.key(view.catalog(), "/Names"), "/Dests"), names);
    return names;
}

QStringList qpdfPageLabels(const QByteArray &pdf)
{
    const QJsonObject json = qpdfJson(pdf);
    const int count = int(json.value("pages").toArray().size());
    const QJsonArray ranges = json.value("pagelabels").toArray();
    QStringList labels;
    for (int page = 0; page < count; ++page) {
        QJsonObject range;
        int start = 0;
        for (const QJsonValue &candidate : ranges) {
            // The last range in array order whose index is at or before the page wins, which
            // relies on the ranges being sorted by index. A page before every range keeps an empty
            // label and so an empty style.
            if (candidate.toObject().value("index").toInt() <= page) {
                range = candidate.toObject().value("label").toObject();
                start = candidate.toObject().value("index").toInt();
            }
        }
        if (ranges.isEmpty()) {
            labels.append(QString::number(page + 1));
            continue;
        }
        QString prefix = range.value("/P").toString();
        prefix.remove(QRegularExpression("^u:"));
        // /St defaults to 1. Page 3 in the range starting at 2 gets 1 + 3 - 2 = 2.
        const int number = range.value("/St").toInt(1) + page - start;
        const QString style = range.value("/S").toString();
        QString text;
        if (style == "/D")
            text = QString::number(number);
        else if (style == "/r" || style == "/R")
            text = style == "/r" ? roman(number) : roman(number).toUpper();
        else if (style == "/a" || style == "/A")
            text = QString((number - 1) / 26 + 1, QChar('a' + (number - 1) % 26));
        // An unknown or missing style leaves only the prefix.
        labels.append(prefix + (style == "/A" ? text.toUpper() : text));
    }
    return labels;
}

} // namespace papyrion::test
