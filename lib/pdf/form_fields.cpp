/*
 * Reads a PDF's interactive form into FormField records by walking /AcroForm /Fields, and reads
 * and writes field values through qpdf's field helper. Check boxes and radio groups keep /V on the
 * field and /AS on each widget in step, and gain a ZapfDingbats mark where a checked state has no
 * look. Text and choice widgets get their looks from drawFieldAppearance, and the embedded fonts
 * are written once all drawing is done. flattenFormFields then paints each widget's normal
 * appearance into its page's content and drops the form. widgetPlaces orders widgets by page and
 * tab order.
 */
#include "pdf/form_fields.h"

#include "pdf/document_fonts.h"
#include "pdf/field_appearance.h"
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
    // QString::fromStdString reads the bytes as UTF-8.
    return QString::fromStdString(text);
}

bool looksLikeWidget(QPDFObjectHandle node)
{
    // A /Rect is enough, so widget dictionaries that lack /Subtype still count.
    return node.isDictionary()
        && (node.getKey("/Subtype").isNameAndEquals("/Widget") || node.hasKey("/Rect"));
}

// A child that is a field of its own rather than a bare widget of its parent.
bool isFieldNode(QPDFObjectHandle node)
{
    // Anything else under /Kids is treated as a bare widget of its parent.
    return node.isDictionary() && (node.hasKey("/T") || node.getKey("/Kids").isArray());
}

FormFieldKind kindOf(QPDFFormFieldObjectHelper &helper)
{
    // getFieldType resolves an inherited /FT; a missing or unknown type falls through to other.
    const std::string type = helper.getFieldType();
    if (type == "/Tx")
        return FormFieldKind::text;
    if (type == "/Btn") {
        if (helper.isCheckbox())
            return FormFieldKind::checkBox;
        return helper.isRadioButton() ? FormFieldKind::radio : FormFieldKind::pushButton;
    }
    if (type == "/Ch")
        return (helper.getFlags() & ff_ch_combo) ? FormFieldKind::combo : FormFieldKind::listBox;
    if (type == "/Sig")
        return FormFieldKind::signature;
    return FormFieldKind::other;
}

// Collects terminal fields depth-first into `fields`, following each indirect node at most once.
class FieldWalker
{
public:
    void walk(QPDFObjectHandle node, int depth)
    {
        // Depths 0 to maximumFieldDepth are walked; anything deeper or not a dictionary is
        // ignored.
        if (!node.isDictionary() || depth > maximumFieldDepth)
            return;
        // Only indirect objects can be shared, so only they are remembered; insert fails for a
        // node already seen, which stops cycles and duplicate references.
        if (node.isIndirect() && !_visited.insert(node.getObjGen()).second)
            return;
        auto kids = node.getKey("/Kids");
        std::vector<QPDFObjectHandle> widgets;
        if (kids.isArray()) {
            const auto items = kids.getArrayAsVector();
            // One field child is enough to make this node a branch: only its field kids are
            // walked, and the node itself is not recorded.
            if (std::any_of(items.begin(), items.end(), isFieldNode)) {
                for (const auto &kid : items) {
                    if (isFieldNode(kid))
                        walk(kid, depth + 1);
                }
                return;
            }
            // All kids are leaves here; those that look like widgets become the field's widgets,
            // and any others are skipped.
            std::copy_if(items.begin(), items.end(), std::back_inserter(widgets), looksLikeWidget);
        }
        // A merged field-and-widget dictionary is its own widget. A field with neither keeps an
        // empty list, which formScripts treats as not fillable.
        if (widgets.empty() && looksLikeWidget(node))
            widgets.push_back(node);

        QPDFFormFieldObjectHelper helper(node);
        FormField field;
        field.node = node;
        field.widgets = std::move(widgets);
        // The fully qualified name joins the partial names up the /Parent chain.
        field.name = fromUtf8(helper.getFullyQualifiedName());
        field.kind = kindOf(helper);
        field.flags = helper.getFlags();
        field.readOnly = (field.flags & ff_all_read_only) != 0;
        auto maxLength = helper.getInheritableFieldValue("/MaxLen");
        // A negative /MaxLen clamps to 0, the same as having none; a non-integer value leaves 0.
        if (maxLength.isInteger())
            field.maxLength = std::max(0, maxLength.getIntValueAsInt());
        fields.push_back(std::move(field));
    }

    // The terminal fields in walk order.
    std::vector<FormField> fields;

private:
    // Object ids of the indirect nodes already walked.
    std::set<QPDFObjGen> _visited;
};

// The widget's name for its "on" state: the first appearance state other than /Off.
std::string onStateOf(QPDFObjectHandle widget)
{
    // Without /AP, or with only /Off states or single-stream looks, there is no on-state and the
    // result is "".
    auto appearances = widget.getKey("/AP");
    if (!appearances.isDictionary())
        return {};
    // The normal looks are tried first, then the down looks.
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

// A form XObject that draws the widget's caption glyph (/MK /CA, else `glyph`: a check mark for
// check boxes, a dot for radio buttons) in ZapfDingbats, centred in the widget's rectangle. Null
// when the widget has no area.
QPDFObjectHandle drawnCheckMark(QPDF &qpdf, QPDFObjectHandle widget, std::string glyph)
{
    // Dimensions are taken as absolute values, so a rectangle with swapped corners still has
    // positive size.
    const auto rect = QPDFAnnotationObjectHelper(widget).getRect();
    const double width = std::fabs(rect.urx - rect.llx);
    const double height = std::fabs(rect.ury - rect.lly);
    // Written as a negated test so that NaN sizes also give null.
    if (!(width > 0 && height > 0))
        return QPDFObjectHandle::newNull();
    auto look = widget.getKey("/MK");
    if (look.isDictionary() && look.getKey("/CA").isString()
        && !look.getKey("/CA").getStringValue().empty())
        glyph = look.getKey("/CA").getStringValue().substr(0, 1);
    // Worked example: a 100 by 20 box gives size 16, x = (100 − 12.48) / 2 = 43.76 and y = (20 −
    // 11.2) / 2 = 4.4.
    const double size = std::min(width, height) * 0.8;
    // The dingbats used for check boxes are about 0.75 to 0.8 em wide and 0.7 em tall.
    const double x = (width - 0.78 * size) / 2;
    const double y = (height - 0.7 * size) / 2;
    const std::string content = "q BT 0 g /ZaDb " + pdfNumber(size).toStdString() + " Tf "
        + pdfNumber(x).toStdString() + " " + pdfNumber(y).toStdString() + " Td "
        + QPDFObjectHandle::newString(glyph).unparse() + " Tj ET Q\n";
    auto stream = QPDFObjectHandle::newStream(&qpdf, content);
    auto dict = QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form >>");
    // The bounding box starts at 0,0, so x and y are relative to the widget's lower-left corner.
    dict.replaceKey("/BBox",
        QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, width, height)));
    auto fonts = QPDFObjectHandle::newDictionary();
    // The resource name must match the /ZaDb used by Tf in the content.
    fonts.replaceKey("/ZaDb", zapfDingbats());
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    dict.replaceKey("/Resources", resources);
    stream.replaceDict(dict);
    return stream;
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
    // Only fields that are drawn from text matter; the helper finds a /DA on the field or
    // inherited from its ancestors.
    const bool missing = std::any_of(fields.begin(), fields.end(), [](const FormField &field) {
        return needsTextAppearance(field)
            && QPDFFormFieldObjectHelper(field.node).getDefaultAppearance().empty();
    });
    auto form = qpdf.getRoot().getKey("/AcroForm");
    // Nothing changes when every such field has a /DA, or when there is no /AcroForm dictionary to
    // hold one.
    if (!missing || !form.isDictionary())
        return;
    // The form-level /DA is the default that fields without their own inherit.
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
    // An existing /Helv entry is kept, so the fallback's font name resolves to whatever font the
    // form already files under that name.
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
        // A copy, so that later edits to this appearance's resources leave the form's /DR
        // unchanged.
        dict.replaceKey("/Resources", defaults.shallowCopy());
        return;
    }
    // Indirect resources may be shared by other streams; copying first keeps the merge local to
    // this appearance.
    if (resources.isIndirect()) {
        resources = resources.shallowCopy();
        dict.replaceKey("/Resources", resources);
    }
    // Adds the default resources' names that are missing; names already present keep their own
    // objects.
    resources.mergeResources(defaults);
}

int pageRotation(QPDFPageObjectHelper &page)
{
    // Passing false reads /Rotate through the page tree without copying it onto the page; a
    // non-integer value gives 0.
    auto rotate = page.getAttribute("/Rotate", false);
    return rotate.isInteger() ? rotate.getIntValueAsInt() : 0;
}

void flattenWidgetsOnPage(QPDF &qpdf, QPDFPageObjectHelper &page, QPDFObjectHandle defaults)
{
    auto annotations = page.getAnnotations();
    // Pages without widgets are left entirely untouched, including their resources.
    if (std::none_of(annotations.begin(), annotations.end(),
            [](auto &annotation) { return annotation.getSubtype() == "/Widget"; }))
        return;
    auto pageObject = page.getObjectHandle();
    // Passing true copies inherited resources onto this page, so the new XObjects do not leak into
    // other pages.
    auto resources = page.getAttribute("/Resources", true);
    if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        pageObject.replaceKey("/Resources", resources);
    }
    const int rotation = pageRotation(page);
    // Every name in use is collected so that each generated /Fxo name is new;
    // getUniqueResourceName advances `suffix`.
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
        // qpdf builds content that places the XObject named `name` over the widget's rectangle,
        // taking the page rotation into account.
        const std::string content = annotation.getPageContentForAppearance(name, rotation);
        if (content.empty())
            continue; // hidden or invisible
        if (!resources.getKey("/XObject").isDictionary())
            resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
        resources.getKey("/XObject").replaceKey(name, appearance);
        names.insert(name);
        drawing += content;
    }
    // Every widget leaves /Annots whether it was drawn or not; other annotations keep their order.
    if (kept.empty())
        pageObject.removeKey("/Annots");
    else
        pageObject.replaceKey("/Annots", QPDFObjectHandle::newArray(kept));
    if (!drawing.empty()) {
        // The page's own content is wrapped in q…Q so that graphics state it leaves behind cannot
        // shift or recolour the widgets, which are painted last, on top.
        page.addPageContents(QPDFObjectHandle::newStream(&qpdf, "q\n"), true);
        page.addPageContents(QPDFObjectHandle::newStream(&qpdf, "\nQ\n" + drawing), false);
    }
}

} // namespace

std::vector<FormField> formFields(QPDF &qpdf)
{
    auto form = qpdf.getRoot().getKey("/AcroForm");
    // No form, or /Fields that is not an array, gives an empty list.
    if (!form.isDictionary() || !form.getKey("/Fields").isArray())
        return {};
    FieldWalker walker;
    // One walker serves all top-level entries, so a field listed twice still appears once.
    for (const auto &field : form.getKey("/Fields").getArrayAsVector())
        walker.walk(field, 0);
    return std::move(walker.fields);
}

FormScripts formScripts(QPDF &qpdf)
{
    FormScripts scripts;
    auto form = qpdf.getRoot().getKey("/AcroForm");
    if (!form.isDictionary())
        return scripts;
    // Walks the field tree afresh on every call.
    const std::vector<FormField> fields = formFields(qpdf);
    // Fillable means having a widget and being a kind this editor fills.
    const auto fillable = [](const FormField &field) {
        return !field.widgets.empty() && field.kind != FormFieldKind::pushButton
            && field.kind != FormFieldKind::signature && field.kind != FormFieldKind::other;
    };
    auto xfa = form.getKey("/XFA");
    // An XFA form that also has at least one fillable AcroForm field is not treated as XFA-only.
    scripts.xfaOnly
        = (xfa.isArray() || xfa.isStream()) && std::none_of(fields.begin(), fields.end(), fillable);
    // The calculation order lists the fields that scripts compute; a field may also carry its
    // calculation without being listed.
    auto order = form.getKey("/CO");
    // A non-empty /CO settles it; otherwise the loop looks for the first field whose own /AA has a
    // calculate (/C) action.
    scripts.calculations = order.isArray() && order.getArrayNItems() > 0;
    for (const FormField &field : fields) {
        if (scripts.calculations)
            break;
        auto actions = QPDFObjectHandle(field.node).getKey("/AA");
        scripts.calculations = actions.isDictionary() && actions.hasKey("/C");
    }
    return scripts;
}

QString textValue(const FormField &field)
{
    // A /V that is not a string gives "".
    return fromUtf8(QPDFFormFieldObjectHelper(field.node).getValueAsString());
}

void setTextValue(FormField &field, const QString &text)
{
    // Passing false leaves /NeedAppearances alone; the widgets' looks stay stale until
    // updateAppearances redraws them.
    QPDFFormFieldObjectHelper(field.node).setV(text.toStdString(), false);
}

bool isChecked(const FormField &field)
{
    // getValue includes a /V inherited from ancestors.
    auto value = QPDFFormFieldObjectHelper(field.node).getValue();
    if (value.isName())
        return value.getName() != "/Off";
    // When there is no name value, only the first widget's /AS is consulted; with neither, the box
    // counts as unchecked.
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
    // A widget with no on-state of its own reuses the current on-name, or /Yes.
    const std::string fallbackOn
        = (current.isName() && current.getName() != "/Off") ? current.getName() : "/Yes";
    std::string value = "/Off";
    for (auto &widget : field.widgets) {
        std::string on = onStateOf(widget);
        if (on.empty())
            on = fallbackOn;
        // /V takes the first widget's on-name. For example, on-states /1 and /2 with checked set
        // give /AS /1 and /2, and /V /1.
        if (checked && value == "/Off")
            value = on;
        widget.replaceKey("/AS", QPDFObjectHandle::newName(checked ? on : "/Off"));
    }
    // A field with no widgets still gets a non-/Off value.
    if (checked && value == "/Off")
        value = fallbackOn;
    // /V is written on the terminal node itself, not on an ancestor it may have inherited from.
    field.node.replaceKey("/V", QPDFObjectHandle::newName(value));
    // Unchecking draws nothing: an /Off widget without an off look simply shows no mark.
    if (checked)
        ensureCheckedAppearances(field);
}

void ensureCheckedAppearances(FormField &field)
{
    for (auto &widget : field.widgets) {
        auto state = widget.getKey("/AS");
        // Only widgets whose current state is on need a mark.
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
        // A look that already exists for the state is kept.
        if (normal.getKey(state.getName()).isStream())
            continue;
        // ✔ and ● in ZapfDingbats.
        auto mark = drawnCheckMark(
            *widget.getOwningQPDF(), widget, field.kind == FormFieldKind::radio ? "l" : "4");
        // A zero-area widget stays without a look, though /AP and /N may now exist empty.
        if (!mark.isNull())
            normal.replaceKey(state.getName(), mark);
    }
}

std::vector<QString> radioExports(const FormField &field)
{
    // /Opt entry i belongs to widget i; entries that are not strings, or missing ones, fall back
    // to the on-state name.
    auto exports = QPDFFormFieldObjectHelper(field.node).getInheritableFieldValue("/Opt");
    std::vector<QString> result;
    for (size_t i = 0; i < field.widgets.size(); ++i) {
        if (exports.isArray() && int(i) < exports.getArrayNItems()
            && exports.getArrayItem(int(i)).isString()) {
            result.push_back(fromUtf8(exports.getArrayItem(int(i)).getUTF8Value()));
            continue;
        }
        const std::string on = onStateOf(field.widgets[i]);
        // The leading slash is stripped: an on-state /Choice2 gives "Choice2".
        result.push_back(on.empty() ? QString() : fromUtf8(on.substr(1)));
    }
    return result;
}

QStringList radioChoices(const FormField &field)
{
    QStringList choices;
    for (const QString &value : radioExports(field)) {
        // Empty and repeated exports are skipped, so buttons that share an export give one choice.
        if (!value.isEmpty() && !choices.contains(value))
            choices << value;
    }
    return choices;
}

QString radioValue(const FormField &field)
{
    const auto exports = radioExports(field);
    for (size_t i = 0; i < field.widgets.size(); ++i) {
        auto state = QPDFObjectHandle(field.widgets[i]).getKey("/AS");
        // The first widget that is on decides.
        if (state.isName() && state.getName() != "/Off")
            return exports[i];
    }
    // No widget says which is on: the group's value, when it names a button's state.
    auto value = QPDFFormFieldObjectHelper(field.node).getValue();
    // /V is matched against the on-state names, but the result is that widget's export, which may
    // come from /Opt.
    if (value.isName() && value.getName() != "/Off") {
        for (size_t i = 0; i < field.widgets.size(); ++i) {
            if (onStateOf(field.widgets[i]) == value.getName())
                return exports[i];
        }
    }
    return {};
}

bool setRadioValue(FormField &field, const QString &exportValue)
{
    const auto exports = radioExports(field);
    // An unknown value is refused before anything changes.
    if (!exportValue.isEmpty()
        && std::find(exports.begin(), exports.end(), exportValue) == exports.end())
        return false;
    std::string chosen = "/Off";
    for (size_t i = 0; i < field.widgets.size(); ++i) {
        std::string on = "/Off";
        // Every widget with this export is turned on, not just the first.
        if (!exportValue.isEmpty() && exports[i] == exportValue) {
            on = onStateOf(field.widgets[i]);
            // A widget with no on-state gets a name built from the export value ("B" gives /B);
            // ensureCheckedAppearances then draws its look.
            if (on.empty())
                on = "/" + exportValue.toStdString();
            // /V names the first on-state chosen; with an empty export value everything is /Off.
            if (chosen == "/Off")
                chosen = on;
        }
        field.widgets[i].replaceKey("/AS", QPDFObjectHandle::newName(on));
    }
    field.node.replaceKey("/V", QPDFObjectHandle::newName(chosen));
    ensureCheckedAppearances(field);
    return true;
}

bool repairButtonAppearances(FormField &field)
{
    if (field.kind != FormFieldKind::checkBox && field.kind != FormFieldKind::radio)
        return false;
    bool repaired = false;
    // Adds /ZaDb to one appearance stream's fonts when its content uses that name.
    const auto repair = [&repaired](QPDFObjectHandle stream) {
        if (!stream.isStream())
            return;
        auto dict = stream.getDict();
        auto resources = dict.getKey("/Resources");
        // When /Resources is not a dictionary, `fonts` is that same value, so the check fails and
        // a new dictionary is built below.
        auto fonts = resources.isDictionary() ? resources.getKey("/Font") : resources;
        if (fonts.isDictionary() && fonts.hasKey("/ZaDb"))
            return;
        try {
            // Generalized decoding removes the common filters; a stream that cannot be decoded
            // throws and is left as it is.
            const auto data = stream.getStreamData(qpdf_dl_generalized);
            const std::string_view text(
                reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
            // A plain byte search: any occurrence of /ZaDb in the decoded content counts.
            if (text.find("/ZaDb") == std::string_view::npos)
                return;
        } catch (const std::exception &error) {
            qCDebug(lcPdf) << "Unreadable button appearance left as it is:" << error.what();
            return;
        }
        // Copies, as the dictionaries are often shared with other appearances.
        resources = resources.isDictionary() ? resources.shallowCopy()
                                             : QPDFObjectHandle::newDictionary();
        fonts = fonts.isDictionary() ? fonts.shallowCopy() : QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/ZaDb", zapfDingbats());
        resources.replaceKey("/Font", fonts);
        // The stream dictionary itself is changed, so every widget that shares this stream sees
        // the repair.
        dict.replaceKey("/Resources", resources);
        repaired = true;
    };
    for (auto &widget : field.widgets) {
        auto appearances = widget.getKey("/AP");
        if (!appearances.isDictionary())
            continue;
        // Both the normal and the down looks are checked, each either a single stream or a
        // dictionary of states.
        for (const char *which : {"/N", "/D"}) {
            auto states = appearances.getKey(which);
            if (states.isStream()) {
                repair(states);
            } else if (states.isDictionary()) {
                for (const auto &key : states.getKeys())
                    repair(states.getKey(key));
            }
        }
    }
    return repaired;
}

std::map<QPDFObjGen, WidgetPlace> widgetPlaces(QPDF &qpdf)
{
    std::map<QPDFObjGen, WidgetPlace> places;
    int index = 0;
    for (auto &page : QPDFPageDocumentHelper(qpdf).getAllPages()) {
        // Only widget annotations, in /Annots order.
        auto annotations = page.getAnnotations("/Widget");
        auto order = page.getObjectHandle().getKey("/Tabs");
        // /C sorts by columns, and /S, /A and /W keep the /Annots order; /R or no /Tabs sorts by
        // rows.
        const bool columns = order.isNameAndEquals("/C");
        const bool asListed = order.isNameAndEquals("/S") || order.isNameAndEquals("/A")
            || order.isNameAndEquals("/W");
        std::vector<std::pair<QPDFObjectHandle, QRectF>> widgets;
        for (auto &annotation : annotations) {
            const auto rect = annotation.getRect();
            // Corners are normalised so that a reversed /Rect still gives a positive size.
            widgets.emplace_back(annotation.getObjectHandle(),
                QRectF(QPointF(std::min(rect.llx, rect.urx), std::min(rect.lly, rect.ury)),
                    QPointF(std::max(rect.llx, rect.urx), std::max(rect.lly, rect.ury))));
        }
        if (!asListed) {
            // A stable sort, so ties keep the /Annots order.
            std::stable_sort(widgets.begin(), widgets.end(), [columns](auto &a, auto &b) {
                const QRectF &p = a.second;
                const QRectF &q = b.second;
                // Rows run down the page from its top (the larger y), columns from the left.
                if (columns)
                    return p.left() != q.left() ? p.left() < q.left() : p.bottom() > q.bottom();
                // Rows compare exact bottom edges: bottoms 700 and 500 give 700 first, and with
                // equal bottoms, left 50 comes before left 300.
                return p.bottom() != q.bottom() ? p.bottom() > q.bottom() : p.left() < q.left();
            });
        }
        // The tab index counts every widget, including direct ones that are not recorded, so
        // recorded indexes can skip numbers.
        for (size_t i = 0; i < widgets.size(); ++i) {
            // Direct widgets have no object id to key by. emplace keeps the first place of a
            // widget listed on two pages.
            if (widgets[i].first.isIndirect())
                places.emplace(widgets[i].first.getObjGen(),
                    WidgetPlace {PageIndex(index), widgets[i].second, int(i)});
        }
        // Pages are counted from 0 in page-tree order.
        ++index;
    }
    return places;
}

std::vector<ChoiceOption> choiceOptions(const FormField &field)
{
    std::vector<ChoiceOption> options;
    // /Opt may be inherited from an ancestor field.
    auto items = QPDFFormFieldObjectHelper(field.node).getInheritableFieldValue("/Opt");
    if (!items.isArray())
        return options;
    for (auto item : items.getArrayAsVector()) {
        // A plain string is both the export value and the display text.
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
    // A multiple selection gives its first item; an empty array stays an array and gives "".
    if (value.isArray() && value.getArrayNItems() > 0)
        value = value.getArrayItem(0);
    return value.isString() ? fromUtf8(value.getUTF8Value()) : QString();
}

void setChoiceValue(FormField &field, const QString &exportValue)
{
    QPDFFormFieldObjectHelper(field.node).setV(exportValue.toStdString(), false);
    field.node.removeKey("/I"); // the old selected indexes would contradict the new value
}

QStringList listValues(const FormField &field)
{
    auto value = QPDFFormFieldObjectHelper(field.node).getValue();
    std::vector<QPDFObjectHandle> items;
    // /V may be one string or an array of them.
    if (value.isArray())
        items = value.getArrayAsVector();
    else
        items.push_back(value);
    QStringList chosen;
    for (auto &item : items) {
        if (item.isString())
            chosen << fromUtf8(item.getUTF8Value());
    }
    // In the order of the options, whatever order /V lists them in.
    const auto options = choiceOptions(field);
    std::stable_sort(chosen.begin(), chosen.end(), [&](const QString &a, const QString &b) {
        const auto rank = [&](const QString &value) {
            const auto found = std::find_if(options.begin(), options.end(),
                [&](const ChoiceOption &option) { return option.exportValue == value; });
            // A value that is not an option ranks options.size(), so it sorts last and keeps its
            // stored order: options A, B, C and /V [C X A] give A, C, X.
            return found - options.begin();
        };
        return rank(a) < rank(b);
    });
    return chosen;
}

void setListValues(FormField &field, const QStringList &exportValues)
{
    const auto options = choiceOptions(field);
    std::vector<QPDFObjectHandle> values;
    std::vector<QPDFObjectHandle> indexes;
    // Walking the options makes /V and /I follow the /Opt order, and a value repeated in
    // exportValues is stored once.
    for (size_t i = 0; i < options.size(); ++i) {
        if (exportValues.contains(options[i].exportValue)) {
            values.push_back(
                QPDFObjectHandle::newUnicodeString(options[i].exportValue.toStdString()));
            indexes.push_back(QPDFObjectHandle::newInteger(qlonglong(i)));
        }
    }
    // Unknown values go after the options' values, in the given order. For example, options A, B,
    // C with {C, A, Z} give /V [A C Z] and /I [0 2].
    for (const QString &value : exportValues) {
        if (std::none_of(options.begin(), options.end(),
                [&](const ChoiceOption &option) { return option.exportValue == value; }))
            values.push_back(QPDFObjectHandle::newUnicodeString(value.toStdString()));
    }
    // No selection removes /V; a single selection is stored as a plain string rather than a
    // one-item array.
    if (values.empty())
        field.node.removeKey("/V");
    else if (values.size() == 1)
        field.node.replaceKey("/V", values.front());
    else
        field.node.replaceKey("/V", QPDFObjectHandle::newArray(values));
    if (indexes.empty())
        field.node.removeKey("/I");
    else
        field.node.replaceKey("/I", QPDFObjectHandle::newArray(indexes));
}

void updateAppearances(QPDF &qpdf, DocumentFonts &fonts, std::vector<FormField> &fields,
    std::vector<FormField> &changed)
{
    QPDFAcroFormDocumentHelper form(qpdf);
    // The form's /NeedAppearances flag decides how much is redrawn.
    const bool redrawEverything = form.getNeedAppearances();
    auto &redraw = redrawEverything ? fields : changed;
    // This must run before drawing, so that fields without a /DA draw with the Helvetica fallback.
    ensureDefaultAppearance(qpdf, redraw);
    for (auto &field : redraw) {
        if (needsTextAppearance(field)) {
            for (auto &widget : field.widgets)
                drawFieldAppearance(qpdf, fonts, field, widget);
        } else if (field.kind == FormFieldKind::checkBox) {
            setChecked(field, isChecked(field)); // brings every widget's state in line
        } else if (field.kind == FormFieldKind::radio) {
            // Reapplying the current value turns on every widget with that export and all others
            // off; "" turns them all off.
            setRadioValue(field, radioValue(field));
        }
    }
    // The font repair covers all fields, not only the redrawn ones.
    for (auto &field : fields)
        repairButtonAppearances(field);
    // Called after all drawing, once, as drawFieldAppearance requires.
    fonts.writeEmbedded(qpdf);
    if (redrawEverything)
        form.setNeedAppearances(false); // the looks are current: viewers need not redraw them
}

void drawMissingAppearances(QPDF &qpdf, DocumentFonts &fonts, std::vector<FormField> &fields)
{
    std::vector<FormField> missing;
    for (auto &field : fields) {
        // Marks for buttons that are on are added before text widgets are checked.
        if ((field.kind == FormFieldKind::checkBox && isChecked(field))
            || (field.kind == FormFieldKind::radio && !radioValue(field).isEmpty()))
            ensureCheckedAppearances(field);
        if (!needsTextAppearance(field))
            continue;
        // A field counts as drawn only when every widget has a normal stream; a field without
        // widgets counts as drawn and is skipped.
        const bool drawn = std::all_of(field.widgets.begin(), field.widgets.end(), [](auto widget) {
            auto appearances = widget.getKey("/AP");
            return appearances.isDictionary() && appearances.getKey("/N").isStream();
        });
        if (!drawn)
            missing.push_back(field);
    }
    // Only the fields about to be drawn can add the fallback default appearance.
    ensureDefaultAppearance(qpdf, missing);
    for (auto &field : missing) {
        for (auto &widget : field.widgets)
            drawFieldAppearance(qpdf, fonts, field, widget);
    }
    // Written after every widget is drawn, as drawFieldAppearance requires.
    fonts.writeEmbedded(qpdf);
}

void flattenFormFields(QPDF &qpdf)
{
    auto form = qpdf.getRoot().getKey("/AcroForm");
    // The form's /DR lets appearances that name fonts only there still find them once the form is
    // gone.
    auto defaults = form.isDictionary() ? form.getKey("/DR") : QPDFObjectHandle::newNull();
    for (auto &page : QPDFPageDocumentHelper(qpdf).getAllPages())
        flattenWidgetsOnPage(qpdf, page, defaults);
    // The form is removed after all pages are flattened, even when no page had widgets.
    qpdf.getRoot().removeKey("/AcroForm");
}

} // namespace papyrion
