/*
 * Classifies what was written after a signed revision by comparing qpdf's cross-reference tables
 * of that revision and of the whole file. changesAfter first collects objects whose offset moved,
 * which may be rewritten object streams. It then hands each object whose place differs, or that
 * sits in such a stream, to a Classifier, which looks at the object in both revisions and names a
 * Kind. record folds each Kind into the RevisionChanges flags. A changed root, objects gone from
 * the whole file and any exception count as other.
 */
#include "pdf/revision_changes.h"

#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace papyrion {

namespace {

// Bounds the climb up /Parent chains in inherited, so a loop of /Parent references ends after at
// most 33 dictionaries.
constexpr int maxParentDepth = 32;

// record turns each kind but carrier into the RevisionChanges flag of the same name; carrier sets
// nothing, because its change is counted through whatever uses it.
enum class Kind { carrier, signatures, formValues, annotations, pages, other };

// Where an object is stored: its offset, or its object stream and index there.
using Place = std::tuple<int, long long, long long>;

// Only type 1 entries (an offset, index 0) and type 2 entries (inside an object stream) have a
// place; free and other entries give none. The leading type keeps an offset from matching a stream
// number of the same value.
std::optional<Place> placeOf(const QPDFXRefEntry &entry)
{
    if (entry.getType() == 1)
        return Place {1, entry.getOffset(), 0};
    if (entry.getType() == 2)
        return Place {2, entry.getObjStreamNumber(), entry.getObjStreamIndex()};
    return std::nullopt;
}

// Returns the key from the object or from its nearest /Parent. It returns null when the chain
// ends, reaches a non-dictionary or passes maxParentDepth.
QPDFObjectHandle inherited(QPDFObjectHandle object, const char *key)
{
    for (int up = 0; object.isDictionary() && up <= maxParentDepth; ++up) {
        if (object.hasKey(key))
            return object.getKey(key);
        object = object.getKey("/Parent");
    }
    return QPDFObjectHandle::newNull();
}

bool isSignatureField(QPDFObjectHandle object)
{
    return object.isDictionary() && inherited(object, "/FT").isNameAndEquals("/Sig");
}

// The keys whose values differ between two dictionaries (values compared as written, so a
// reference is equal when it names the same object).
std::set<std::string> changedKeys(QPDFObjectHandle before, QPDFObjectHandle after)
{
    std::set<std::string> keys = before.getKeys();
    for (const auto &key : after.getKeys())
        keys.insert(key);
    std::set<std::string> changed;
    for (const auto &key : keys) {
        if (before.getKey(key).unparse() != after.getKey(key).unparse())
            changed.insert(key);
    }
    return changed;
}

bool within(const std::set<std::string> &keys, std::initializer_list<const char *> allowed)
{
    for (const auto &key : keys) {
        if (std::find_if(allowed.begin(), allowed.end(), [&](const char *a) { return key == a; })
            == allowed.end())
            return false;
    }
    return true;
}

// A list of annotations that changed: signatures when only signature fields were added.
Kind annotationListChange(QPDFObjectHandle before, QPDFObjectHandle after)
{
    std::set<QPDFObjGen> earlier;
    if (before.isArray()) {
        for (auto item : before.aitems())
            earlier.insert(item.getObjGen());
    }
    if (!after.isArray())
        return Kind::annotations;
    std::set<QPDFObjGen> now;
    bool added = false;
    for (auto item : after.aitems()) {
        now.insert(item.getObjGen());
        // Only indirect items can be recognised as kept, since direct ones all share the id 0 0.
        // An item that is new or direct must be a signature field. For example, [12 0 R] becoming
        // [12 0 R 40 0 R], with 40 a /Sig field, gives signatures.
        if (earlier.count(item.getObjGen()) && item.isIndirect())
            continue;
        if (!isSignatureField(item))
            return Kind::annotations;
        added = true;
    }
    // An annotation that is gone, or a list with nothing added (only reordered, say), counts as
    // annotations.
    for (const auto &id : earlier) {
        if (!now.count(id))
            return Kind::annotations;
    }
    return added ? Kind::signatures : Kind::annotations;
}

bool isAnnotationList(QPDFObjectHandle array)
{
    // Recognises an array as a list of annotations when it is not empty and each item resolves to
    // a dictionary with /Rect.
    if (!array.isArray() || array.getArrayNItems() == 0)
        return false;
    for (auto item : array.aitems()) {
        if (!item.isDictionary() || !item.hasKey("/Rect"))
            return false;
    }
    return true;
}

class Classifier
{
public:
    Classifier(QPDF &before, QPDF &after)
        : _before(before)
        , _after(after)
    {
        // Ids of the whole file's root, form, field list, metadata and information. One that is
        // missing or direct gets 0 0 and so matches no object classify is given.
        auto root = after.getRoot();
        _root = root.getObjGen();
        _form = root.getKey("/AcroForm").getObjGen();
        _fields = root.getKey("/AcroForm").getKey("/Fields").getObjGen();
        _metadata = root.getKey("/Metadata").getObjGen();
        _info = after.getTrailer().getKey("/Info").getObjGen();
    }

    Kind classify(QPDFObjGen id, bool existed)
    {
        auto now = _after.getObject(id);
        auto was = existed ? _before.getObject(id) : QPDFObjectHandle::newNull();
        // Order matters. An object rewritten with the same content is a carrier first.
        // Information, metadata and every new object but the root are then judged by what they
        // are, and only after that are changed objects compared by type.
        if (existed && _same(was, now))
            return Kind::carrier;
        if (id == _info || id == _metadata || (!existed && !now.isNull() && id != _root))
            return _newObject(now);
        if (now.isNull() || now.getTypeCode() != was.getTypeCode())
            return Kind::other;
        if (now.isStream())
            return _contentStreams().count(id) ? Kind::pages : Kind::other;
        if (now.isArray()) {
            // The form's field list is a carrier, because the fields added to it are classified
            // themselves.
            if (id == _fields)
                return Kind::carrier;
            if (isAnnotationList(now) || isAnnotationList(was))
                return annotationListChange(was, now);
            return Kind::other;
        }
        if (!now.isDictionary())
            return Kind::other;
        return _changedDictionary(id, was, now);
    }

private:
    bool _same(QPDFObjectHandle was, QPDFObjectHandle now)
    {
        if (was.getTypeCode() != now.getTypeCode())
            return false;
        // Resolved: the text of an indirect object itself is only its reference.
        if (!now.isStream())
            return was.unparseResolved() == now.unparseResolved();
        // Streams are the same when their dictionaries read alike and their raw, still encoded
        // bytes match, so the same data compressed differently counts as changed.
        if (was.getDict().unparse() != now.getDict().unparse())
            return false;
        const auto before = was.getRawStreamData();
        const auto after = now.getRawStreamData();
        return before->getSize() == after->getSize()
            && std::equal(
                before->getBuffer(), before->getBuffer() + before->getSize(), after->getBuffer());
    }

    // A new object: what it is, or a carrier (fonts, images, appearance streams) that counts
    // only through the object that uses it.
    Kind _newObject(QPDFObjectHandle now)
    {
        // New streams, arrays and plain values are carriers; a new content stream, for one, counts
        // through the changed page dictionary that refers to it.
        if (!now.isDictionary())
            return Kind::carrier;
        if (now.getKey("/Type").isNameAndEquals("/Sig")
            || now.getKey("/Type").isNameAndEquals("/DocTimeStamp"))
            return Kind::signatures;
        if (now.getKey("/Type").isNameAndEquals("/Page")
            || now.getKey("/Type").isNameAndEquals("/Pages"))
            return Kind::pages;
        if (isSignatureField(now))
            return Kind::signatures;
        if (now.hasKey("/FT") || (now.hasKey("/Subtype") && now.hasKey("/Rect")))
            return Kind::annotations;
        return Kind::carrier;
    }

    Kind _changedDictionary(QPDFObjGen id, QPDFObjectHandle was, QPDFObjectHandle now)
    {
        const auto keys = changedKeys(was, now);
        // A first signature adds /AcroForm to the root, which is a carrier; a root whose /Pages or
        // any other key changed is other.
        if (id == _root)
            return within(keys, {"/AcroForm"}) ? Kind::carrier : Kind::other;
        if (id == _form)
            return within(keys, {"/Fields", "/SigFlags", "/DR", "/DA", "/NeedAppearances"})
                ? Kind::carrier
                : Kind::other;
        auto type = now.getKey("/Type");
        if (type.isNameAndEquals("/Sig") || type.isNameAndEquals("/DocTimeStamp"))
            return Kind::other; // a signature rewritten after it was made
        if (type.isNameAndEquals("/Page")) {
            // A page whose only changed key is /Annots is judged by its annotation list, compared
            // resolved; any other change to a page counts as pages.
            if (within(keys, {"/Annots"}))
                return annotationListChange(was.getKey("/Annots"), now.getKey("/Annots"));
            return Kind::pages;
        }
        if (type.isNameAndEquals("/Pages"))
            return Kind::pages;
        if (isSignatureField(now) || isSignatureField(was))
            return within(keys, {"/V", "/AP", "/AS", "/Lock", "/SV"}) ? Kind::signatures
                                                                      : Kind::annotations;
        // A form field, by its own or an inherited /FT: new values or appearances are form values,
        // and other changes are annotations.
        if (now.hasKey("/FT") || inherited(now, "/FT").isName())
            return within(keys, {"/V", "/AS", "/AP", "/MK"}) ? Kind::formValues : Kind::annotations;
        if (now.hasKey("/Subtype") && now.hasKey("/Rect"))
            return Kind::annotations;
        return Kind::other;
    }

    // The signed revision's page content streams, read once and only when a changed stream
    // needs them.
    const std::set<QPDFObjGen> &_contentStreams()
    {
        // Filled on the first call. A /Contents array contributes each of its streams, and a
        // single /Contents contributes its own id.
        if (_contentRead)
            return _content;
        _contentRead = true;
        for (auto page : _before.getAllPages()) {
            auto contents = page.getKey("/Contents");
            if (contents.isArray()) {
                for (auto item : contents.aitems())
                    _content.insert(item.getObjGen());
            } else {
                _content.insert(contents.getObjGen());
            }
        }
        return _content;
    }

    QPDF &_before;
    QPDF &_after;
    QPDFObjGen _root;
    QPDFObjGen _form;
    QPDFObjGen _fields;
    QPDFObjGen _metadata;
    QPDFObjGen _info;
    std::set<QPDFObjGen> _content;
    bool _contentRead = false;
};

void record(RevisionChanges &changes, Kind kind)
{
    switch (kind) {
    case Kind::carrier:
        break;
    case Kind::signatures:
        changes.signatures = true;
        break;
    case Kind::formValues:
        changes.formValues = true;
        break;
    case Kind::annotations:
        changes.annotations = true;
        break;
    case Kind::pages:
        changes.pages = true;
        break;
    case Kind::other:
        changes.other = true;
        break;
    }
}

} // namespace

QStringList RevisionChanges::words() const
{
    QStringList list;
    if (signatures)
        list << QStringLiteral("signatures added");
    if (formValues)
        list << QStringLiteral("form values filled");
    if (annotations)
        list << QStringLiteral("annotations added or changed");
    if (pages)
        list << QStringLiteral("pages or their content changed");
    if (other)
        list << QStringLiteral("other changes");
    return list;
}

RevisionChanges changesAfter(QPDF &whole, const QByteArray &bytes, qsizetype revisionEnd)
{
    RevisionChanges changes;
    try {
        QPDF signedRevision;
        signedRevision.setSuppressWarnings(true);
        // The signed revision is parsed on its own from the first revisionEnd bytes, so its table
        // is the table as it stood when signed.
        signedRevision.processMemoryFile("signed revision", bytes.constData(), size_t(revisionEnd));
        const auto before = signedRevision.getXRefTable();
        const auto after = whole.getXRefTable();
        if (signedRevision.getTrailer().getKey("/Root").getObjGen()
            != whole.getTrailer().getKey("/Root").getObjGen())
            changes.other = true;

        // Objects in an object stream that was itself replaced moved too.
        std::set<int> replacedStreams;
        // An object whose offset moved may be an object stream written anew. Every object stored
        // in it is then classified below even when its stream number and index stayed, such as
        // object 12 still at index 0 of stream 30 after stream 30 moved.
        for (const auto &[id, entry] : after) {
            const auto earlier = before.find(id);
            if (entry.getType() == 1 && earlier != before.end()
                && placeOf(earlier->second) != placeOf(entry))
                replacedStreams.insert(id.getObj());
        }
        Classifier classifier(signedRevision, whole);
        for (const auto &[id, entry] : after) {
            const auto place = placeOf(entry);
            if (!place)
                continue;
            const auto earlier = before.find(id);
            // An object existed only if it had a usable place in the signed revision. Objects with
            // the same place, outside a moved stream, are unchanged.
            const bool existed = earlier != before.end() && placeOf(earlier->second);
            if (existed && placeOf(earlier->second) == place
                && !(entry.getType() == 2 && replacedStreams.count(entry.getObjStreamNumber())))
                continue;
            record(changes, classifier.classify(id, existed));
        }
        for (const auto &[id, entry] : before) {
            if (placeOf(entry) && !after.count(id))
                changes.other = true; // removed
        }
    } catch (const std::exception &) {
        changes.other = true;
    }
    return changes;
}

} // namespace papyrion
