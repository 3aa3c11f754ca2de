/*
 * Writes every page of a document as a PNG file. A PdfWorker task drives renderPngPages page by
 * page, and its callback checks the stop token, names the file, picks a free path and writes it.
 * Progress reaches the interface thread as queued calls to a local QObject, which the coroutine
 * flushes before it returns. A render or write failure is kept in a local; the callback returns
 * false to stop rendering, and the error is thrown only once renderPngPages has returned.
 */
#include "services/page_image_renderer.h"

#include "pdf/page_images.h"
#include "pdf/user_error.h"
#include "services/pdf_worker.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <QSaveFile>

#include <limits>
#include <optional>

namespace papyrion {

QString PageImageRenderer::uniquePath(const QString &folder, const QString &stem)
{
    // A dangling symbolic link counts as taken: writing through it would land elsewhere.
    const auto taken = [](const QString &path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    QString candidate = folder + "/" + stem + ".png";
    // Numbering starts at 2. With stem.png and stem (2).png present, the loop returns stem
    // (3).png.
    for (int number = 2; taken(candidate); ++number)
        candidate = QStringLiteral("%1/%2 (%3).png").arg(folder, stem).arg(number);
    return candidate;
}

QCoro::Task<QStringList> PageImageRenderer::renderToImages(
    RenderSource source, QString outputDir, QString baseName, ImageExportOptions options)
{
    // Progress is posted to this object, on the interface thread; what is still on its way when
    // the export ends goes with it.
    QObject receiver;
    QObject *progressTo = &receiver;
    // Every value the worker uses is captured by value. progressTo is only the target of queued
    // calls, so onProgress runs on the receiver's thread, not the worker.
    QCoro::Task<QStringList> writing = PdfWorker::run<QStringList>(
        [source, outputDir, baseName, dpi = options.dpi, stop = options.stop, gate = options.gate,
            progressTo, onProgress = options.onProgress]() -> QStringList {
            QStringList written;
            std::optional<QString> failure;
            const PageImagesEnd end = renderPngPages(source, dpi, 0,
                std::numeric_limits<int>::max(), [&](int index, int pageCount, QByteArray &&png) {
                    // Returning false stops later pages. A cancelled export sets no failure, so it
                    // returns the paths written so far instead of throwing.
                    if (stop.isCancelled())
                        return false;
                    const int number = index + 1;
                    if (png.isEmpty()) {
                        failure = QStringLiteral("Could not render page %1.").arg(number);
                        return false;
                    }
                    // Pads to three digits at least: page 7 gives baseName_007 and page 1234 gives
                    // baseName_1234.
                    const QString name = QStringLiteral("%1_%2").arg(baseName).arg(
                        number, 3, 10, QLatin1Char('0'));
                    const QString path = uniquePath(outputDir, name);
                    QSaveFile file(path);
                    // QSaveFile puts the file at path only on commit, so a failed write leaves no
                    // partial PNG there.
                    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()
                        || !file.commit()) {
                        failure = QStringLiteral("Could not write %1.").arg(path);
                        return false;
                    }
                    written.append(path);
                    if (onProgress)
                        QMetaObject::invokeMethod(
                            progressTo,
                            [onProgress, number, pageCount] { onProgress(number, pageCount); },
                            Qt::QueuedConnection);
                    if (gate)
                        gate->pass(int(written.size()));
                    return true;
                });
            // Checked before the callback's own failure, so a document that cannot be opened
            // reports that first.
            if (end == PageImagesEnd::unreadable)
                throw UserError(QStringLiteral("This document cannot be read."));
            if (failure)
                throw UserError(*failure);
            return written;
        });
    QStringList written = co_await writing;
    // Progress posted just before the end is told before the receiver goes.
    QCoreApplication::sendPostedEvents(&receiver);
    co_return written;
}

} // namespace papyrion
