/*
 * Walks the object graph from the trailer with an explicit stack and marks each unmodified stream
 * whose /Subtype is /Image so that qpdf's writer copies its encoded bytes instead of filtering
 * them again. Each indirect object is visited once.
 */
#include "pdf/image_streams.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <set>
#include <vector>

namespace papyrion {

void keepImageStreamsAsTheyAre(QPDF &pdf)
{
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> pending {pdf.getTrailer()};
    while (!pending.empty()) {
        QPDFObjectHandle object = std::move(pending.back());
        pending.pop_back();
        // Direct objects have no number and are always walked. An indirect one met again is
        // skipped, which also ends reference cycles.
        if (object.isIndirect() && !seen.insert(object.getObjGen()).second)
            continue;
        if (object.isStream()) {
            QPDFObjectHandle dict = object.getDict();
            if (dict.getKey("/Subtype").isNameAndEquals("/Image") && !object.isDataModified())
                object.setFilterOnWrite(false);
            object = dict;
        }
        if (object.isArray()) {
            for (auto item : object.aitems()) {
                if (item.isIndirect() || item.isArray() || item.isDictionary())
                    pending.push_back(item);
            }
        } else if (object.isDictionary()) {
            for (auto item : object.ditems()) {
                if (item.second.isIndirect() || item.second.isArray() || item.second.isDictionary())
                    pending.push_back(item.second);
            }
        }
    }
}

} // namespace papyrion
