// Describing and filling interactive forms.

#include "services/pdf_service.h"

#include "pdf/form_fields.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_failure.h"

#include <QRegularExpression>

namespace papyrion {

namespace {

bool isDescribed(FormFieldKind kind)
{
    return kind == FormFieldKind::text || kind == FormFieldKind::checkBox
        || kind == FormFieldKind::combo;
}

QString keyOf(const FormField &field, qsizetype position)
{
    return field.name.isEmpty() ? QStringLiteral("__field_%1").arg(position) : field.name;
}

QString labelOf(const FormField &field, qsizetype position)
{
    return PdfService::humanise(field.name).value_or(QStringLiteral("Field %1").arg(position + 1));
}

// A combo box stores its items' export values; the dialog works with what the user sees.
QString displayOf(const std::vector<ChoiceOption> &options, const QString &exportValue)
{
    for (const auto &option : options) {
        if (option.exportValue == exportValue)
            return option.display;
    }
    return exportValue;
}

QString exportOf(const std::vector<ChoiceOption> &options, const QString &display)
{
    for (const auto &option : options) {
        if (option.display == display)
            return option.exportValue;
    }
    return display;
}

FormFieldInfo describe(const FormField &field, qsizetype position)
{
    FormFieldInfo info;
    info.key = keyOf(field, position);
    info.label = labelOf(field, position);
    info.kind = field.kind;
    info.readOnly = field.readOnly;
    switch (field.kind) {
    case FormFieldKind::text:
        info.text = textValue(field);
        break;
    case FormFieldKind::checkBox:
        info.checked = isChecked(field);
        break;
    case FormFieldKind::combo: {
        const auto options = choiceOptions(field);
        info.text = displayOf(options, choiceValue(field));
        for (const auto &option : options)
            info.options.append(option.display);
        break;
    }
    case FormFieldKind::listBox:
    case FormFieldKind::other:
        break;
    }
    return info;
}

// Sets one field from the request; true when its text appearance must be redrawn.
bool fill(FormField &field, const QString &key, const QMap<QString, QString> &texts,
    const QMap<QString, bool> &checks, const QMap<QString, QString> &choices)
{
    switch (field.kind) {
    case FormFieldKind::text:
        if (!texts.contains(key) || textValue(field) == texts.value(key))
            return false;
        setTextValue(field, texts.value(key));
        return true;
    case FormFieldKind::checkBox:
        if (checks.contains(key))
            setChecked(field, checks.value(key));
        return false;
    case FormFieldKind::combo: {
        if (!choices.contains(key))
            return false;
        const QString value = exportOf(choiceOptions(field), choices.value(key));
        if (value == choiceValue(field))
            return false;
        setChoiceValue(field, value);
        return true;
    }
    case FormFieldKind::listBox:
    case FormFieldKind::other:
        break;
    }
    return false;
}

} // namespace

std::optional<QString> PdfService::humanise(const QString &name)
{
    if (name.trimmed().isEmpty())
        return std::nullopt;
    static const QRegularExpression separators(QStringLiteral("[_.\\-]+"));
    static const QRegularExpression camelHump(QStringLiteral("([a-z])([A-Z])"));
    QString label = name;
    label.replace(separators, QStringLiteral(" "));
    label.replace(camelHump, QStringLiteral("\\1 \\2"));
    label = label.simplified();
    if (label.isEmpty())
        return std::nullopt;
    label[0] = label[0].toUpper();
    return label;
}

QList<FormFieldInfo> PdfService::describeFormFields(const QByteArray &bytes)
{
    auto document = PdfDocument::load(bytes);
    return withPdfFailures([&] {
        const auto fields = formFields(document.qpdf());
        QList<FormFieldInfo> result;
        for (size_t position = 0; position < fields.size(); ++position) {
            if (isDescribed(fields[position].kind))
                result.append(describe(fields[position], qsizetype(position)));
        }
        return result;
    });
}

QByteArray PdfService::fillForm(const QByteArray &bytes, const QMap<QString, QString> &texts,
    const QMap<QString, bool> &checks, const QMap<QString, QString> &choices, bool flatten)
{
    auto document = PdfDocument::loadForEditing(bytes);
    withPdfFailures([&] {
        QPDF &qpdf = document.qpdf();
        auto fields = formFields(qpdf);
        std::vector<FormField> changed;
        for (size_t position = 0; position < fields.size(); ++position) {
            auto &field = fields[position];
            if (field.readOnly || !isDescribed(field.kind))
                continue;
            if (fill(field, keyOf(field, qsizetype(position)), texts, checks, choices))
                changed.push_back(field);
        }
        updateAppearances(qpdf, fields, changed);
        if (flatten) {
            drawMissingAppearances(qpdf, fields);
            flattenFormFields(qpdf);
        }
    });
    return document.save();
}

} // namespace papyrion
