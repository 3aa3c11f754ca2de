/*
 * Builds small AcroForm PDFs with qpdf for form tests and measures where their widgets land.
 * FieldSpec values are plain copies adjusted by chained methods; makeForm hands each to
 * FormBuilder::add in order, which writes the field dictionary, creates its widget annotations
 * stacked down their page, and hangs the field under /Fields or a shared named parent. The
 * builder's constructor must run first: it makes the pages, the shared font dictionary and the
 * /AcroForm that later fields append to. withFormScripts edits an already saved PDF, and
 * widgetPixels reads one back to turn a widget's rectangle into top-left pixel coordinates.
 */
#include "form_fixtures.h"

#include "pdf_fixtures.h"

#include <qpdf/Constants.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace papyrion::test {

namespace {

using Object = QPDFObjectHandle;

// Widget layout in PDF points: every widget's left edge is at x 100, rows start down from y 700
// and advance 30 points each, a row's box is 20 tall, and non-square widgets are 200 wide.
constexpr double left = 100;
constexpr double top = 700;
constexpr double rowStep = 30;
constexpr double rowHeight = 20;
constexpr double wideWidth = 200;

Object text(const QString &value)
{
    return Object::newUnicodeString(value.toStdString());
}

// Adds the slash a PDF name needs, so "Yes" becomes /Yes.
Object name(const QString &value)
{
    return Object::newName("/" + value.toStdString());
}

// Turns origin plus size into the corner form qpdf's Rectangle takes: (100, 680, 200, 20) gives
// [100 680 300 700].
Object rectangle(double x, double y, double width, double height)
{
    return Object::newFromRectangle(Object::Rectangle(x, y, x + width, y + height));
}

// These two kinds get a square widget of rowHeight on each side; every other kind is wideWidth
// wide.
bool isSquare(FieldSpec::Kind kind)
{
    return kind == FieldSpec::Kind::checkBox || kind == FieldSpec::Kind::radio;
}

class FormBuilder
{
public:
    // Order matters: the font dictionary is made indirect before the pages so each page's
    // resources can share it, and the pages exist before any annotation is placed on the first
    // one.
    explicit FormBuilder(const FormOptions &options)
        : _bareDingbats(options.bareDingbats)
    {
        _pdf.emptyPDF();
        auto fonts = Object::parse("<< /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
                                   " /Encoding /WinAnsiEncoding >>"
                                   " /ZaDb << /Type /Font /Subtype /Type1"
                                   " /BaseFont /ZapfDingbats >> >>");
        _fonts = _pdf.makeIndirectObject(fonts);
        // At least one page is made, even when options.pages is zero or negative.
        for (int i = 0; i < std::max(1, options.pages); ++i)
            addPage(i);
        _fields = Object::newArray();

        auto form = Object::newDictionary();
        form.replaceKey("/Fields", _fields);
        // Font size 0 in a default appearance means auto-size; /Helv resolves through the /DR
        // fonts set next.
        form.replaceKey("/DA", Object::newString("/Helv 0 Tf 0 g"));
        auto defaults = Object::newDictionary();
        defaults.replaceKey("/Font", _fonts);
        form.replaceKey("/DR", defaults);
        if (options.needAppearances)
            form.replaceKey("/NeedAppearances", Object::newBool(true));
        _pdf.getRoot().replaceKey("/AcroForm", _pdf.makeIndirectObject(form));
        if (options.otherAnnotations)
            addOtherAnnotations();
        if (options.notesAndLinks)
            addNotesAndLink();
    }

    // Writes one field: a partial name only when given, the field type and flag bits for its kind,
    // then its widgets, then its place in the field tree.
    void add(const FieldSpec &wanted)
    {
        auto field = Object::newDictionary();
        if (!wanted.name.isEmpty())
            field.replaceKey("/T", text(wanted.name));
        // Read-only applies to any kind; each kind ORs in its own bits below, and /Ff is written
        // only if some bit ends up set.
        int flags = wanted.readOnly ? ff_all_read_only : 0;
        switch (wanted.kind) {
        case FieldSpec::Kind::text:
            field.replaceKey("/FT", Object::newName("/Tx"));
            if (wanted.multiLine)
                flags |= ff_tx_multiline;
            if (wanted.comb)
                flags |= ff_tx_comb;
            if (wanted.maxLength > 0)
                field.replaceKey("/MaxLen", Object::newInteger(wanted.maxLength));
            if (!wanted.value.isEmpty())
                field.replaceKey("/V", text(wanted.value));
            break;
        case FieldSpec::Kind::checkBox:
            field.replaceKey("/FT", Object::newName("/Btn"));
            // A check box's value is a name: the on state, /Yes by default, or /Off.
            field.replaceKey("/V", wanted.checked ? name(wanted.onState) : Object::newName("/Off"));
            break;
        case FieldSpec::Kind::combo:
        case FieldSpec::Kind::listBox:
            field.replaceKey("/FT", Object::newName("/Ch"));
            if (wanted.kind == FieldSpec::Kind::combo)
                flags |= ff_ch_combo;
            if (wanted.editable)
                flags |= ff_ch_edit;
            if (wanted.multiSelect)
                flags |= ff_ch_multi_select;
            field.replaceKey("/Opt", choiceItems(wanted.options));
            if (!wanted.value.isEmpty())
                field.replaceKey("/V", text(wanted.value));
            break;
        case FieldSpec::Kind::radio:
            field.replaceKey("/FT", Object::newName("/Btn"));
            // Radio groups always get no-toggle-off as well, so once a choice is on, clicking it
            // again does not turn the group off.
            flags |= ff_btn_radio | ff_btn_no_toggle_off;
            field.replaceKey(
                "/V", wanted.value.isEmpty() ? Object::newName("/Off") : name(wanted.value));
            break;
        case FieldSpec::Kind::pushButton:
            field.replaceKey("/FT", Object::newName("/Btn"));
            flags |= ff_btn_pushbutton;
            break;
        case FieldSpec::Kind::signature:
            field.replaceKey("/FT", Object::newName("/Sig"));
            break;
        }
        if (flags != 0)
            field.replaceKey("/Ff", Object::newInteger(flags));
        // Made indirect before the widgets so each kid's /Parent can point at it.
        field = _pdf.makeIndirectObject(field);

        // Radio groups always get two widgets, choice1 and choice2; a field on several pages gets
        // one per page and ignores widgets; otherwise widgets is used. onPages({0, 2}) gives two
        // kids, on page 0 and page 2.
        const int widgetCount = wanted.kind == FieldSpec::Kind::radio ? 2
            : wanted.pages.size() > 1                                 ? int(wanted.pages.size())
                                                                      : wanted.widgets;
        // With a single page entry that page serves every widget.
        const auto pageOf = [&](int widget) {
            return wanted.pages.size() > 1 ? wanted.pages.at(widget) : wanted.pages.value(0);
        };
        // A single widget is merged into the field dictionary itself instead of becoming a kid.
        if (widgetCount == 1) {
            makeWidget(field, wanted, 0, pageOf(0));
        } else {
            auto kids = Object::newArray();
            for (int i = 0; i < widgetCount; ++i) {
                auto widget = _pdf.makeIndirectObject(Object::newDictionary());
                widget.replaceKey("/Parent", field);
                // With one page listed, i % 1 is 0 and every kid lands on that page; with several,
                // widgetCount equals the list's length and the modulo changes nothing.
                makeWidget(widget, wanted, i, pageOf(i % int(wanted.pages.size())));
                kids.appendItem(widget);
            }
            field.replaceKey("/Kids", kids);
        }
        attach(field, wanted.parent);
    }

    QByteArray write() { return savedBytes(_pdf); }

private:
    // An option "b|Blue" becomes the pair [(b) (Blue)] of export value and display text; anything
    // without exactly one bar, such as "a|b|c", stays a single string.
    static Object choiceItems(const QStringList &options)
    {
        auto items = Object::newArray();
        for (const auto &option : options) {
            const auto parts = option.split(QLatin1Char('|'));
            if (parts.size() == 2)
                items.appendItem(Object::newArray({text(parts[0]), text(parts[1])}));
            else
                items.appendItem(text(option));
        }
        return items;
    }

    // Wraps content as a form XObject with the given box; only dingbat looks get the shared fonts
    // as resources, and not even those when bareDingbats is set.
    Object formXObject(const std::string &content, double width, double height, bool dingbats)
    {
        auto stream = _pdf.newStream(content);
        auto dict = Object::parse("<< /Type /XObject /Subtype /Form >>");
        dict.replaceKey("/BBox", rectangle(0, 0, width, height));
        if (dingbats && !_bareDingbats) {
            auto resources = Object::newDictionary();
            resources.replaceKey("/Font", _fonts);
            dict.replaceKey("/Resources", resources);
        }
        stream.replaceDict(dict);
        return stream;
    }

    // Check boxes and radio buttons get a drawn "on" look and a bordered "off" look.
    Object stateAppearances(const QString &onState, double size)
    {
        // The border is stroked half a point inside so a 1-point line fits the box: for size 20 it
        // is a 19 by 19 rectangle at 0.5 0.5.
        const std::string border = "q 0.4 G 1 w 0.5 0.5 " + std::to_string(size - 1) + " "
            + std::to_string(size - 1) + " re S Q\n";
        auto states = Object::newDictionary();
        // The on look draws a ZapfDingbats glyph over the border; the off look is the border alone
        // and so needs no fonts.
        states.replaceKey("/" + onState.toStdString(),
            formXObject(border + "q 0 g BT /ZaDb 14 Tf 3 5 Td (4) Tj ET Q\n", size, size, true));
        states.replaceKey("/Off", formXObject(border, size, size, false));
        auto appearances = Object::newDictionary();
        appearances.replaceKey("/N", states);
        return appearances;
    }

    void addPage(int index)
    {
        auto resources = Object::newDictionary();
        // Without dingbats among the page's fonts, a look that names /ZaDb finds it nowhere.
        auto fonts = _fonts;
        if (_bareDingbats) {
            fonts = Object::newDictionary();
            fonts.replaceKey("/Helv", _fonts.getKey("/Helv"));
        }
        resources.replaceKey("/Font", fonts);
        // 612 by 792 points is US Letter.
        auto page = Object::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
        page.replaceKey("/Resources", resources);
        // Index 0 reads "Generated form"; index 2 reads "Generated form, page 3".
        const std::string line = index == 0 ? std::string("Generated form")
                                            : "Generated form, page " + std::to_string(index + 1);
        page.replaceKey(
            "/Contents", _pdf.newStream("BT /Helv 18 Tf 72 740 Td (" + line + ") Tj ET\n"));
        page = _pdf.makeIndirectObject(page);
        _pdf.addPage(page, false);
        // Every page starts with an empty /Annots, which makeWidget and place later append to
        // through the handle kept in _pages.
        page.replaceKey("/Annots", Object::newArray());
        _pages.push_back(page);
        // _widgetRows runs parallel to _pages, one count of used rows per page.
        _widgetRows.push_back(0);
    }

    void makeWidget(Object widget, const FieldSpec &wanted, int index, int pageIndex)
    {
        // An out-of-range page index is clamped: page 5 on a two-page form lands on the last page,
        // a negative one on the first.
        const size_t page = size_t(std::clamp(pageIndex, 0, int(_pages.size()) - 1));
        const double width = isSquare(wanted.kind) ? rowHeight : wideWidth;
        const int rows = (wanted.multiLine || wanted.kind == FieldSpec::Kind::listBox) ? 2 : 1;
        const double height = rowStep * (rows - 1) + rowHeight;
        // Each widget sits below the rows already used on its page: on an empty page a one-row
        // widget spans y 680 to 700; a two-row one after it is 50 tall, spans 620 to 670, and
        // leaves three rows used.
        const double y = top - rowStep * _widgetRows[page] - height;
        _widgetRows[page] += rows;
        widget.replaceKey("/Type", Object::newName("/Annot"));
        widget.replaceKey("/Subtype", Object::newName("/Widget"));
        widget.replaceKey("/Rect", rectangle(left, y, width, height));
        // an_print sets only the Print flag, so the widget shows and prints.
        widget.replaceKey("/F", Object::newInteger(an_print));
        widget.replaceKey("/P", _pages[page]);
        // Only check boxes, radio buttons and push buttons get appearance streams here; text and
        // choice widgets get none.
        if (wanted.kind == FieldSpec::Kind::checkBox) {
            widget.replaceKey("/AP", stateAppearances(wanted.onState, rowHeight));
            widget.replaceKey(
                "/AS", wanted.checked ? name(wanted.onState) : Object::newName("/Off"));
        } else if (wanted.kind == FieldSpec::Kind::radio) {
            // Each radio widget has its own on state, choice1 or choice2, and is on only when the
            // field's value names it.
            const QString choice = QStringLiteral("choice%1").arg(index + 1);
            widget.replaceKey("/AP", stateAppearances(choice, rowHeight));
            widget.replaceKey("/AS", name(wanted.value == choice ? choice : QStringLiteral("Off")));
        } else if (wanted.kind == FieldSpec::Kind::pushButton) {
            auto appearances = Object::newDictionary();
            appearances.replaceKey(
                "/N", formXObject("q 0.8 g 0 0 200 20 re f Q\n", wideWidth, rowHeight, false));
            widget.replaceKey("/AP", appearances);
        }
        _pages[page].getKey("/Annots").appendItem(widget);
    }

    // Fields without a parent go straight under /Fields. A named parent is made on first use,
    // added to /Fields and kept in _parents, so later fields naming it become further kids of the
    // same object, in the order they were added.
    void attach(Object field, const QString &parentName)
    {
        if (parentName.isEmpty()) {
            _fields.appendItem(field);
            return;
        }
        auto found = _parents.find(parentName);
        if (found == _parents.end()) {
            auto parent = Object::newDictionary();
            parent.replaceKey("/T", text(parentName));
            parent.replaceKey("/Kids", Object::newArray());
            parent = _pdf.makeIndirectObject(parent);
            _fields.appendItem(parent);
            found = _parents.emplace(parentName, parent).first;
        }
        field.replaceKey("/Parent", found->second);
        found->second.getKey("/Kids").appendItem(field);
    }

    void addOtherAnnotations()
    {
        // Three non-widget annotations on the first page: a yellow highlight with its own
        // appearance, a text note and a URI link.
        auto highlight = Object::parse("<< /Type /Annot /Subtype /Highlight /Rect [70 735 250 760]"
                                       " /QuadPoints [70 760 250 760 70 735 250 735]"
                                       " /C [1 1 0] /F 4 /Contents (Marked) >>");
        auto look = Object::newDictionary();
        look.replaceKey("/N", formXObject("q 1 1 0 rg 0 0 180 25 re f Q\n", 180, 25, false));
        highlight.replaceKey("/AP", look);
        auto note = Object::parse("<< /Type /Annot /Subtype /Text /Rect [400 740 420 760]"
                                  " /Contents (A note) /F 4 >>");
        auto link
            = Object::parse("<< /Type /Annot /Subtype /Link /Rect [300 735 380 760]"
                            " /Border [0 0 0] /A << /S /URI /URI (https://example.org) >> >>");
        for (auto annotation : {highlight, note, link})
            place(annotation);
    }

    void addNotesAndLink()
    {
        // The note, popup and reply refer to one another, which needs each to be indirect first,
        // as place returns them.
        auto note = place(Object::parse("<< /Type /Annot /Subtype /Text /Rect [450 740 470 760]"
                                        " /Contents (Check the total) /T (Ada) /F 4 >>"));
        auto popup = place(Object::parse("<< /Type /Annot /Subtype /Popup"
                                         " /Rect [470 640 590 740] /Open false >>"));
        note.replaceKey("/Popup", popup);
        popup.replaceKey("/Parent", note);
        auto reply = place(Object::parse("<< /Type /Annot /Subtype /Text /Rect [450 710 470 730]"
                                         " /Contents (Done) /T (Grace) /F 4 >>"));
        reply.replaceKey("/IRT", note);
        auto link = Object::parse("<< /Type /Annot /Subtype /Link /Rect [300 700 380 720]"
                                  " /Border [0 0 0] >>");
        // The link goes to the last page shown whole (/Fit); on a one-page form that is the first
        // page.
        link.replaceKey("/Dest", Object::newArray({_pages.back(), Object::newName("/Fit")}));
        place(link);
    }

    // Adds an annotation to the first page; returns it, indirect.
    Object place(Object annotation)
    {
        annotation.replaceKey("/P", _pages.front());
        annotation = _pdf.makeIndirectObject(annotation);
        _pages.front().getKey("/Annots").appendItem(annotation);
        return annotation;
    }

    QPDF _pdf;
    std::vector<Object> _pages;
    std::vector<int> _widgetRows; // widgets on each page so far
    // The /Fields array, the same object that the /AcroForm holds, so appending here changes the
    // form.
    Object _fields;
    Object _fonts;
    // Parent fields by partial name, so each parent is made only once.
    std::map<QString, Object> _parents;
    bool _bareDingbats = false;
};

} // namespace

// Text is the default kind, so only the name and value need setting.
FieldSpec FieldSpec::text(const QString &name, const QString &value)
{
    FieldSpec wanted;
    wanted.name = name;
    wanted.value = value;
    return wanted;
}

FieldSpec FieldSpec::checkBox(const QString &name, bool checked, const QString &onState)
{
    FieldSpec wanted;
    wanted.kind = Kind::checkBox;
    wanted.name = name;
    wanted.checked = checked;
    wanted.onState = onState;
    return wanted;
}

FieldSpec FieldSpec::combo(const QString &name, const QStringList &options, const QString &value)
{
    FieldSpec wanted;
    wanted.kind = Kind::combo;
    wanted.name = name;
    wanted.options = options;
    wanted.value = value;
    return wanted;
}

FieldSpec FieldSpec::listBox(const QString &name, const QStringList &options)
{
    // Built as a combo without a value and then switched; add sets the combo flag only for the
    // combo kind.
    FieldSpec wanted = combo(name, options);
    wanted.kind = Kind::listBox;
    return wanted;
}

// Shared by the makers that need only a kind and a name.
static FieldSpec ofKind(FieldSpec::Kind kind, const QString &name)
{
    FieldSpec wanted;
    wanted.kind = kind;
    wanted.name = name;
    return wanted;
}

FieldSpec FieldSpec::radio(const QString &name, const QString &selected)
{
    FieldSpec wanted = ofKind(Kind::radio, name);
    wanted.value = selected;
    return wanted;
}

FieldSpec FieldSpec::pushButton(const QString &name)
{
    return ofKind(Kind::pushButton, name);
}

FieldSpec FieldSpec::signature(const QString &name)
{
    return ofKind(Kind::signature, name);
}

// Each with or as method returns an adjusted copy and leaves the original alone, so calls chain
// from one maker.
FieldSpec FieldSpec::withParent(const QString &parentName) const
{
    FieldSpec copy = *this;
    copy.parent = parentName;
    return copy;
}

FieldSpec FieldSpec::asReadOnly() const
{
    FieldSpec copy = *this;
    copy.readOnly = true;
    return copy;
}

FieldSpec FieldSpec::asMultiLine() const
{
    FieldSpec copy = *this;
    copy.multiLine = true;
    return copy;
}

FieldSpec FieldSpec::withMaxLength(int length, bool comb) const
{
    FieldSpec copy = *this;
    copy.maxLength = length;
    copy.comb = comb;
    return copy;
}

FieldSpec FieldSpec::asEditable() const
{
    FieldSpec copy = *this;
    copy.editable = true;
    return copy;
}

FieldSpec FieldSpec::asMultiSelect() const
{
    FieldSpec copy = *this;
    copy.multiSelect = true;
    return copy;
}

FieldSpec FieldSpec::withWidgets(int count) const
{
    FieldSpec copy = *this;
    copy.widgets = count;
    return copy;
}

FieldSpec FieldSpec::onPage(int page) const
{
    FieldSpec copy = *this;
    // A one-element list: all of the field's widgets go on that page.
    copy.pages = {page};
    return copy;
}

FieldSpec FieldSpec::onPages(const QList<int> &pages) const
{
    FieldSpec copy = *this;
    copy.pages = pages;
    return copy;
}

// Loads the PDF, gives the root an /AcroForm with empty /Fields when it has no dictionary there,
// adds the entries asked for, and saves it again.
QByteArray withFormScripts(const QByteArray &pdf, const FormScriptsSpec &scripts)
{
    QPDF qpdf;
    qpdf.processMemoryFile("form", pdf.constData(), size_t(pdf.size()));
    QPDFObjectHandle root = qpdf.getRoot();
    if (!root.getKey("/AcroForm").isDictionary())
        root.replaceKey("/AcroForm", QPDFObjectHandle::parse("<< /Fields [] >>"));
    QPDFObjectHandle form = root.getKey("/AcroForm");
    if (scripts.xfa) {
        form.replaceKey("/XFA",
            QPDFObjectHandle::newArray({QPDFObjectHandle::newString("template"),
                qpdf.newStream(std::string(
                    "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\"/>"))}));
    }
    QPDFObjectHandle fields = form.getKey("/Fields");
    // The first top-level field, or null when /Fields is missing or empty; /CO then holds a null
    // and no calculate action is added.
    QPDFObjectHandle first = fields.isArray() && fields.getArrayNItems() > 0
        ? fields.getArrayItem(0)
        : QPDFObjectHandle::newNull();
    if (scripts.calculationOrder)
        form.replaceKey("/CO", QPDFObjectHandle::newArray({first}));
    if (scripts.calculateAction && first.isDictionary()) {
        first.replaceKey(
            "/AA", QPDFObjectHandle::parse("<< /C << /S /JavaScript /JS (event.value = 3;) >> >>"));
    }
    return savedBytes(qpdf);
}

QByteArray makeForm(const QList<FieldSpec> &fields, const FormOptions &options)
{
    FormBuilder builder(options);
    for (const auto &field : fields)
        builder.add(field);
    return builder.write();
}

QRect widgetPixels(const QByteArray &pdf, const QString &fieldName, int dpi, int widgetIndex)
{
    QPDF document;
    document.setSuppressWarnings(true);
    document.processMemoryFile("form", pdf.constData(), size_t(pdf.size()));
    QPDFAcroFormDocumentHelper form(document);
    // A radio button's widget may count as a field of its own, of its group's name.
    std::vector<QPDFAnnotationObjectHelper> widgets;
    // Collects the widgets of every field whose fully qualified name matches, in field order, so
    // widgetIndex counts across all of them.
    for (auto &field : form.getFormFields()) {
        if (QString::fromStdString(field.getFullyQualifiedName()) != fieldName)
            continue;
        for (auto &widget : form.getAnnotationsForField(field))
            widgets.push_back(widget);
    }
    {
        if (widgetIndex >= 0 && size_t(widgetIndex) < widgets.size()) {
            auto widget = widgets[size_t(widgetIndex)];
            auto page = widget.getObjectHandle().getKey("/P");
            // A widget without a /P page is measured against the first page's media box.
            if (!page.isDictionary())
                page = document.getAllPages().front();
            const auto box = QPDFPageObjectHelper(page).getMediaBox().getArrayAsRectangle();
            const auto rect = widget.getRect();
            // PDF space starts bottom left in points; pixels start top left at dpi/72 per point.
            // At 144 dpi on a 792-point page, a widget over x 100 to 300, y 680 to 700 gives left
            // 200, right 600, top 184, bottom 224.
            const double scale = dpi / 72.0;
            return QRectF(QPointF((rect.llx - box.llx) * scale, (box.ury - rect.ury) * scale),
                QPointF((rect.urx - box.llx) * scale, (box.ury - rect.lly) * scale))
                .toAlignedRect();
        }
    }
    // A negative or too large index, or no matching field, gives an empty QRect.
    return {};
}

} // namespace papyrion::test
