#include "pdf/form_fields.h"

#include "pdf/pdf_logging.h"
#include "pdf/pdf_number.h"

#include <qpdf/Constants.h>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <set>

namespace papyrion {

namespace {

// Field trees deeper than this are hostile, not forms.
constexpr int maximumFieldDepth = 32;
// Used when a text or choice field has no default appearance at all.
constexpr char fallbackAppearance[] = "/Helv 0 Tf 0 g";

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

bool looksLikeWidget(QPDFObjectHandle node)
{
    return node.isDictionary()
        && (node.getKey("/Subtype").isNameAndEquals("/Widget") || node.hasKey("/Rect"));
}

// A child that is a field of its own rather than a bare widget of its parent.
bool isFieldNode(QPDFObjectHandle node)
{
    return node.isDictionary() && (node.hasKey("/T") || node.getKey("/Kids").isArray());
}

FormFieldKind kindOf(QPDFFormFieldObjectHelper &helper)
{
    const std::string type = helper.getFieldType();
    if (type == "/Tx")
        return FormFieldKind::text;
    if (type == "/Btn")
        return helper.isCheckbox() ? FormFieldKind::checkBox : FormFieldKind::other;
    if (type == "/Ch")
        return (helper.getFlags() & ff_ch_combo) ? FormFieldKind::combo : FormFieldKind::listBox;
    return FormFieldKind::other;
}

class FieldWalker
{
public:
    void walk(QPDFObjectHandle node, int depth)
    {
        if (!node.isDictionary() || depth > maximumFieldDepth)
            return;
        if (node.isIndirect() && !_visited.insert(node.getObjGen()).second)
            return;
        auto kids = node.getKey("/Kids");
        std::vector<QPDFObjectHandle> widgets;
        if (kids.isArray()) {
            const auto items = kids.getArrayAsVector();
            if (std::any_of(items.begin(), items.end(), isFieldNode)) {
                for (const auto &kid : items) {
                    if (isFieldNode(kid))
                        walk(kid, depth + 1);
                }
                return;
            }
            std::copy_if(items.begin(), items.end(), std::back_inserter(widgets), looksLikeWidget);
        }
        if (widgets.empty() && looksLikeWidget(node))
            widgets.push_back(node);

        QPDFFormFieldObjectHelper helper(node);
        FormField field;
        field.node = node;
        field.widgets = std::move(widgets);
        field.name = fromUtf8(helper.getFullyQualifiedName());
        field.kind = kindOf(helper);
        field.readOnly = (helper.getFlags() & ff_all_read_only) != 0;
        fields.push_back(std::move(field));
    }

    std::vector<FormField> fields;

private:
    std::set<QPDFObjGen> _visited;
};

// The widget's name for its "on" state: the first appearance state other than /Off.
std::string onStateOf(QPDFObjectHandle widget)
{
    auto appearances = widget.getKey("/AP");
    if (!appearances.isDictionary())
        return {};
    for (const char *which : {"/N", "/D"}) {
        auto states = appearances.getKey(which);
        if (!states.isDictionary())
            continue;
        for (const auto &key : states.getKeys()) {
            if (key != "/Off")
                return key;
        }
    }
    return {};
}

QPDFObjectHandle zapfDingbats()
{
    return QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
}

// A form XObject that draws the widget's caption glyph (/MK /CA, a check mark by default) in
// ZapfDingbats, centred in the widget's rectangle. Null when the widget has no area.
QPDFObjectHandle drawnCheckMark(QPDF &qpdf, QPDFObjectHandle widget)
{
    const auto rect = QPDFAnnotationObjectHelper(widget).getRect();
    const double width = std::fabs(rect.urx - rect.llx);
    const double height = std::fabs(rect.ury - rect.lly);
    if (!(width > 0 && height > 0))
        return QPDFObjectHandle::newNull();
    std::string glyph = "4"; // ✔ in ZapfDingbats
    auto look = widget.getKey("/MK");
    if (look.isDictionary() && look.getKey("/CA").isString()
        && !look.getKey("/CA").getStringValue().empty())
        glyph = look.getKey("/CA").getStringValue().substr(0, 1);
    const double size = std::min(width, height) * 0.8;
    // The dingbats used for check boxes are about 0.75 to 0.8 em wide and 0.7 em tall.
    const double x = (width - 0.78 * size) / 2;
    const double y = (height - 0.7 * size) / 2;
    const std::string content = "q BT 0 g /ZaDb " + pdfNumber(size).toStdString() + " Tf "
        + pdfNumber(x).toStdString() + " " + pdfNumber(y).toStdString() + " Td "
        + QPDFObjectHandle::newString(glyph).unparse() + " Tj ET Q\n";
    auto stream = QPDFObjectHandle::newStream(&qpdf, content);
    auto dict = QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form >>");
    dict.replaceKey("/BBox",
        QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, width, height)));
    auto fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/ZaDb", zapfDingbats());
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    dict.replaceKey("/Resources", resources);
    stream.replaceDict(dict);
    return stream;
}

// True when the stream holds the "/Tx BMC … EMC" section that qpdf rewrites in place.
bool hasTextSection(QPDFObjectHandle stream)
{
    try {
        const auto data = stream.getStreamData(qpdf_dl_generalized);
        const std::string_view text(
            reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
        for (auto at = text.find("/Tx"); at != std::string_view::npos;
             at = text.find("/Tx", at + 3)) {
            auto next = text.find_first_not_of(" \t\r\n\f", at + 3);
            if (next != std::string_view::npos && text.substr(next, 3) == "BMC")
                return true;
        }
    } catch (const std::exception &error) {
        // An unreadable stream is as good as none.
        qCDebug(lcPdf) << "Unreadable field appearance taken as having no text:" << error.what();
    }
    return false;
}

// Removes an appearance that qpdf could only add to, so a fresh one is drawn instead of the new
// value being painted over the old.
void dropForeignTextAppearance(QPDFObjectHandle widget)
{
    auto appearances = widget.getKey("/AP");
    if (!appearances.isDictionary())
        return;
    auto normal = appearances.getKey("/N");
    if (normal.isNull() || (normal.isStream() && hasTextSection(normal)))
        return;
    for (const char *which : {"/N", "/D", "/R"})
        appearances.removeKey(which);
}

bool needsTextAppearance(const FormField &field)
{
    return field.kind == FormFieldKind::text || field.kind == FormFieldKind::combo
        || field.kind == FormFieldKind::listBox;
}

// Gives the form a default appearance (Helvetica, automatic size, black) when a field to be drawn
// has none, as text cannot be drawn without a font.
void ensureDefaultAppearance(QPDF &qpdf, const std::vector<FormField> &fields)
{
    const bool missing = std::any_of(fields.begin(), fields.end(), [](const FormField &field) {
        return needsTextAppearance(field)
            && QPDFFormFieldObjectHelper(field.node).getDefaultAppearance().empty();
    });
    auto form = qpdf.getRoot().getKey("/AcroForm");
    if (!missing || !form.isDictionary())
        return;
    form.replaceKey("/DA", QPDFObjectHandle::newString(fallbackAppearance));
    auto resources = form.getKey("/DR");
    if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        form.replaceKey("/DR", resources);
    }
    auto fonts = resources.getKey("/Font");
    if (!fonts.isDictionary()) {
        fonts = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
    }
    if (!fonts.hasKey("/Helv"))
        fonts.replaceKey("/Helv",
            QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
                                    " /Encoding /WinAnsiEncoding >>"));
}

// Lets a widget's appearance use the form's default resources (fonts named only there).
void mergeDefaultResources(QPDFObjectHandle appearance, QPDFObjectHandle defaults)
{
    if (!defaults.isDictionary())
        return;
    auto dict = appearance.getDict();
    auto resources = dict.getKey("/Resources");
    if (!resources.isDictionary()) {
        dict.replaceKey("/Resources", defaults.shallowCopy());
        return;
    }
    if (resources.isIndirect()) {
        resources = resources.shallowCopy();
        dict.replaceKey("/Resources", resources);
    }
    resources.mergeResources(defaults);
}

// Draws a text or choice widget's look from the field's value with qpdf. A combo box shows the
// display text of its chosen item, not the export value stored in /V.
void drawTextAppearance(FormField &field, QPDFObjectHandle widget)
{
    QPDFFormFieldObjectHelper helper(field.node);
    QPDFAnnotationObjectHelper annotation(widget);
    if (field.kind != FormFieldKind::combo) {
        helper.generateAppearance(annotation);
        return;
    }
    auto stored = field.node.getKey("/V");
    const QString value = choiceValue(field);
    QString shown = value;
    for (const auto &option : choiceOptions(field)) {
        if (option.exportValue == value) {
            shown = option.display;
            break;
        }
    }
    if (shown == value) {
        helper.generateAppearance(annotation);
        return;
    }
    // qpdf takes the text to draw from /V when the look is generated; put the value back after.
    field.node.replaceKey("/V", QPDFObjectHandle::newUnicodeString(shown.toStdString()));
    helper.generateAppearance(annotation);
    if (stored.isNull())
        field.node.removeKey("/V");
    else
        field.node.replaceKey("/V", stored);
}

int pageRotation(QPDFPageObjectHelper &page)
{
    auto rotate = page.getAttribute("/Rotate", false);
    return rotate.isInteger() ? rotate.getIntValueAsInt() : 0;
}

void flattenWidgetsOnPage(QPDF &qpdf, QPDFPageObjectHelper &page, QPDFObjectHandle defaults)
{
    auto annotations = page.getAnnotations();
    if (std::none_of(annotations.begin(), annotations.end(),
            [](auto &annotation) { return annotation.getSubtype() == "/Widget"; }))
        return;
    auto pageObject = page.getObjectHandle();
    auto resources = page.getAttribute("/Resources", true);
    if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        pageObject.replaceKey("/Resources", resources);
    }
    const int rotation = pageRotation(page);
    std::set<std::string> names = resources.getResourceNames();
    int suffix = 1;
    std::string drawing;
    std::vector<QPDFObjectHandle> kept;
    for (auto &annotation : annotations) {
        if (annotation.getSubtype() != "/Widget") {
            kept.push_back(annotation.getObjectHandle());
            continue;
        }
        auto appearance = annotation.getAppearanceStream("/N");
        if (!appearance.isStream())
            continue; // nothing to draw, e.g. an unchecked box without an "off" look
        mergeDefaultResources(appearance, defaults);
        const std::string name = resources.getUniqueResourceName("/Fxo", suffix, &names);
        const std::string content = annotation.getPageContentForAppearance(name, rotation);
        if (content.empty())
            continue; // hidden or invisible
        if (!resources.getKey("/XObject").isDictionary())
            resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
        resources.getKey("/XObject").replaceKey(name, appearance);
        names.insert(name);
        drawing += content;
    }
    if (kept.empty())
        pageObject.removeKey("/Annots");
    else
        pageObject.replaceKey("/Annots", QPDFObjectHandle::newArray(kept));
    if (!drawing.empty()) {
        page.addPageContents(QPDFObjectHandle::newStream(&qpdf, "q\n"), true);
        page.addPageContents(QPDFObjectHandle::newStream(&qpdf, "\nQ\n" + drawing), false);
    }
}

} // namespace

std::vector<FormField> formFields(QPDF &qpdf)
{
    auto form = qpdf.getRoot().getKey("/AcroForm");
    if (!form.isDictionary() || !form.getKey("/Fields").isArray())
        return {};
    FieldWalker walker;
    for (const auto &field : form.getKey("/Fields").getArrayAsVector())
        walker.walk(field, 0);
    return std::move(walker.fields);
}

QString textValue(const FormField &field)
{
    return fromUtf8(QPDFFormFieldObjectHelper(field.node).getValueAsString());
}

void setTextValue(FormField &field, const QString &text)
{
    QPDFFormFieldObjectHelper(field.node).setV(text.toStdString(), false);
}

bool isChecked(const FormField &field)
{
    auto value = QPDFFormFieldObjectHelper(field.node).getValue();
    if (value.isName())
        return value.getName() != "/Off";
    if (!field.widgets.empty()) {
        auto state = QPDFObjectHandle(field.widgets.front()).getKey("/AS");
        if (state.isName())
            return state.getName() != "/Off";
    }
    return false;
}

void setChecked(FormField &field, bool checked)
{
    auto current = QPDFFormFieldObjectHelper(field.node).getValue();
    const std::string fallbackOn
        = (current.isName() && current.getName() != "/Off") ? current.getName() : "/Yes";
    std::string value = "/Off";
    for (auto &widget : field.widgets) {
        std::string on = onStateOf(widget);
        if (on.empty())
            on = fallbackOn;
        if (checked && value == "/Off")
            value = on;
        widget.replaceKey("/AS", QPDFObjectHandle::newName(checked ? on : "/Off"));
    }
    if (checked && value == "/Off")
        value = fallbackOn;
    field.node.replaceKey("/V", QPDFObjectHandle::newName(value));
    if (checked)
        ensureCheckedAppearances(field);
}

void ensureCheckedAppearances(FormField &field)
{
    for (auto &widget : field.widgets) {
        auto state = widget.getKey("/AS");
        if (!state.isName() || state.getName() == "/Off")
            continue;
        auto appearances = widget.getKey("/AP");
        if (!appearances.isDictionary()) {
            appearances = QPDFObjectHandle::newDictionary();
            widget.replaceKey("/AP", appearances);
        }
        auto normal = appearances.getKey("/N");
        if (normal.isStream())
            continue; // one look for every state: nothing to add
        if (!normal.isDictionary()) {
            normal = QPDFObjectHandle::newDictionary();
            appearances.replaceKey("/N", normal);
        }
        if (normal.getKey(state.getName()).isStream())
            continue;
        auto mark = drawnCheckMark(*widget.getOwningQPDF(), widget);
        if (!mark.isNull())
            normal.replaceKey(state.getName(), mark);
    }
}

std::vector<ChoiceOption> choiceOptions(const FormField &field)
{
    std::vector<ChoiceOption> options;
    auto items = QPDFFormFieldObjectHelper(field.node).getInheritableFieldValue("/Opt");
    if (!items.isArray())
        return options;
    for (auto item : items.getArrayAsVector()) {
        if (item.isString()) {
            const QString text = fromUtf8(item.getUTF8Value());
            options.push_back({text, text});
        } else if (item.isArray() && item.getArrayNItems() >= 1
            && item.getArrayItem(0).isString()) {
            const QString exported = fromUtf8(item.getArrayItem(0).getUTF8Value());
            auto shown = item.getArrayItem(1);
            options.push_back(
                {exported, shown.isString() ? fromUtf8(shown.getUTF8Value()) : exported});
        }
    }
    return options;
}

QString choiceValue(const FormField &field)
{
    auto value = QPDFFormFieldObjectHelper(field.node).getValue();
    if (value.isArray() && value.getArrayNItems() > 0)
        value = value.getArrayItem(0);
    return value.isString() ? fromUtf8(value.getUTF8Value()) : QString();
}

void setChoiceValue(FormField &field, const QString &exportValue)
{
    QPDFFormFieldObjectHelper(field.node).setV(exportValue.toStdString(), false);
    field.node.removeKey("/I"); // the old selected indexes would contradict the new value
}

void updateAppearances(QPDF &qpdf, std::vector<FormField> &fields, std::vector<FormField> &changed)
{
    QPDFAcroFormDocumentHelper form(qpdf);
    const bool redrawEverything = form.getNeedAppearances();
    auto &redraw = redrawEverything ? fields : changed;
    ensureDefaultAppearance(qpdf, redraw);
    for (auto &field : redraw) {
        if (needsTextAppearance(field)) {
            for (auto &widget : field.widgets) {
                dropForeignTextAppearance(widget);
                drawTextAppearance(field, widget);
            }
        } else if (field.kind == FormFieldKind::checkBox) {
            setChecked(field, isChecked(field)); // brings every widget's state in line
        }
    }
    if (redrawEverything)
        form.setNeedAppearances(false); // the looks are current: viewers need not redraw them
}

void drawMissingAppearances(QPDF &qpdf, std::vector<FormField> &fields)
{
    std::vector<FormField> missing;
    for (auto &field : fields) {
        if (field.kind == FormFieldKind::checkBox && isChecked(field))
            ensureCheckedAppearances(field);
        if (!needsTextAppearance(field))
            continue;
        const bool drawn = std::all_of(field.widgets.begin(), field.widgets.end(), [](auto widget) {
            auto appearances = widget.getKey("/AP");
            return appearances.isDictionary() && appearances.getKey("/N").isStream();
        });
        if (!drawn)
            missing.push_back(field);
    }
    ensureDefaultAppearance(qpdf, missing);
    for (auto &field : missing) {
        for (auto &widget : field.widgets) {
            dropForeignTextAppearance(widget);
            drawTextAppearance(field, widget);
        }
    }
}

void flattenFormFields(QPDF &qpdf)
{
    auto form = qpdf.getRoot().getKey("/AcroForm");
    auto defaults = form.isDictionary() ? form.getKey("/DR") : QPDFObjectHandle::newNull();
    for (auto &page : QPDFPageDocumentHelper(qpdf).getAllPages())
        flattenWidgetsOnPage(qpdf, page, defaults);
    qpdf.getRoot().removeKey("/AcroForm");
}

} // namespace papyrion
