// Describing and filling interactive forms.

#include "services/pdf_service.h"

#include "pdf/form_fields.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_failure.h"
#include "pdf/signature_state.h"
#include "pdf/user_error.h"
#include "services/counted.h"
#include "services/services_logging.h"

#include <qpdf/Constants.h>

#include <QRegularExpression>

namespace papyrion {

namespace {

QString keyOf(const FormField &field, qsizetype position)
{
    // An unnamed field is keyed by its position in formFields order, e.g. the fourth field
    // (position 3) becomes "__field_3".
    return field.name.isEmpty() ? QStringLiteral("__field_%1").arg(position) : field.name;
}

QString labelOf(const FormField &field, qsizetype position)
{
    // Falls back to a 1-based number when the name gives no label, so position 0 becomes "Field
    // 1".
    return PdfService::humanise(field.name).value_or(QStringLiteral("Field %1").arg(position + 1));
}

// A combo box stores its items' export values; the dialog works with what the user sees.
QString displayOf(const std::vector<ChoiceOption> &options, const QString &exportValue)
{
    // The first item with that export value wins; a value matching no item, such as text typed
    // into an editable combo box, is shown as it is.
    for (const auto &option : options) {
        if (option.exportValue == exportValue)
            return option.display;
    }
    return exportValue;
}

QString exportOf(const std::vector<ChoiceOption> &options, const QString &display)
{
    // Reverse of displayOf: when two items share a display text the first one's export value is
    // used, and text matching no item passes through unchanged so fill can still check it against
    // the items.
    for (const auto &option : options) {
        if (option.display == display)
            return option.exportValue;
    }
    return display;
}

FormFieldInfo describe(const FormField &field, qsizetype position,
    const std::map<QPDFObjGen, WidgetPlace> &places, const std::vector<PageBox> &boxes)
{
    FormFieldInfo info;
    info.key = keyOf(field, position);
    info.label = labelOf(field, position);
    // describe keeps the original position of each field in formFields order, so the key it gives
    // an unnamed field is the same one fillForm computes when the document is filled.
    info.kind = field.kind;
    info.readOnly = field.readOnly;
    const std::vector<QString> exports
        = field.kind == FormFieldKind::radio ? radioExports(field) : std::vector<QString>();
    for (size_t i = 0; i < field.widgets.size(); ++i) {
        const auto &widget = field.widgets[i];
        // Places are keyed by object id, so only indirect widgets can be found; a widget without a
        // place is left out of info.widgets.
        const auto place = widget.isIndirect() ? places.find(widget.getObjGen()) : places.end();
        if (place == places.end())
            continue;
        const WidgetPlace &at = place->second;
        const PageBox &box = boxes.at(size_t(at.page.value));
        // at.rect is in PDF user space, so its bottom() is the larger y, the field's upper edge.
        // E.g. a rect from y 700 to 720 on a box with llx 0 and ury 792 gives a top of 792 − 720 =
        // 72 in the page frame.
        const QRectF bounds(at.rect.left() - box.llx, box.ury - at.rect.bottom(), at.rect.width(),
            at.rect.height());
        // The i-th widget of a radio field carries the i-th export value; widgets past the end of
        // that list, and all widgets of other kinds, get an empty string.
        info.widgets.append(
            {at.page, at.rect, at.tabIndex, bounds, i < exports.size() ? exports[i] : QString()});
    }
    switch (field.kind) {
    case FormFieldKind::text:
        info.text = textValue(field);
        info.multiLine = (field.flags & ff_tx_multiline) != 0;
        info.maxLength = field.maxLength;
        break;
    case FormFieldKind::checkBox:
        info.checked = isChecked(field);
        break;
    case FormFieldKind::radio:
        info.text = radioValue(field);
        info.options = radioChoices(field);
        break;
    case FormFieldKind::combo:
    case FormFieldKind::listBox: {
        const auto options = choiceOptions(field);
        for (const auto &option : options)
            info.options.append(option.display);
        if (field.kind == FormFieldKind::combo) {
            info.text = displayOf(options, choiceValue(field));
            info.editable = (field.flags & ff_ch_edit) != 0;
        } else {
            for (const QString &value : listValues(field))
                info.values.append(displayOf(options, value));
            // The first selected item, or an empty string when nothing is selected, since
            // QList::value returns a default past the end.
            info.text = info.values.value(0);
            info.multiSelect = (field.flags & ff_ch_multi_select) != 0;
        }
        break;
    }
    case FormFieldKind::pushButton:
    case FormFieldKind::signature:
    case FormFieldKind::other:
        break;
    }
    return info;
}

QString quoted(const QString &text)
{
    return QStringLiteral("“%1”").arg(text);
}

[[noreturn]] void refuse(const QString &label, const QString &problem)
{
    // Messages read as the quoted label followed by the problem, e.g. “Email” takes at most 20
    // characters.
    throw UserError(QStringLiteral("%1 %2").arg(quoted(label), problem));
}

// Sets one field from the request; true when its appearance must be redrawn.
bool fill(FormField &field, const QString &key, const QString &label, const FormValues &values)
{
    // Only a text field, a combo box or a list box whose value was actually set returns true.
    // Check boxes and radio buttons are set here but never reported as changed.
    switch (field.kind) {
    case FormFieldKind::text: {
        // An absent key or an unchanged value returns false, so the field's appearance is not
        // redrawn.
        if (!values.texts.contains(key) || textValue(field) == values.texts.value(key))
            return false;
        const QString text = values.texts.value(key);
        // Length is counted in code points through toUcs4, so a character outside the Basic
        // Multilingual Plane counts once; a maxLength of 0 or less means no limit.
        if (field.maxLength > 0 && text.toUcs4().size() > field.maxLength)
            refuse(label,
                QStringLiteral("takes at most %1.")
                    .arg(counted(field.maxLength, QStringLiteral("character"))));
        setTextValue(field, text);
        return true;
    }
    case FormFieldKind::checkBox:
        if (values.checks.contains(key))
            setChecked(field, values.checks.value(key));
        return false;
    case FormFieldKind::radio: {
        if (!values.radios.contains(key) || radioValue(field) == values.radios.value(key))
            return false;
        if (!setRadioValue(field, values.radios.value(key)))
            refuse(label,
                QStringLiteral("has no choice %1; its choices are %2.")
                    .arg(quoted(values.radios.value(key)), radioChoices(field).join(", ")));
        return false;
    }
    case FormFieldKind::combo: {
        if (!values.choices.contains(key))
            return false;
        const auto options = choiceOptions(field);
        // The request carries what the dialog shows; exportOf turns it back into the stored export
        // value before comparing.
        const QString value = exportOf(options, values.choices.value(key));
        if (value == choiceValue(field))
            return false;
        const bool known = std::any_of(options.begin(), options.end(),
            [&](const ChoiceOption &option) { return option.exportValue == value; });
        // Text that is not an item is accepted for an editable combo box, and an empty value is
        // always accepted. E.g. "Other" on a non-editable box without that item is refused.
        if (!known && !(field.flags & ff_ch_edit) && !value.isEmpty())
            refuse(label, QStringLiteral("has no item %1.").arg(quoted(value)));
        setChoiceValue(field, value);
        return true;
    }
    case FormFieldKind::listBox: {
        if (!values.lists.contains(key))
            return false;
        const auto options = choiceOptions(field);
        QStringList chosen;
        // Every item is checked before anything is set, so an unknown item leaves the field
        // untouched. Duplicates collapse: ["A", "A"] becomes one item and passes the single-choice
        // check.
        for (const QString &item : values.lists.value(key)) {
            const QString value = exportOf(options, item);
            if (std::none_of(options.begin(), options.end(),
                    [&](const ChoiceOption &option) { return option.exportValue == value; }))
                refuse(label, QStringLiteral("has no item %1.").arg(quoted(item)));
            if (!chosen.contains(value))
                chosen << value;
        }
        if (chosen.size() > 1 && !(field.flags & ff_ch_multi_select))
            refuse(label, QStringLiteral("takes only one item."));
        setListValues(field, chosen);
        return true;
    }
    case FormFieldKind::pushButton:
    case FormFieldKind::signature:
    case FormFieldKind::other:
        break;
    }
    return false;
}

} // namespace

std::optional<QString> PdfService::humanise(const QString &name)
{
    // A blank name gives nothing. For "billingAddress.zipCode", separators become spaces
    // ("billingAddress zipCode"), then camel humps split ("billing Address zip Code"), and only
    // the first letter is raised: "Billing Address zip Code".
    if (name.trimmed().isEmpty())
        return std::nullopt;
    static const QRegularExpression separators(QStringLiteral("[_.\\-]+"));
    static const QRegularExpression camelHump(QStringLiteral("([a-z])([A-Z])"));
    QString label = name;
    label.replace(separators, QStringLiteral(" "));
    label.replace(camelHump, QStringLiteral("\\1 \\2"));
    // simplified collapses the spaces left by runs of separators. A name made only of separators,
    // such as "__", becomes empty here and yields nothing.
    label = label.simplified();
    if (label.isEmpty())
        return std::nullopt;
    label[0] = label[0].toUpper();
    return label;
}

QList<FormFieldInfo> PdfService::describeFormFields(const QByteArray &bytes)
{
    auto document = PdfDocument::load(bytes);
    // Widget places and page boxes are gathered only when there are fields, so a document without
    // a form returns an empty list early.
    return withPdfFailures([&] {
        const auto fields = formFields(document.qpdf());
        if (fields.empty())
            return QList<FormFieldInfo>();
        const auto places = widgetPlaces(document.qpdf());
        std::vector<PageBox> boxes;
        for (int page = 0; page < document.pageCount(); ++page)
            boxes.push_back(document.pageBox(page));
        QList<FormFieldInfo> result;
        for (size_t position = 0; position < fields.size(); ++position) {
            // Fields of kind other are left out, but their position still counts toward the keys,
            // keeping those keys in step with fillForm.
            if (fields[position].kind != FormFieldKind::other)
                result.append(describe(fields[position], qsizetype(position), places, boxes));
        }
        return result;
    });
}

FormScripts PdfService::readFormScripts(const QByteArray &bytes, const QByteArray &password)
{
    auto document = PdfDocument::load(bytes, password);
    return withPdfFailures([&] { return formScripts(document.qpdf()); });
}

QByteArray PdfService::fillForm(const QByteArray &bytes, const FormValues &values, bool flatten)
{
    auto document = PdfDocument::loadForEditing(bytes);
    withPdfFailures([&] {
        QPDF &qpdf = document.qpdf();
        auto fields = formFields(qpdf);
        std::vector<FormField> changed;
        for (size_t position = 0; position < fields.size(); ++position) {
            auto &field = fields[position];
            // Read-only fields are skipped before fill runs, so a request for them is silently
            // ignored instead of refused.
            if (field.readOnly)
                continue;
            // fill throws on the first value it refuses. Because save comes after this block, a
            // refusal leaves no saved output.
            if (fill(field, keyOf(field, qsizetype(position)), labelOf(field, qsizetype(position)),
                    values))
                changed.push_back(field);
        }
        // Receives every field as well as the changed ones.
        updateAppearances(qpdf, document.fonts(), fields, changed);
        if (flatten) {
            // With flatten, fields lacking an appearance are given one first; flattenFormFields
            // then removes the form.
            drawMissingAppearances(qpdf, document.fonts(), fields);
            flattenFormFields(qpdf);
        }
    });
    return document.save();
}

std::optional<QByteArray> PdfService::repairButtonMarks(const QByteArray &bytes)
{
    // A look that cannot be mended is shown as it is: the document opens all the same.
    try {
        auto document = PdfDocument::load(bytes);
        QPDF &qpdf = document.qpdf();
        if (document.isEncrypted() || signatureStateOf(qpdf).hasSignatures)
            return std::nullopt;
        bool repaired = false;
        auto fields = formFields(qpdf);
        for (auto &field : fields)
            repaired = repairButtonAppearances(field) || repaired;
        if (!repaired)
            return std::nullopt;
        return document.save();
    } catch (const std::exception &error) {
        qCDebug(lcPdfService) << "Check marks left as they are:" << error.what();
        return std::nullopt;
    }
}

} // namespace papyrion
