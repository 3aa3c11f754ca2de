#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <map>
#include <memory>
#include <set>

namespace papyrion {

// What one signature field of a file states, and whether its byte range holds up against the
// file's own bytes. Nothing here is trusted: every value is as the file spells it.
struct SignedField
{
    QString fieldName; // fully qualified
    QByteArray subFilter; // without its slash, e.g. "adbe.pkcs7.detached"; empty when missing
    QString signerName; // /Name
    QString reason; // /Reason
    QString location; // /Location
    QString contact; // /ContactInfo
    QDateTime statedTime; // /M; invalid when missing or unreadable
    QList<qint64> byteRange; // as stated; empty when it is not an array of integers
    QByteArray contents; // the /Contents string: the DER signature and its padding
    qsizetype dictionaryOffset = -1; // where the signature dictionary starts (file order)
    // Empty when the byte range passed every check; else the sentence saying what is wrong
    // with it (not four whole numbers, not from the start, outside the file, its gap not exactly
    // this dictionary's /Contents, or not ending at the end of a revision).
    QString byteRangeFault;
    // One past the last byte of the revision that added the signature (its %%EOF line), when
    // the byte range passed; -1 otherwise.
    qsizetype revisionEnd = -1;
    // 1, 2 or 3 when the signature certifies the document (/DocMDP with this /P); 0 when not.
    int certificationLevel = 0;
};

// The /P of a /DocMDP transform in a signature dictionary's /Reference: 1 to 3 (2 when left out,
// and 1, the strictest, when it is not one of them); 0 when the signature does not certify.
int certificationLevelOf(QPDFObjectHandle signature);

// A file's signature fields, read from the file's bytes as they are: the fields come from the
// form's /Fields (never from the pages, so a large document is not walked), each checked against
// the raw bytes. The bytes must outlive the object. Not thread-safe; one per job.
class SignedFile
{
public:
    // Throws UserError "The document could not be read: {qpdf's words}." when qpdf cannot open
    // it, even with repair.
    explicit SignedFile(const QByteArray &bytes);
    ~SignedFile();
    SignedFile(const SignedFile &) = delete;
    SignedFile &operator=(const SignedFile &) = delete;

    // True when qpdf had to rebuild the cross-reference to open the file: offsets in it could
    // not be trusted.
    bool repaired() const { return _repaired; }
    // Every field of type /Sig whose value is a dictionary, in the order of their dictionaries
    // in the file. Fields in damaged form trees are skipped, never followed without bound.
    QList<SignedField> signatures();
    QPDF &qpdf() { return *_qpdf; }
    const QByteArray &bytes() const { return _bytes; }
    // Where %PDF- starts: qpdf's offsets count from there.
    qsizetype headerOffset() const { return _headerOffset; }

private:
    void _collect(QPDFObjectHandle field, const QString &parentName, int depth,
        QList<SignedField> &found, std::set<QPDFObjGen> &seen);
    SignedField _read(QPDFObjectHandle signature, const QString &name);
    void _checkByteRange(SignedField &field, qsizetype objectOffset);
    qsizetype _offsetOf(QPDFObjGen id);

    const QByteArray &_bytes;
    std::unique_ptr<QPDF> _qpdf;
    qsizetype _headerOffset = 0;
    bool _repaired = false;
    std::map<QPDFObjGen, QPDFXRefEntry> _xref; // read on first use
    bool _xrefRead = false;
};

} // namespace papyrion
