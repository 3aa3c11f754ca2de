// Text recognition from the command line: the same engine as the editor's OCR command.

#include "commands.h"

#include "pdf/text_layer.h"
#include "services/ocr_service.h"
#include "services/pdf_worker.h"

#include <cstdio>
#include <optional>

namespace papyrion::cli {

// With --searchable FILE the recognised text layers are added to the PDF and written to FILE;
// otherwise the recognised text goes to standard output. Progress always goes to standard error,
// so standard output carries only the text.
int runOcr(const Arguments &args, Tools &tools)
{
    args.expectPositional(1, 1);
    args.expectFlags({});
    OcrOptions options;
    if (args.options.contains(QStringLiteral("--lang"))) {
        options.language = args.options.value(QStringLiteral("--lang")).trimmed();
        if (options.language.isEmpty())
            throw UsageError("the language is a tesseract code such as eng");
    }
    if (args.options.contains(QStringLiteral("--dpi"))) {
        bool ok = false;
        options.dpi = args.options.value(QStringLiteral("--dpi")).toInt(&ok);
        // The accepted range, 30 to 1200, is narrower than render's 1 to 2400.
        if (!ok || options.dpi < 30 || options.dpi > 1200)
            throw UsageError("the DPI is a whole number from 30 to 1200");
    }
    // An option given with an empty value is refused below, so the result is never written to a
    // nameless path.
    const std::optional<QString> searchable = args.options.contains(QStringLiteral("--searchable"))
        ? std::optional(args.options.value(QStringLiteral("--searchable")))
        : std::nullopt;
    if (searchable && searchable->isEmpty())
        throw UsageError("--searchable needs the file to write");
    const PdfInput pdf = readPdf(args, args.positional.at(0));
    OcrService ocr(tools);
    const RenderSource source {pdf.source, 1, pdf.password};
    const auto progress = [](int done, int total) {
        printErr(QStringLiteral("Read page %1 of %2").arg(done).arg(total));
    };
    if (searchable) {
        const Recognition recognition
            = await(ocr.recognise(source, options, OcrOutput::textLayer, CancelToken(), progress));
        // When no page was recognised, addTextLayers is not run and the input bytes are written
        // unchanged.
        const QByteArray result = recognition.recognisedCount() > 0
            ? await(PdfWorker::run(addTextLayers, pdf.bytes, recognition.textLayers()))
            : pdf.bytes;
        writePdf(*searchable, result, pdf);
        // The summary reports how many pages were recognised and how many already had text.
        printErr(OcrService::searchableSummary(
            recognition.recognisedCount(), recognition.hadTextCount()));
        return 0;
    }
    QString text = await(ocr.ocrText(source, options, CancelToken(), progress));
    // A final newline is added only to non-empty text, so an empty result prints nothing at all.
    if (!text.isEmpty())
        text += QLatin1Char('\n');
    const QByteArray out = text.toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace papyrion::cli
