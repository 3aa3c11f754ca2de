// Whole-document transforms and forms: protect, compress, watermark, text, form-fields, fill-form.

#include "commands.h"

#include "pdf/user_error.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace papyrion::cli {

namespace {

// The watermark dialog's starting opacity, in percent.
constexpr int defaultOpacity = 18;

void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// The kind as form-fields prints it: "text", "checkbox" or "combo".
QString kindName(FormFieldKind kind)
{
    switch (kind) {
    case FormFieldKind::text:
        return QStringLiteral("text");
    case FormFieldKind::checkBox:
        return QStringLiteral("checkbox");
    case FormFieldKind::combo:
        return QStringLiteral("combo");
    case FormFieldKind::listBox:
    case FormFieldKind::other:
        break;
    }
    return {};
}

// A field as form-fields prints it; a check box's value is the string "true" or "false".
QJsonObject toJson(const FormFieldInfo &field)
{
    const QString value = field.kind == FormFieldKind::checkBox
        ? (field.checked ? QStringLiteral("true") : QStringLiteral("false"))
        : field.text;
    return QJsonObject {{QStringLiteral("key"), field.key}, {QStringLiteral("label"), field.label},
        {QStringLiteral("kind"), kindName(field.kind)}, {QStringLiteral("value"), value},
        {QStringLiteral("readOnly"), field.readOnly},
        {QStringLiteral("options"), QJsonArray::fromStringList(field.options)}};
}

// The values file of fill-form: {"text": {key: string}, "check": {key: bool},
// "choice": {key: string}}; every part may be left out. Throws UserError naming the file.
struct FormValues
{
    QMap<QString, QString> texts;
    QMap<QString, bool> checks;
    QMap<QString, QString> choices;
};

FormValues readFormValues(const QString &path)
{
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(readFile(path), &parseError);
    if (json.isNull())
        throw UserError(
            QStringLiteral("%1 is not valid JSON: %2.").arg(path, parseError.errorString()));
    if (!json.isObject())
        throw UserError(QStringLiteral("%1 must hold a JSON object.").arg(path));
    const QJsonObject root = json.object();
    for (const QString &key : root.keys()) {
        if (key != QLatin1String("text") && key != QLatin1String("check")
            && key != QLatin1String("choice"))
            throw UserError(QStringLiteral("In %1, \"%2\" is not one of \"text\", \"check\" and "
                                           "\"choice\".")
                                .arg(path, key));
    }
    const auto part = [&](const QString &name, QJsonValue::Type type, const char *what) {
        const QJsonValue value = root.value(name);
        const QJsonObject entries = value.toObject();
        bool valid = value.isUndefined() || value.isObject();
        for (auto it = entries.begin(); valid && it != entries.end(); ++it)
            valid = it.value().type() == type;
        if (!valid)
            throw UserError(QStringLiteral("In %1, \"%2\" must map field keys to %3.")
                                .arg(path, name, QString::fromLatin1(what)));
        return entries;
    };
    FormValues values;
    const QJsonObject texts = part(QStringLiteral("text"), QJsonValue::String, "strings");
    const QJsonObject checks = part(QStringLiteral("check"), QJsonValue::Bool, "true or false");
    const QJsonObject choices = part(QStringLiteral("choice"), QJsonValue::String, "strings");
    for (auto it = texts.begin(); it != texts.end(); ++it)
        values.texts.insert(it.key(), it.value().toString());
    for (auto it = checks.begin(); it != checks.end(); ++it)
        values.checks.insert(it.key(), it.value().toBool());
    for (auto it = choices.begin(); it != choices.end(); ++it)
        values.choices.insert(it.key(), it.value().toString());
    return values;
}

} // namespace

int runProtect(const Arguments &args)
{
    args.expectPositional(2, 2);
    args.expectFlags({QStringLiteral("--no-print"), QStringLiteral("--no-copy")});
    // Standard input holds the new password; a protected input's own comes from its file.
    const QByteArray bytes = readPdf(args, args.positional.at(0), false).bytes;
    const QByteArray password = readPassword().toUtf8();
    const QByteArray locked = await(PdfWorker::run(PdfService::protectWithPassword, bytes, password,
        !args.has(QStringLiteral("--no-copy")), !args.has(QStringLiteral("--no-print"))));
    writeFile(args.positional.at(1), locked);
    return 0;
}

int runUnprotect(const Arguments &args)
{
    args.expectPositional(2, 2);
    args.expectFlags({});
    const QByteArray bytes = readFile(args.positional.at(0));
    const QByteArray password = readPassword().toUtf8();
    writeFile(args.positional.at(1),
        await(PdfWorker::run(PdfService::removeProtection, bytes, password)));
    return 0;
}

int runCompress(const Arguments &args)
{
    args.expectPositional(2, 2);
    args.expectFlags({});
    const PdfInput input = readPdf(args, args.positional.at(0));
    const QByteArray &bytes = input.bytes;
    writePdf(args.positional.at(1), await(PdfWorker::run(PdfService::compress, bytes)), input);
    return 0;
}

int runWatermark(const Arguments &args)
{
    args.expectPositional(3, 3);
    args.expectFlags({});
    const QString text = args.positional.at(2).trimmed();
    if (text.isEmpty())
        throw UsageError("the watermark text is empty");
    int opacity = defaultOpacity;
    if (args.options.contains(QStringLiteral("--opacity"))) {
        bool ok = false;
        opacity = args.options.value(QStringLiteral("--opacity")).toInt(&ok);
        if (!ok)
            throw UsageError("the opacity is a whole number of percent");
    }
    const PdfInput input = readPdf(args, args.positional.at(0));
    const QByteArray &bytes = input.bytes;
    writePdf(args.positional.at(1),
        await(PdfWorker::run(PdfService::addWatermark, bytes, text, opacity)), input);
    return 0;
}

int runText(const Arguments &args)
{
    args.expectPositional(1, 1);
    args.expectFlags({});
    QString text = await(
        PdfWorker::run(PdfService::extractText, readPdf(args, args.positional.at(0)).bytes));
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    writeOut(text.toUtf8());
    return 0;
}

int runFormFields(const Arguments &args)
{
    args.expectPositional(1, 1);
    args.expectFlags({});
    const QList<FormFieldInfo> fields = await(
        PdfWorker::run(PdfService::describeFormFields, readPdf(args, args.positional.at(0)).bytes));
    QJsonArray list;
    for (const FormFieldInfo &field : fields)
        list.append(toJson(field));
    writeOut(QJsonDocument(list).toJson(QJsonDocument::Indented));
    return 0;
}

int runFillForm(const Arguments &args)
{
    args.expectPositional(3, 3);
    args.expectFlags({QStringLiteral("--flatten")});
    const PdfInput input = readPdf(args, args.positional.at(0));
    const QByteArray &bytes = input.bytes;
    const FormValues values = readFormValues(args.positional.at(2));
    const QByteArray filled = await(PdfWorker::run(PdfService::fillForm, bytes, values.texts,
        values.checks, values.choices, args.has(QStringLiteral("--flatten"))));
    writePdf(args.positional.at(1), filled, input);
    return 0;
}

} // namespace papyrion::cli
