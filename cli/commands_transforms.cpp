// Whole-document transforms and forms: protect, compress, watermark, text, form-fields, fill-form.

#include "commands.h"

#include "pdf/page_bounds.h"
#include "pdf/user_error.h"
#include "services/pdf_service.h"
#include "services/pdf_worker.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace papyrion::cli {

namespace {

// The watermark dialog's starting opacity, in percent.
constexpr int defaultOpacity = 18;

// The bytes are written raw and flushed at once, so they reach standard output before the command
// returns.
void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// The kind as form-fields prints it.
QString kindName(FormFieldKind kind)
{
    // FormFieldKind::other, and any value the switch does not list, falls through to "other".
    switch (kind) {
    case FormFieldKind::text:
        return QStringLiteral("text");
    case FormFieldKind::checkBox:
        return QStringLiteral("checkbox");
    case FormFieldKind::radio:
        return QStringLiteral("radio");
    case FormFieldKind::combo:
        return QStringLiteral("combo");
    case FormFieldKind::listBox:
        return QStringLiteral("list");
    case FormFieldKind::pushButton:
        return QStringLiteral("button");
    case FormFieldKind::signature:
        return QStringLiteral("signature");
    case FormFieldKind::other:
        break;
    }
    return QStringLiteral("other");
}

// A field as form-fields prints it; a check box's value is the string "true" or "false", a list
// box also gives every selected item as "values", and a field that cannot be filled says so.
QJsonObject toJson(const FormFieldInfo &field)
{
    // A check box reports its checked state as the string "true" or "false"; every other kind
    // reports field.text.
    const QString value = field.kind == FormFieldKind::checkBox
        ? (field.checked ? QStringLiteral("true") : QStringLiteral("false"))
        : field.text;
    QJsonObject json {{QStringLiteral("key"), field.key}, {QStringLiteral("label"), field.label},
        {QStringLiteral("kind"), kindName(field.kind)}, {QStringLiteral("value"), value},
        {QStringLiteral("readOnly"), field.readOnly},
        {QStringLiteral("options"), QJsonArray::fromStringList(field.options)}};
    if (field.kind == FormFieldKind::listBox)
        json.insert(QStringLiteral("values"), QJsonArray::fromStringList(field.values));
    // The "fillable" key appears only when it is false, so its absence means the field can be
    // filled.
    if (!field.fillable())
        json.insert(QStringLiteral("fillable"), false);
    return json;
}

// The values file of fill-form: {"text": {key: string}, "check": {key: bool},
// "choice": {key: string}, "radio": {key: string}, "list": {key: [string, ...]}}; every part may
// be left out. Throws UserError naming the file.
FormValues readFormValues(const QString &path)
{
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(readFile(path), &parseError);
    // readFile's bytes are parsed once; a parse failure gives a null document, and its error text
    // is put into the message.
    if (json.isNull())
        throw UserError(
            QStringLiteral("%1 is not valid JSON: %2.").arg(path, parseError.errorString()));
    if (!json.isObject())
        throw UserError(QStringLiteral("%1 must hold a JSON object.").arg(path));
    const QJsonObject root = json.object();
    const QStringList parts {QStringLiteral("text"), QStringLiteral("check"),
        QStringLiteral("choice"), QStringLiteral("radio"), QStringLiteral("list")};
    // Unknown top-level keys are refused by name rather than ignored, so a misspelt "checks" is
    // reported.
    for (const QString &key : root.keys()) {
        if (!parts.contains(key))
            throw UserError(QStringLiteral("In %1, \"%2\" is not one of \"text\", \"check\", "
                                           "\"choice\", \"radio\" and \"list\".")
                                .arg(path, key));
    }
    const auto isStringList = [](const QJsonValue &value) {
        // toArray on a non-array gives an empty array, so the isArray test is what rejects, for
        // example, a plain string.
        const QJsonArray items = value.toArray();
        return value.isArray()
            && std::all_of(items.begin(), items.end(), [](auto item) { return item.isString(); });
    };
    // Returns the named part's entries once each has passed valid; a missing part gives an empty
    // object, while null, an array or any other non-object fails, as does the first entry that
    // fails valid, e.g. {"check": {"agree": "yes"}}.
    const auto part = [&](const QString &name, auto valid, const char *what) {
        const QJsonValue value = root.value(name);
        const QJsonObject entries = value.toObject();
        bool ok = value.isUndefined() || value.isObject();
        for (auto it = entries.begin(); ok && it != entries.end(); ++it)
            ok = valid(it.value());
        if (!ok)
            throw UserError(QStringLiteral("In %1, \"%2\" must map field keys to %3.")
                                .arg(path, name, QString::fromLatin1(what)));
        return entries;
    };
    const auto isString = [](const QJsonValue &value) { return value.isString(); };
    FormValues values;
    // All five parts are checked before any value is copied, so an error in "list" is reported
    // even when "text" is fine.
    const QJsonObject texts = part(QStringLiteral("text"), isString, "strings");
    const QJsonObject checks = part(
        QStringLiteral("check"), [](const QJsonValue &value) { return value.isBool(); },
        "true or false");
    const QJsonObject choices = part(QStringLiteral("choice"), isString, "strings");
    const QJsonObject radios = part(QStringLiteral("radio"), isString, "strings");
    const QJsonObject lists = part(QStringLiteral("list"), isStringList, "lists of strings");
    for (auto it = texts.begin(); it != texts.end(); ++it)
        values.texts.insert(it.key(), it.value().toString());
    for (auto it = checks.begin(); it != checks.end(); ++it)
        values.checks.insert(it.key(), it.value().toBool());
    for (auto it = choices.begin(); it != choices.end(); ++it)
        values.choices.insert(it.key(), it.value().toString());
    for (auto it = radios.begin(); it != radios.end(); ++it)
        values.radios.insert(it.key(), it.value().toString());
    // Each list entry is converted item by item; the items were already checked to be strings.
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        QStringList items;
        for (const QJsonValue &item : it.value().toArray())
            items << item.toString();
        values.lists.insert(it.key(), items);
    }
    return values;
}

} // namespace

// The new password is read from standard input; --no-copy and --no-print each turn one of the two
// permission arguments false, and the result is written with writeFile.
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

// The file is read raw with readFile and the password taken from standard input; removeProtection
// receives both.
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
    // A text of only spaces counts as empty after trimming and is refused.
    const QString text = args.positional.at(2).trimmed();
    if (text.isEmpty())
        throw UsageError("the watermark text is empty");
    // Without --opacity the value is defaultOpacity, 18 percent; a given value must parse as a
    // whole number.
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
    DocumentText read = await(
        PdfWorker::run(PdfService::extractText, readPdf(args, args.positional.at(0)).bytes));
    // A final newline is added only when missing, so the output always ends with exactly one from
    // here.
    if (!read.text.endsWith(QLatin1Char('\n')))
        read.text += QLatin1Char('\n');
    writeOut(read.text.toUtf8());
    // What could be read is written all the same: a skipped page is said, not a failure.
    if (!read.skipped.isEmpty())
        printErr(skippedPagesMessage(read.skipped));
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
    // The field list is printed as indented JSON, unlike runInfo's compact single line.
    writeOut(QJsonDocument(list).toJson(QJsonDocument::Indented));
    return 0;
}

int runFillForm(const Arguments &args)
{
    // The values file is read after the PDF, and --flatten becomes the last argument of fillForm.
    args.expectPositional(3, 3);
    args.expectFlags({QStringLiteral("--flatten")});
    const PdfInput input = readPdf(args, args.positional.at(0));
    const QByteArray &bytes = input.bytes;
    const FormValues values = readFormValues(args.positional.at(2));
    const QByteArray filled = await(
        PdfWorker::run(PdfService::fillForm, bytes, values, args.has(QStringLiteral("--flatten"))));
    writePdf(args.positional.at(1), filled, input);
    return 0;
}

} // namespace papyrion::cli
