/*
 * Opens a document with poppler through a private read-only device over the source's bytes. If the
 * given password leaves the document locked, its Latin-1 form is tried as well. Any reason for
 * failing is recorded, and on failure the document is dropped, so failure and document never
 * coexist. The device must outlive the document reading through it, which sets the order of
 * teardown in move assignment.
 */
#include "pdf/poppler_file.h"

#include <poppler-qt6.h>

#include <algorithm>
#include <cstring>

namespace papyrion {

namespace {

// Read-only random access to shared bytes. Unlike QBuffer, it says nothing on the console when
// poppler seeks past the end of a damaged file.
class ByteDevice : public QIODevice
{
public:
    explicit ByteDevice(const QByteArray &bytes)
        : _bytes(bytes)
    { }

    bool isSequential() const override { return false; }
    qint64 size() const override { return _bytes.size(); }
    bool seek(qint64 position) override
    {
        const bool inside = position >= 0 && position <= size();
        // The position is clamped so the device never stands outside the data, but a seek beyond
        // it still reports false. seek(size() + 10) moves to the end and returns false.
        return QIODevice::seek(std::clamp<qint64>(position, 0, size())) && inside;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Reads stop at the end of the data: at pos() == size() the count is 0, which ends
        // poppler's reading.
        const qint64 count = std::clamp<qint64>(size() - pos(), 0, maxSize);
        std::memcpy(data, _bytes.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray _bytes;
};

} // namespace

PopplerFile::PopplerFile() = default;
PopplerFile::PopplerFile(PopplerFile &&) noexcept = default;
PopplerFile::~PopplerFile() = default;

PopplerFile &PopplerFile::operator=(PopplerFile &&other) noexcept
{
    document.reset();
    device = std::move(other.device);
    document = std::move(other.document);
    failure = other.failure;
    return *this;
}

PopplerFile openPopplerFile(const RenderSource &source)
{
    PopplerFile opened;
    opened.device = std::make_unique<ByteDevice>(source.bytes); // shared, not copied
    // Empty bytes are never handed to poppler; the document stays null and the failure is
    // "damaged".
    if (!source.bytes.isEmpty() && opened.device->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        opened.document
            = Poppler::Document::load(opened.device.get(), source.password, source.password);
    if (opened.document && opened.document->isLocked() && !source.password.isEmpty()) {
        // AES-256 passwords are UTF-8; older handlers take PDFDocEncoding, which is Latin-1 for
        // the characters it shares with it.
        const QString text = QString::fromUtf8(source.password);
        const QByteArray latin1 = text.toLatin1();
        if (latin1 != source.password && QString::fromLatin1(latin1) == text)
            opened.document->unlock(latin1, latin1);
    }
    if (!opened.document)
        opened.failure = PdfLoadFailure::damaged;
    else if (opened.document->isLocked())
        opened.failure = source.password.isEmpty() ? PdfLoadFailure::passwordRequired
                                                   : PdfLoadFailure::wrongPassword;
    else if (opened.document->numPages() <= 0)
        opened.failure = PdfLoadFailure::noPages;
    // A locked or pageless document is dropped here, so a failure is reported only with a null
    // document.
    if (opened.failure) {
        opened.document.reset();
        return opened;
    }
    opened.document->setRenderHint(Poppler::Document::Antialiasing);
    opened.document->setRenderHint(Poppler::Document::TextAntialiasing);
    return opened;
}

} // namespace papyrion
