#include "pdf/byte_array_pipeline.h"

#include "pdf/allocator.h"

#include <utility>

namespace papyrion {

ByteArrayPipeline::ByteArrayPipeline(qsizetype expectedSize)
    : Pipeline("QByteArray output", nullptr)
{
    _bytes.reserve(expectedSize);
    adviseLargePages(_bytes.data(), size_t(_bytes.capacity()));
}

void ByteArrayPipeline::write(unsigned char const *data, size_t length)
{
    _bytes.append(reinterpret_cast<const char *>(data), qsizetype(length));
}

QByteArray ByteArrayPipeline::take()
{
    // Gives the unused tail back; glibc shrinks a block in place, without copying it.
    _bytes.squeeze();
    return std::exchange(_bytes, QByteArray());
}

} // namespace papyrion
