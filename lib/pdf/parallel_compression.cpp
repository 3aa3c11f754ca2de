#include "pdf/parallel_compression.h"

#include "pdf/byte_array_pipeline.h"
#include "pdf/pdf_logging.h"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace papyrion {

namespace {

// Decoded data is compressed in batches of about this many bytes, to bound memory.
constexpr size_t batchBytes = 16 * 1024 * 1024;

struct Job
{
    QPDFObjectHandle stream;
    QByteArray decoded;
    QByteArray compressed;
};

// The streams reachable from the trailer, each once, in the order they are first met.
std::vector<QPDFObjectHandle> reachableStreams(QPDF &pdf)
{
    std::vector<QPDFObjectHandle> streams;
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> pending {pdf.getTrailer()};
    while (!pending.empty()) {
        QPDFObjectHandle object = pending.back();
        pending.pop_back();
        if (object.isIndirect() && !seen.insert(object.getObjGen()).second)
            continue;
        if (object.isStream()) {
            streams.push_back(object);
            object = object.getDict();
        }
        if (object.isArray()) {
            for (auto &item : object.getArrayAsVector())
                pending.push_back(item);
        } else if (object.isDictionary()) {
            for (auto &[key, value] : object.getDictAsMap())
                pending.push_back(value);
        }
    }
    return streams;
}

// The writer has rules of its own for these: metadata is written uncompressed, and a stream may
// be marked to be copied as it is.
bool leftToTheWriter(QPDFObjectHandle &stream)
{
    return !stream.getFilterOnWrite()
        || stream.getDict().getKey("/Type").isNameAndEquals("/Metadata");
}

// The stream's data with every filter decoded, as the writer would decode it; nothing when the
// writer could not decode it either (it then copies the stream as it is).
std::optional<QByteArray> decodedData(QPDFObjectHandle &stream)
{
    ByteArrayPipeline output(0);
    bool decoded = false;
    try {
        if (!stream.pipeStreamData(&output, &decoded, 0, qpdf_dl_generalized, true, true)
            || !decoded)
            return std::nullopt;
    } catch (const std::exception &error) {
        qCDebug(lcPdf) << "Stream left to the writer, it does not decode:" << error.what();
        return std::nullopt;
    }
    return output.take();
}

// data as a zlib stream at level, as Flate filters hold it (qCompress puts the length first);
// empty when zlib fails, which it does only for want of memory.
QByteArray zlibData(const QByteArray &data, int level)
{
    QByteArray compressed = qCompress(data, level);
    compressed.remove(0, 4);
    return compressed;
}

// The bits per byte of data's byte histogram (8 for noise, about 4.5 for English text).
double byteEntropy(const char *data, qsizetype size)
{
    std::array<qsizetype, 256> counts {};
    for (qsizetype i = 0; i < size; ++i)
        ++counts[static_cast<unsigned char>(data[i])];
    double bits = 0;
    for (qsizetype count : counts) {
        if (count > 0) {
            const double p = double(count) / double(size);
            bits -= p * std::log2(p);
        }
    }
    return bits;
}

// True when Flate cannot shrink data even a little: noise, or data compressed already. Deflate
// codes bytes by their frequency and by repeats within the last 32 KB, so data is taken for
// incompressible when every 64 KB stretch of it has the byte frequencies of noise and sampled
// stretches find no repeats at zlib's fastest level. Both tests cost a fraction of compressing.
bool incompressible(const QByteArray &data)
{
    constexpr qsizetype stretch = 64 * 1024;
    constexpr int samples = 16;
    if (data.size() < 4 * stretch)
        return false; // small: the best level costs little
    for (qsizetype at = 0; at < data.size(); at += stretch) {
        if (byteEntropy(data.constData() + at, std::min(stretch, data.size() - at)) < 7.99)
            return false;
    }
    for (int sample = 0; sample < samples; ++sample) {
        const qsizetype at = (data.size() - stretch) * sample / (samples - 1);
        const QByteArray part = QByteArray::fromRawData(data.constData() + at, stretch);
        if (zlibData(part, 1).size() < stretch * 99 / 100)
            return false;
    }
    return true;
}

QByteArray deflate(const QByteArray &data)
{
    // Data that does not compress is stored in Flate's uncompressed blocks: the best level
    // would search it at length for matches and then store it all the same, a little larger.
    if (incompressible(data)) {
        if (QByteArray stored = zlibData(data, 0); !stored.isEmpty())
            return stored;
    }
    // Room for data that does not compress at all: Flate then adds 5 bytes per 16 KB block.
    const size_t size = size_t(data.size());
    ByteArrayPipeline output(qsizetype(size + size / 1024 + 64));
    Pl_Flate flate("compress stream", &output, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char *>(data.constData()), size);
    flate.finish();
    return output.take();
}

// Compresses every job's data on up to hardware_concurrency() threads, this one included.
void deflateAll(std::vector<Job> &jobs)
{
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, jobs.size());
    std::atomic<size_t> next {0};
    std::vector<std::exception_ptr> failures(threads);
    const auto work = [&](size_t worker) {
        try {
            for (size_t i = next++; i < jobs.size(); i = next++)
                jobs[i].compressed = deflate(jobs[i].decoded);
        } catch (...) {
            failures[worker] = std::current_exception();
            next = jobs.size();
        }
    };
    std::vector<std::thread> helpers;
    for (size_t worker = 1; worker < threads; ++worker) {
        try {
            helpers.emplace_back(work, worker);
        } catch (const std::system_error &error) {
            qCDebug(lcPdf) << "Compressing on" << worker
                           << "threads, no more to be had:" << error.what();
            break; // no more threads to be had: the ones running share the work
        }
    }
    work(0);
    for (std::thread &helper : helpers)
        helper.join();
    for (const auto &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

void compressBatch(std::vector<Job> &jobs)
{
    if (jobs.empty())
        return;
    deflateAll(jobs);
    const QPDFObjectHandle flate = QPDFObjectHandle::newName("/FlateDecode");
    for (Job &job : jobs) {
        // Handed to the writer as they are, without copying them into a qpdf buffer first.
        job.stream.replaceStreamData(
            [data = job.compressed](Pipeline *pipeline) {
                pipeline->write(
                    reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
                pipeline->finish();
            },
            flate, QPDFObjectHandle::newNull());
    }
    jobs.clear();
}

} // namespace

void compressStreamsInParallel(QPDF &pdf)
{
    std::vector<Job> batch;
    size_t pendingBytes = 0;
    for (QPDFObjectHandle &stream : reachableStreams(pdf)) {
        if (leftToTheWriter(stream))
            continue;
        std::optional<QByteArray> decoded = decodedData(stream);
        if (!decoded)
            continue;
        pendingBytes += size_t(decoded->size());
        batch.push_back({stream, std::move(*decoded), {}});
        if (pendingBytes >= batchBytes) {
            compressBatch(batch);
            pendingBytes = 0;
        }
    }
    compressBatch(batch);
}

} // namespace papyrion
