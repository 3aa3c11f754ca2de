#pragma once

#include <QByteArray>

#include <qpdf/Pipeline.hh>

namespace papyrion {

// The end of a qpdf pipeline that collects what is written in one QByteArray. qpdf's own memory
// output copies the whole file twice more after writing it (into a buffer, then out of it); this
// one grows in place and hands over the array it wrote.
class ByteArrayPipeline final : public Pipeline
{
public:
    // expectedSize: about how many bytes will be written; reserved up front so that a large
    // document is not copied while it grows. Reserved but unused pages are never touched.
    explicit ByteArrayPipeline(qsizetype expectedSize);

    void write(unsigned char const *data, size_t length) override;
    void finish() override { }

    // The bytes written so far, without spare capacity; the pipeline is empty afterwards.
    QByteArray take();

private:
    QByteArray _bytes;
};

} // namespace papyrion
