#pragma once

#include <QByteArray>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <vector>

namespace papyrion {

// Every object of a loaded document as it reads now, to tell afterwards which ones an operation
// changed. qpdf keeps the file's own object numbers while a document is loaded (only its writer
// renumbers), so the changed objects, written under those numbers after the original bytes, make
// an incremental update of the file. Not thread-safe; belongs to one loaded document.
class ObjectSnapshot
{
public:
    // Reads every object of the cross-reference and the raw data of every stream. Throws what
    // qpdf throws for an object it cannot read.
    explicit ObjectSnapshot(QPDF &qpdf);

    // The objects noted here that now read differently: another value, another stream
    // dictionary or other raw stream data. New objects are not listed; they are reached from
    // the changed ones. In object-number order.
    std::vector<QPDFObjectHandle> changed(QPDF &qpdf) const;

private:
    // A digest of the object's text (references as "n g R") and, for a stream, its raw data.
    static QByteArray _fingerprint(QPDFObjectHandle object);

    std::map<QPDFObjGen, QByteArray> _fingerprints;
};

} // namespace papyrion
