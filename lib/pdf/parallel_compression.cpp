#include "pdf/parallel_compression.h"

#include "pdf/byte_array_pipeline.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace papyrion {

namespace {

// Decoded data is compressed in batches of about this many bytes, to bound memory.
constexpr size_t batchBytes = 16 * 1024 * 1024;

struct Job
{
    QPDFObjectHandle stream;
    std::shared_ptr<Buffer> decoded;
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

// The writer has rules of its own for these: metadata is written uncompressed, empty streams
// are not compressed, and a stream may be marked to be copied as it is.
bool leftToTheWriter(QPDFObjectHandle &stream)
{
    QPDFObjectHandle dict = stream.getDict();
    QPDFObjectHandle length = dict.getKey("/Length");
    return !stream.getFilterOnWrite() || dict.getKey("/Type").isNameAndEquals("/Metadata")
        || (length.isInteger() && length.getIntValue() == 0);
}

// The stream's data with every filter decoded, as the writer would decode it; null when the
// writer could not decode it either (it then copies the stream as it is).
std::shared_ptr<Buffer> decodedData(QPDFObjectHandle &stream)
{
    Pl_Buffer output("decoded stream");
    bool decoded = false;
    try {
        if (!stream.pipeStreamData(&output, &decoded, 0, qpdf_dl_generalized, true, true)
            || !decoded)
            return nullptr;
    } catch (const std::exception &) {
        return nullptr;
    }
    return output.getBufferSharedPointer();
}

QByteArray deflate(const Buffer &data)
{
    // Room for data that does not compress at all: Flate then adds 5 bytes per 16 KB block.
    const size_t size = data.getSize();
    ByteArrayPipeline output(qsizetype(size + size / 1024 + 64));
    Pl_Flate flate("compress stream", &output, Pl_Flate::a_deflate);
    flate.write(data.getBuffer(), size);
    flate.finish();
    return output.take();
}

// Compresses every job's data on up to hardware_concurrency() threads.
void deflateAll(std::vector<Job> &jobs)
{
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, jobs.size());
    std::atomic<size_t> next {0};
    std::vector<std::exception_ptr> failures(threads);
    const auto work = [&](size_t worker) {
        try {
            for (size_t i = next++; i < jobs.size(); i = next++)
                jobs[i].compressed = deflate(*jobs[i].decoded);
        } catch (...) {
            failures[worker] = std::current_exception();
            next = jobs.size();
        }
    };
    std::vector<std::jthread> helpers;
    for (size_t worker = 1; worker < threads; ++worker)
        helpers.emplace_back(work, worker);
    work(0);
    helpers.clear(); // joins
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
        std::shared_ptr<Buffer> decoded = decodedData(stream);
        if (!decoded)
            continue;
        pendingBytes += decoded->getSize();
        batch.push_back({stream, std::move(decoded), {}});
        if (pendingBytes >= batchBytes) {
            compressBatch(batch);
            pendingBytes = 0;
        }
    }
    compressBatch(batch);
}

} // namespace papyrion
