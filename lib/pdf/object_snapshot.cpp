/*
 * Takes a SHA-1 digest of every object in qpdf's cross-reference table at construction. changed()
 * digests each one again and returns those whose digest differs. A stream's digest covers its
 * dictionary text, a separator and its raw encoded data, so a change to either shows.
 */
#include "pdf/object_snapshot.h"

#include <QCryptographicHash>

#include <qpdf/Buffer.hh>

namespace papyrion {

ObjectSnapshot::ObjectSnapshot(QPDF &qpdf)
{
    for (const auto &[id, entry] : qpdf.getXRefTable())
        _fingerprints.emplace(id, _fingerprint(qpdf.getObjectByObjGen(id)));
}

std::vector<QPDFObjectHandle> ObjectSnapshot::changed(QPDF &qpdf) const
{
    std::vector<QPDFObjectHandle> result;
    // Iterating the std::map yields object-number order.
    for (const auto &[id, fingerprint] : _fingerprints) {
        auto object = qpdf.getObjectByObjGen(id);
        if (_fingerprint(object) != fingerprint)
            result.push_back(object);
    }
    return result;
}

QByteArray ObjectSnapshot::_fingerprint(QPDFObjectHandle object)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (object.isStream()) {
        hash.addData(QByteArray::fromStdString(object.getDict().unparseResolved()));
        hash.addData(QByteArrayView("\nstream\n"));
        const auto data = object.getRawStreamData();
        hash.addData(QByteArrayView(
            reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize())));
    } else {
        hash.addData(QByteArray::fromStdString(object.unparseResolved()));
    }
    return hash.result();
}

} // namespace papyrion
