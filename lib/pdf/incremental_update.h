#pragma once

#include <QByteArray>
#include <QList>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <set>

namespace papyrion {

class PdfDocument;

// Appends an incremental update to a document's original bytes: the changed and new objects, a
// cross-reference section and a trailer whose /Prev points at the original's last one. The
// original bytes stay a byte-for-byte prefix of the result, so signatures over them stay valid.
// qpdf reads the document and holds the objects; it cannot write an update, so this does.
//
// The section is a cross-reference stream when the original's last section is one, else a
// classic table (hybrid files, whose last section is a table, get a table). /Root, /Info and
// /ID of the original trailer are kept. Not thread-safe; belongs to one loaded document.
class IncrementalUpdate
{
public:
    // document must have been loaded from `original`. Throws UserError when the document is
    // encrypted (the new objects would have to be encrypted too) — see encryptedSentence() —
    // or when the original's last cross-reference section cannot be found (see canAppendTo()).
    IncrementalUpdate(PdfDocument &document, const QByteArray &original);

    // True when the bytes end with a startxref that points at a cross-reference table or stream,
    // so an update can chain to it. A damaged file that qpdf had to reconstruct may not.
    static bool canAppendTo(const QByteArray &original);
    static QString encryptedSentence();
    // Makes qpdf number the objects made from now on past the file's /Size, so that none takes
    // the number of an object it does not hold as one (a cross-reference stream), which an
    // update would then seem to replace. The constructor does it; call it earlier when objects
    // are made before the update is.
    static void numberNewObjectsPastSize(QPDF &qpdf);

    // Writes this object (an existing one that changed, or a new one) in the update. New
    // objects it refers to, directly or through other new objects, are written too.
    void add(QPDFObjectHandle object);
    // Writes the object with this number from `body` verbatim (the text between "obj" and
    // "endobj"), for a caller that needs to know where its bytes land. id must be an indirect
    // object of the document (a placeholder made with makeIndirectObject).
    void addVerbatim(QPDFObjGen id, const QByteArray &body);
    // Puts annotation (a new indirect object) on the page's /Annots and writes it and the object
    // that changed (the page, or its own /Annots array).
    void addAnnotation(QPDFObjectHandle page, QPDFObjectHandle annotation);

    // The original bytes followed by the update. Call once.
    QByteArray write();
    // Where the body of an object written verbatim starts in write()'s result.
    qsizetype bodyOffset(QPDFObjGen id) const;

private:
    enum class Section { table, stream };

    void collect(QPDFObjectHandle object, std::set<QPDFObjGen> &seen);
    QByteArray serialise(QPDFObjectHandle object) const;
    QByteArray trailerEntries(qsizetype size) const;
    void writeTable(QByteArray &out, qsizetype size);
    void writeStream(QByteArray &out, qsizetype size);

    PdfDocument &_document;
    QByteArray _original;
    qsizetype _headerOffset = 0; // where %PDF- starts; the file's offsets count from there
    qsizetype _previous = 0; // the original's last cross-reference section (file-relative)
    Section _section = Section::table;
    std::set<QPDFObjGen> _existing; // the original's objects
    std::map<QPDFObjGen, QPDFObjectHandle> _objects;
    std::map<QPDFObjGen, QByteArray> _verbatim;
    std::map<QPDFObjGen, qsizetype> _offsets; // object start, file-relative
    std::map<QPDFObjGen, qsizetype> _bodyOffsets; // absolute
};

} // namespace papyrion
